// Shared pieces of the local storage tests: a folder per test (by its real path), "file" URLs of its
// files, an engine with chosen switches tracing into a capture, the hand encoder of lock table files,
// and the standard error capture.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/sysbase0/KorUuid.h"
#include "tests/support/KorTestTempFolder.h"

namespace lstest {

// A test folder by its real path (the engine and the URLs see real paths).
class Folder {
 public:
  Folder() {
    std::unique_ptr<char, decltype(&free)> real(realpath(dir_.Root().c_str(), nullptr), &free);
    root_ = real ? std::string(real.get()) : dir_.Root();
  }
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    dir_.WriteFile(name, bytes);
    return Path(name);
  }
  std::string Read(const std::string& name) const { return dir_.ReadFile(name); }
  KorUnicodeString LockFile() const { return KorUnicodeString(Path("lstorinfo.log")); }

 private:
  KorTestTempFolder dir_;
  std::string root_;
};

// The key every test of the program gives ReleaseLocalStorageLocker (the process keeps its first one).
inline int kReleaseKey;

inline KorOrbUrl UrlOf(const std::string& path) {
  KorOrbUrl url;
  EXPECT_EQ(KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(path), url), S_OK) << path;
  return url;
}

// A fixed UUID whose sixteen bytes are all `b`.
inline KorUuid Id(unsigned char b) {
  unsigned char bytes[16];
  for (unsigned char& x : bytes) x = b;
  return KorUuid(bytes);
}

// A stream that collects what is written to it (a temporary file), for the engine's trace stream.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() {
    if (file_) std::fclose(file_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::FILE* Stream() const { return file_; }
  std::string Text() const {
    std::fflush(file_);
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  std::FILE* file_;
};

// An engine made with `switches` whose traces go to a capture.
struct TracedEngine {
  explicit TracedEngine(KorOrbLocalStorageStreamLocker::Switches switches = {}) : engine(switches) {
    engine.SetTraceStream(trace.Stream());
  }
  Capture trace;
  KorOrbLocalStorageStreamLocker engine;
};

inline KorOrbLocalStorageStreamLocker::Switches AllTraces() {
  KorOrbLocalStorageStreamLocker::Switches s;
  s.traceLocks = 1;
  s.traceLockTable = 1;
  return s;
}

// The encodings of the lock table file, written by hand: little-endian 4-byte integers; strings as a
// 4-byte count of UTF-16 units then the units (little-endian); UUIDs as their 16 bytes.
class Bytes {
 public:
  Bytes& Int(std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return *this;
  }
  Bytes& Text(const std::u16string& text) {
    Int(static_cast<std::int32_t>(text.size()));
    for (char16_t c : text) {
      bytes_ += static_cast<char>(c & 0xFF);
      bytes_ += static_cast<char>(c >> 8);
    }
    return *this;
  }
  Bytes& Uuid(const KorUuid& u) {
    bytes_.append(reinterpret_cast<const char*>(u.Bytes()), 16);
    return *this;
  }
  // A version 2 entry: the URL's protocol, site and identifier, then its locks.
  Bytes& Entry(const KorOrbUrl& url, const std::vector<KorOrbLocalStorageLockId>& locks) {
    Text(url.GetProtocol().Units()).Text(url.GetSite().Units()).Text(url.GetIdentifier().Units());
    Int(static_cast<std::int32_t>(locks.size()));
    for (const auto& l : locks) Uuid(l.componentPhysicalId).Uuid(l.contextId);
    return *this;
  }
  Bytes& Raw(const std::string& raw) {
    bytes_ += raw;
    return *this;
  }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

// Standard error of the calls made while alive (GoogleTest's capture of descriptor 2).
class StderrCapture {
 public:
  StderrCapture() { testing::internal::CaptureStderr(); }
  ~StderrCapture() {
    if (!taken_) testing::internal::GetCapturedStderr();
  }
  std::string Take() {
    std::fflush(stderr);
    taken_ = true;
    return testing::internal::GetCapturedStderr();
  }

 private:
  bool taken_ = false;
};

}  // namespace lstest
