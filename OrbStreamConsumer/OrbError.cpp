/*
 * Builds errors from a result code, a subject and a reason, then formats them as text. The reason
 * is settled at construction: the given sentence, else the code's description, else "failed".
 */
#include "OrbStreamConsumer/OrbError.h"

#include <cstdio>

#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorError.h"

namespace orb {

namespace {
std::string Hex(HRESULT code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}
}  // namespace

Error::Error(HRESULT code, std::string subject, std::string reason)
    : code_(code), subject_(std::move(subject)), reason_(std::move(reason)) {
  // Tests the member, because the parameter has already been moved from.
  if (reason_.empty()) {
    const char* description = KorResultDescription(code_);
    reason_ = description != nullptr ? description : "failed";
  }
}

Error Error::FromLastCall(HRESULT code, std::string subject) {
  std::string reason;
  // Reads the thread's last error, so it must run before another library call can replace it.
  // Without one, the empty reason makes the constructor use the code's description.
  if (KorArkSR<KorError> published = KorError::GetLastError()) {
    reason = published->GetNLSMessage().ConvertToChar();
  }
  return Error(code, std::move(subject), std::move(reason));
}

std::string Error::name() const {
  const char* known = KorResultName(code_);
  return known != nullptr ? std::string(known) : Hex(code_);
}

std::string Error::message() const {
  return subject_.empty() ? reason_ : subject_ + ": " + reason_;
}

std::string Error::ToString() const {
  const char* known = KorResultName(code_);
  return message() + " (" + Hex(code_) + (known != nullptr ? std::string(" ") + known : std::string()) + ")";
}

}  // namespace orb
