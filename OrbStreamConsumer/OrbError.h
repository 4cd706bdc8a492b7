// orb::Error: why an operation of the simple entry point failed: the result code the library answered,
// the code's name, and a sentence that says what went wrong, about what.
//
//   orb::Result<std::uint64_t> size = orb::Size("data/a.txt");
//   if (!size) std::fprintf(stderr, "%s\n", size.error().ToString().c_str());
//   // data/a.txt: no such file or folder (0x80070002 HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
#pragma once

#include <string>

#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

namespace orb {

class KOR_ORB_API Error {
 public:
  // The failure `code` about `subject` (the URL or path as the caller wrote it; may be empty). `reason`
  // is the sentence; empty, it is the plain description of the code (KorResultDescription), or "failed"
  // for a code that has none.
  explicit Error(HRESULT code, std::string subject = {}, std::string reason = {});

  // The failure of the library call that just answered `code` on this thread: the reason is the text of
  // the error the call published (KorError::GetLastError, its catalog message) when there is one, else
  // the plain description of the code. Used right after a call made with no last error pending.
  static Error FromLastCall(HRESULT code, std::string subject);

  // The result code (a failure).
  HRESULT code() const { return code_; }
  // The code's name ("E_INVALIDARG", "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"), or its hexadecimal
  // text "0x8007001F" when it has none.
  std::string name() const;
  // What the error is about, as the caller wrote it (may be empty).
  const std::string& subject() const { return subject_; }
  // The sentence: "no such file or folder".
  const std::string& reason() const { return reason_; }
  // "<subject>: <reason>" (the reason alone without a subject).
  std::string message() const;
  // message() followed by the code in hexadecimal and its name: "a.txt: is a folder (0x8007010B
  // HRESULT_FROM_WIN32(ERROR_DIRECTORY))".
  std::string ToString() const;

 private:
  HRESULT code_;
  std::string subject_;
  std::string reason_;
};

}  // namespace orb
