/*
 * Collects diagnostic text in a fixed heap buffer that Dump hands out. The << operators write
 * through Append, which alone adds text and moves used_ and remaining_ together, so truncation is
 * handled in one place. The constructor saves errno, and a later Res prints that value even if
 * errno has changed since.
 */
#include "OrbUtils/KorOrbTraceAbend.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/KorSysTS/QenSysDirectoryIterator.h"
#include "platform/KorSysTS/QenSysPath.h"

namespace {

// Set until the first trace has declared the information type.
std::atomic<bool> g_specsPending{true};

// `time` in local time with the strftime `format`; "" when it cannot be converted.
std::string FormatLocalTime(std::time_t time, const char* format) {
  std::tm parts{};
  if (localtime_r(&time, &parts) == nullptr) return {};
  char text[64];
  // strftime returns 0 when the result does not fit in `text`, so that case gives an empty string
  // too.
  std::size_t length = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, length);
}

}  // namespace

namespace Orb {

// The trailing () zero-fills the buffer, and this is what terminates the text: Append copies no
// terminator.
TraceAbend::TraceAbend() : KorAbendInfo(kInformationType), buffer_(new char[kBufferSize]()) {
  savedErrno_ = errno;
  // exchange returns the old value, so just one constructor sees true even when several threads
  // build traces at once.
  if (g_specsPending.exchange(false)) {
    KorAbendInfo::SetInformationSpecs(kInformationType, "CACHE INFRASTRUCTURE", 10, 0);
  }
}

TraceAbend::TraceAbend(const TraceAbend& other)
    : KorAbendInfo(other),
      buffer_(new char[kBufferSize]),
      used_(other.used_),
      remaining_(other.remaining_),
      savedErrno_(other.savedErrno_) {
  // The whole buffer is copied, not just used_ bytes, because the new one is not zeroed and needs
  // the zeros behind the text.
  std::memcpy(buffer_, other.buffer_, kBufferSize);
}

TraceAbend& TraceAbend::operator=(const TraceAbend& other) {
  // memcpy does not allow overlapping ranges, so self-assignment must leave early.
  if (this == &other) return *this;
  KorAbendInfo::operator=(other);
  std::memcpy(buffer_, other.buffer_, kBufferSize);
  used_ = other.used_;
  remaining_ = other.remaining_;
  savedErrno_ = other.savedErrno_;
  return *this;
}

TraceAbend::~TraceAbend() {
  delete[] buffer_;
}

void TraceAbend::Append(const char* text) {
  if (text == nullptr || remaining_ == 0) return;
  std::int64_t length = static_cast<std::int64_t>(std::strlen(text));
  // With used_ at 102390, remaining_ is 9: a 20-byte text is cut to 9 bytes, used_ becomes 102399
  // and the last byte stays zero.
  std::int64_t written = length < remaining_ ? length : remaining_;
  std::memcpy(buffer_ + used_, text, static_cast<std::size_t>(written));
  used_ += written;
  remaining_ -= written;
}

TraceAbend& TraceAbend::operator<<(const char* text) {
  Append(text);
  return *this;
}

TraceAbend& TraceAbend::operator<<(const KorUnicodeString& text) {
  Append(text.ConvertToChar().c_str());
  return *this;
}

TraceAbend& TraceAbend::operator<<(int value) {
  // The longest value, "-2147483648", takes 11 characters and the zero.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  Append(text);
  return *this;
}

TraceAbend& TraceAbend::operator<<(const Eol&) {
  Append("\n");
  return *this;
}

TraceAbend& TraceAbend::operator<<(const Res& result) {
  if (result.succeeded != 0) {
    Append("->SUCCEEDED\n");
    return *this;
  }
  Append("->FAILED (errno:");
  Append(std::strerror(savedErrno_));
  Append(")\n");
  return *this;
}

TraceAbend& TraceAbend::operator<<(const Dir& directory) {
  ListDirectory(directory.path);
  return *this;
}

void TraceAbend::ListDirectory(const KorUnicodeString& text) {
  QenSysPath path(text);
  if (!path.IsValid()) return;
  Append("ListFiles of ");
  Append(text.ConvertToChar().c_str());
  Append(" : \n");
  if (!path.Exists()) {
    Append(path.GetRawString().ConvertToChar().c_str());
    Append(" does not exist !! , let's try with the parent\n");
    path = path.GetParent();
  }
  // Whatever is not a directory here moves up one level, so a file is listed through its folder.
  // After a missing path this can be a second step up.
  if (!path.IsDirectory()) path = path.GetParent();
  if (!path.Exists()) {
    Append(path.GetRawString().ConvertToChar().c_str());
    Append(" does not exist !! \n");
    return;
  }
  for (QenSysDirectoryIterator it(path); it != QenSysDirectoryIterator(); ++it) {
    Append(it->GetName().ConvertToChar().c_str());
    if (it->HasTimes()) {
      Append(" lm:");
      Append(FormatLocalTime(it->GetLastModificationTime(), "%Y-%m-%d.%X").c_str());
      Append(" la:");
      Append(FormatLocalTime(it->GetLastAccessTime(), " %Y-%m-%d.%X").c_str());
    }
    Append("\n");
  }
}

char* TraceAbend::Dump() {
  return buffer_;
}

}  // namespace Orb

// Each call builds a separate trace, so text meant to stay together must go through the same
// returned reference.
Orb::TraceAbend& NewCacheTraceInAbendFile() {
  // Kept alive for the abend file; it stays reachable through the abend registration.
  return *new Orb::TraceAbend();
}
