/*
 * Builds the site's Config by laying sources over one another: the profile's sections in the
 * shared files, then environment variables, then the caller's properties. A later source wins
 * because each layer is written over the earlier one, mostly through a helper that skips empty
 * values, so the order of the calls is the order of precedence. The profile is settled first,
 * since it selects the sections to read. Endpoint and addressing style are checked once all layers
 * are in, and the numeric tuning properties come last, each against its own range.
 */
#include "sites/s3/KorS3Config.h"

#include <sstream>
#include <functional>
#include <optional>

#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorEnv.h"

namespace kor_s3 {
namespace {

// Strips '\r' as well, so files with CRLF line ends parse alike; text made only of blanks gives an
// empty string.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* name) {
  std::optional<std::string> value = KorGetEnv(name);
  return value ? *value : std::string();
}

// With neither the variable nor HOME set the path is empty, which ReadAwsSection takes as no file.
std::string HomeFile(const char* variable, const char* leaf) {
  std::string path = Env(variable);
  if (!path.empty()) return path;
  const std::string home = Env("HOME");
  return home.empty() ? std::string() : home + "/.aws/" + leaf;
}

// An empty value never clears what a lower layer has set.
void SetIf(std::string& field, const std::string& value) {
  if (!value.empty()) field = value;
}

// std::stoll throws on text without digits and on overflow, and both end as false. The `used`
// check refuses trailing characters, as in "8x". `out` changes only on success.
bool ParseNumber(const std::string& text, long long low, long long high, long long& out) {
  try {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used);
    if (used != text.size() || value < low || value > high) return false;
    out = value;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::map<std::string, std::string> ReadAwsSection(const std::string& path, const std::string& section) {
  std::map<std::string, std::string> values;
  std::string content;
  if (path.empty() || !KorOs::ReadWholeFile(path.c_str(), content)) return values;
  std::istringstream in(content);
  std::string line, nested;
  bool inside = false;
  while (std::getline(in, line)) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    // A single character cannot be both brackets, so the text has at least two and the length
    // below cannot wrap.
    if (text.front() == '[' && text.back() == ']') {
      inside = Trim(text.substr(1, text.size() - 2)) == section;
      nested.clear();
      continue;
    }
    if (!inside) continue;
    const std::size_t equal = text.find('=');
    if (equal == std::string::npos) continue;
    const std::string key = Trim(text.substr(0, equal));
    const std::string value = Trim(text.substr(equal + 1));
    // Indentation is read from the raw line because `text` has already lost it.
    const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (indented && !nested.empty()) {
      values[nested + "." + key] = value;
    } else {
      // A key without a value opens a nested table and one with a value closes it: "s3 =" followed
      // by "  addressing_style = path" gives "s3.addressing_style" = "path".
      nested = value.empty() ? key : std::string();
      if (!value.empty()) values[key] = value;
    }
  }
  return values;
}

HRESULT LoadConfig(const std::map<std::string, std::string>& properties, Config& out, std::string& error) {
  out = Config{};
  auto property = [&](const char* name) {
    auto it = properties.find(name);
    return it == properties.end() ? std::string() : it->second;
  };
  SetIf(out.profile, Env("AWS_PROFILE"));
  SetIf(out.profile, property("S3.Profile"));
  // Shared files first, the environment over them, the properties over both.
  const auto credentials = ReadAwsSection(HomeFile("AWS_SHARED_CREDENTIALS_FILE", "credentials"), out.profile);
  // Profile "dev" is section "dev" in the credentials file but "profile dev" in the config file.
  const auto config = ReadAwsSection(HomeFile("AWS_CONFIG_FILE", "config"),
                                     out.profile == "default" ? "default" : "profile " + out.profile);
  auto file = [](const std::map<std::string, std::string>& values, const char* key) {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  };
  SetIf(out.accessKey, file(credentials, "aws_access_key_id"));
  SetIf(out.secretKey, file(credentials, "aws_secret_access_key"));
  SetIf(out.sessionToken, file(credentials, "aws_session_token"));
  SetIf(out.region, file(config, "region"));
  SetIf(out.endpoint, file(config, "endpoint_url"));
  SetIf(out.caFile, file(config, "ca_bundle"));
  std::string style = file(config, "s3.addressing_style");

  // The three values are replaced together, even by empty ones, so a session token from the file
  // is never paired with an access key from the environment.
  if (!Env("AWS_ACCESS_KEY_ID").empty()) {
    out.accessKey = Env("AWS_ACCESS_KEY_ID");
    out.secretKey = Env("AWS_SECRET_ACCESS_KEY");
    out.sessionToken = Env("AWS_SESSION_TOKEN");
  }
  // AWS_REGION is applied second and so beats AWS_DEFAULT_REGION; likewise the S3 endpoint
  // variable beats the general one.
  SetIf(out.region, Env("AWS_DEFAULT_REGION"));
  SetIf(out.region, Env("AWS_REGION"));
  SetIf(out.endpoint, Env("AWS_ENDPOINT_URL"));
  SetIf(out.endpoint, Env("AWS_ENDPOINT_URL_S3"));
  SetIf(out.caFile, Env("AWS_CA_BUNDLE"));

  SetIf(out.accessKey, property("S3.AccessKeyId"));
  SetIf(out.secretKey, property("S3.SecretAccessKey"));
  SetIf(out.sessionToken, property("S3.SessionToken"));
  SetIf(out.region, property("S3.Region"));
  SetIf(out.endpoint, property("S3.Endpoint"));
  SetIf(out.caFile, property("S3.CAFile"));
  SetIf(style, property("S3.AddressingStyle"));

  while (!out.endpoint.empty() && out.endpoint.back() == '/') out.endpoint.pop_back();
  if (!out.endpoint.empty() && out.endpoint.rfind("http://", 0) != 0 && out.endpoint.rfind("https://", 0) != 0) {
    error = "the endpoint '" + out.endpoint + "' is not an http:// or https:// URL";
    return E_INVALIDARG;
  }
  if (!style.empty() && style != "path" && style != "virtual" && style != "auto") {
    error = "the addressing style '" + style + "' is not path, virtual or auto";
    return E_INVALIDARG;
  }
  // Must run before the default endpoint is filled in, or AWS itself would get path style. Empty
  // and "auto" behave alike: path style with a configured endpoint, virtual-host style without.
  out.pathStyle = style == "path" || (style != "virtual" && !out.endpoint.empty());
  if (out.endpoint.empty()) out.endpoint = "https://s3." + out.region + ".amazonaws.com";

  // Both bounds are inclusive and lie within the target field's type, so the casts in the setters
  // lose nothing.
  struct Tuning {
    const char* name;
    long long low, high;
    std::function<void(long long)> set;
  };
  const Tuning tunings[] = {
      {"S3.Threads", 1, 64, [&](long long v) { out.threads = static_cast<int>(v); }},
      {"S3.PartThreads", 1, 64, [&](long long v) { out.partThreads = static_cast<int>(v); }},
      {"S3.MaxAttempts", 1, 20, [&](long long v) { out.maxAttempts = static_cast<int>(v); }},
      {"S3.ConnectTimeoutMs", 1, 600000, [&](long long v) { out.connectTimeoutMs = static_cast<long>(v); }},
      {"S3.LowSpeedSeconds", 1, 3600, [&](long long v) { out.lowSpeedSeconds = static_cast<long>(v); }},
      {"S3.MultipartThreshold", 5ll << 20, 5ll << 30,
       [&](long long v) { out.multipartThreshold = static_cast<std::uint64_t>(v); }},
      {"S3.ReadAhead", 0, 1ll << 30, [&](long long v) { out.readAhead = static_cast<std::uint64_t>(v); }},
      {"S3.BackoffBaseMs", 0, 60000, [&](long long v) { out.backoffBaseMs = static_cast<long>(v); }},
      {"S3.BackoffCapMs", 0, 600000, [&](long long v) { out.backoffCapMs = static_cast<long>(v); }},
  };
  for (const Tuning& tuning : tunings) {
    const std::string text = property(tuning.name);
    // An absent or empty property keeps the default from Config.
    if (text.empty()) continue;
    long long value = 0;
    // The first bad value ends the load, with the settings before it already written to `out`.
    if (!ParseNumber(text, tuning.low, tuning.high, value)) {
      error = std::string("the property ") + tuning.name + " = '" + text + "' is not a number from " +
              std::to_string(tuning.low) + " to " + std::to_string(tuning.high);
      return E_INVALIDARG;
    }
    tuning.set(value);
  }
  return S_OK;
}

}  // namespace kor_s3
