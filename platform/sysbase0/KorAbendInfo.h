// KorAbendInfo: a diagnostic text that goes into the abend file when the process ends abnormally.
//
// Each KorAbendInfo registers itself at construction and unregisters at destruction. When the process
// dies through the fatal-error service (KorSysFatalError) or a crash signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT), the Dump() texts of the registered objects are written, in registration order, to the
// abend file: the file named by KOR_ABEND_LOG, else standard error. The crash handlers are installed once,
// at the first registration; they only write texts already produced (no formatting, no allocation, no
// lock), then give the signal back to the action that was in place before them and raise it again.
// Everything is written at most once per process.
//
// Each text is preceded by the header line of its information type ("==== <title> ====\n"), set with
// SetInformationSpecs; a type never declared gets the title "ABEND INFORMATION <type>".
#pragma once

#include <atomic>

#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorAbendInfo {
 public:
  explicit KorAbendInfo(int informationType);
  // A copy is registered on its own.
  KorAbendInfo(const KorAbendInfo& other);
  KorAbendInfo& operator=(const KorAbendInfo& other);
  virtual ~KorAbendInfo();

  // The text written into the abend file: a zero-terminated text that stays valid while the object lives
  // and that is updated in place, or null (as is an empty text: nothing is written for this object).
  // Called from a crash handler: it must only answer a pointer it already has.
  virtual char* Dump();

  int GetInformationType() const { return type_.load(std::memory_order_relaxed); }

  // Declares the information type `informationType`: `title` names it in the header line (cut at 127
  // bytes), at most `maxDumped` of its objects are written, the most recently registered ones (0: all);
  // `flags` is kept for the type and has no meaning yet (pass 0). Declaring a type again replaces its title, maximum and flags.
  // Answers S_OK, E_INVALIDARG for a null title, E_OUTOFMEMORY when 64 types are already declared.
  static HRESULT SetInformationSpecs(int informationType, const char* title, int maxDumped, int flags);

  // Writes the registered texts to the descriptor `fd` now (the format of the abend file). For tests and
  // on-demand diagnostics; it does not count as the once-per-process abend write.
  static void WriteRegistered(int fd);

 private:
  void Register();
  void Unregister();

  std::atomic<int> type_;
  std::atomic<KorAbendInfo*> next_{nullptr};
  KorAbendInfo* previous_ = nullptr;
};
