// KorPavoFetchService: runs the test fetch service (scripts/pavo-fetch-service) on 127.0.0.1 and a free
// port for the life of the object, and stops it (SIGTERM, then waits for it) at destruction; a process
// that ends without destructors (a child of KorExpectInChild) takes its services with it.
//
//   KorPavoFetchService service(R"({"/objects/1": {"content": "hello", "accessKey": "K"}})");
//   std::string address = service.Url("/objects/1?key=K");  // "http://127.0.0.1:<port>/objects/1?key=K"
//   ... service.Journal() ...                                 // {"fetch 1", "content /objects/1"}
//
// OBJECTS.json, the journal and TLS are described in the script's header.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "tests/support/KorTestTempFolder.h"

class KorPavoFetchService {
 public:
  struct Tls {
    std::string certificate;  // PEM files
    std::string key;
  };

  // Starts the service with `objects` (the text of OBJECTS.json), over TLS when `tls` is given. A
  // service that does not come up within 20 seconds fails the test (Port() is then 0).
  explicit KorPavoFetchService(const std::string& objects, const Tls* tls = nullptr);
  ~KorPavoFetchService();
  KorPavoFetchService(const KorPavoFetchService&) = delete;
  KorPavoFetchService& operator=(const KorPavoFetchService&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" ("https://..." over TLS) followed by `path`.
  std::string Url(const std::string& path = "") const;
  // The journal's lines so far.
  std::vector<std::string> Journal() const;
  // Forgets the journal's lines so far.
  void ClearJournal() const;

 private:
  KorTestTempFolder folder_;
  bool tls_ = false;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Writes a self-signed certificate for 127.0.0.1, localhost and *.localhost, valid for a day, and its
// key into `folder` (with the openssl command). Answers the two files, or fails the test and answers
// empty names.
KorPavoFetchService::Tls KorMakeTestCertificate(const KorTestTempFolder& folder);
