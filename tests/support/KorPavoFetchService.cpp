/*
 * Launches a Python script as a child process, learns its port from the first line it prints, and
 * builds addresses from that port. Objects go in through a file and the journal comes back through
 * another, both in a temporary folder that is a member and so outlives the destructor's wait for
 * the process.
 */
#include "tests/support/KorPavoFetchService.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef KOR_PYTHON3
#error "KOR_PYTHON3 names the Python interpreter"
#endif
#ifndef KOR_PAVO_FETCH_SERVICE
#error "KOR_PAVO_FETCH_SERVICE names scripts/pavo-fetch-service"
#endif

namespace {

// Reads one line from `fd` within `seconds`; empty when none came.
std::string ReadLine(int fd, int seconds) {
  std::string line;
  // Only idle polls of 100 ms are counted, so 20 seconds allow 200 of them. Reading byte by byte
  // takes nothing beyond the newline. End of file gives "" even after a partial line.
  for (int waited = 0; waited < seconds * 10;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready == 0) {
      ++waited;
      continue;
    }
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') return line;
    line += c;
  }
  return "";
}

}  // namespace

KorPavoFetchService::KorPavoFetchService(const std::string& objects, const Tls* tls) : tls_(tls != nullptr) {
  const std::string objectsFile = folder_.WriteFile("objects.json", objects);
  std::vector<std::string> args = {KOR_PYTHON3, KOR_PAVO_FETCH_SERVICE,     "--objects", objectsFile,
                                   "--journal", folder_.Path("journal.txt")};
  if (tls != nullptr) args.insert(args.end(), {"--tls-cert", tls->certificate, "--tls-key", tls->key});
  // These pointers refer to the strings in args, which must stay unchanged until execv.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe(out) != 0) {
    ADD_FAILURE() << "no pipe for the fetch service";
    return;
  }
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // The service ends with the process that started it, even one that ends without destructors.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Covers a parent that ended between fork and prctl, when no death signal would come.
    if (::getppid() != parent) ::_exit(1);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // With the parent's write end closed, a child that exits early causes end of file at once
  // instead of the full wait. An empty line then becomes port 0.
  const std::string line = pid_ > 0 ? ReadLine(out[0], 20) : "";
  ::close(out[0]);
  port_ = std::atoi(line.c_str());
  EXPECT_GT(port_, 0) << "the fetch service did not start";
}

KorPavoFetchService::~KorPavoFetchService() {
  // pid_ is -1 when pipe or fork failed, and kill with -1 would signal every process it may reach.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string KorPavoFetchService::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> KorPavoFetchService::Journal() const {
  std::vector<std::string> lines;
  std::istringstream text(folder_.ReadFile("journal.txt"));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

void KorPavoFetchService::ClearJournal() const {
  folder_.WriteFile("journal.txt", "");
}

KorPavoFetchService::Tls KorMakeTestCertificate(const KorTestTempFolder& folder) {
  KorPavoFetchService::Tls tls{folder.Path("cert.pem"), folder.Path("key.pem")};
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:*.localhost -keyout '" +
      tls.key + "' -out '" + tls.certificate + "' >/dev/null 2>&1";
  // The result is also non-zero when the shell cannot find openssl.
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "openssl could not make a test certificate";
    return {};
  }
  return tls;
}
