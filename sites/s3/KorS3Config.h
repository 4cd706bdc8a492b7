// Configuration of the S3 site, by the usual AWS conventions, then the site's own properties on top:
//
//   what            property             environment                          shared files (profile)
//   access key      S3.AccessKeyId       AWS_ACCESS_KEY_ID                    credentials: aws_access_key_id
//   secret key      S3.SecretAccessKey   AWS_SECRET_ACCESS_KEY                credentials: aws_secret_access_key
//   session token   S3.SessionToken      AWS_SESSION_TOKEN                    credentials: aws_session_token
//   region          S3.Region            AWS_REGION, AWS_DEFAULT_REGION       config: region
//   endpoint        S3.Endpoint          AWS_ENDPOINT_URL_S3, AWS_ENDPOINT_URL config: endpoint_url
//   CA file         S3.CAFile            AWS_CA_BUNDLE                        config: ca_bundle
//   addressing      S3.AddressingStyle   -                                    config: s3 = addressing_style
//   profile         S3.Profile           AWS_PROFILE (else "default")
//
// The files are AWS_SHARED_CREDENTIALS_FILE (else ~/.aws/credentials) and AWS_CONFIG_FILE (else
// ~/.aws/config); the config file names profiles "[profile NAME]" ("[default]" for the default one).
// Without an endpoint the site talks to AWS (https://s3.REGION.amazonaws.com, virtual-host style); with
// one, path style unless the addressing style says "virtual". The region defaults to "us-east-1".
// Tuning properties: S3.Threads (parallel transfers of a massive copy, default 8, 1 to 64),
// S3.PartThreads (parts in flight of one upload, default 4), S3.MaxAttempts (default 5),
// S3.ConnectTimeoutMs (10000), S3.LowSpeedSeconds (30), S3.MultipartThreshold (bytes, default 16 MiB),
// S3.ReadAhead (bytes, default 8 MiB).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/sysbase0/KorResult.h"

namespace kor_s3 {

struct Config {
  std::string accessKey, secretKey, sessionToken;
  std::string region = "us-east-1";
  std::string endpoint;  // scheme://host[:port], no trailing slash
  bool pathStyle = false;
  std::string caFile;
  std::string profile = "default";
  int threads = 8;
  int partThreads = 4;
  int maxAttempts = 5;
  long connectTimeoutMs = 10000;
  long lowSpeedSeconds = 30;
  std::uint64_t multipartThreshold = 16ull << 20;
  std::uint64_t readAhead = 8ull << 20;
  // Backoff between attempts: base * 2^attempt, at most cap, each wait drawn at random below it.
  long backoffBaseMs = 100;
  long backoffCapMs = 5000;
};

// Reads the environment and the shared files, then applies `properties` (names as above). S_OK, or
// E_INVALIDARG with `error` naming the property or variable at fault (`out` then unspecified).
HRESULT LoadConfig(const std::map<std::string, std::string>& properties, Config& out, std::string& error);

// The values of one profile's section of an INI-style AWS file ("[section]" lines, "key = value" lines,
// '#' or ';' comments; a "key =" line followed by indented lines is a nested table whose entries come
// back as "key.subkey"). Empty when the file or the section is missing.
std::map<std::string, std::string> ReadAwsSection(const std::string& path, const std::string& section);

}  // namespace kor_s3
