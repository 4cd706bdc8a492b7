// Faults on purpose in the system-call table (platform/os/KorSysCalls.h).
//
// KorSysCallOverride replaces entries for one scope:
//   KorSysCallOverride calls;
//   calls.Table().fstat = [](int fd, struct stat* st) { ...; return 0; };   // restored at scope end
//
// KorSysFaultInjector counts every call that goes through the table while armed, and fails the Nth one
// (counted from 1, over all entries or over one entry) with a chosen errno; the failed entry answers -1
// (null for pointer results) without calling the system (close and closedir still release what they
// were given, as a failed close of the system does). Walking every call position of an operation:
//
//   KorSysFaultInjector faults;
//   faults.Arm();  operation();  const std::size_t calls = faults.Disarm();
//   for (std::size_t n = 1; n <= calls; ++n) {
//     faults.FailNth(n);  faults.Arm();  HRESULT hr = operation();  faults.Disarm();
//     ... faults.FailedCall() names the entry that failed ...
//   }
//
// Both restore the table when they end. At most one injector at a time. Counting is thread-safe; the
// order of calls made by several threads is the order in which they reached the table.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/KorSysCalls.h"
#include "platform/sysbase0/KorResult.h"

class KorSysCallOverride {
 public:
  KorSysCallOverride() : saved_(KorSysCalls()) {}
  ~KorSysCallOverride() { KorSysCalls() = saved_; }
  KorSysCallOverride(const KorSysCallOverride&) = delete;
  KorSysCallOverride& operator=(const KorSysCallOverride&) = delete;

  // The live table: assign entries to change what the library calls.
  KorSysCallTable& Table() { return KorSysCalls(); }
  // The entries as they were when this object was made (to call through from a replacement).
  const KorSysCallTable& Saved() const { return saved_; }

 private:
  const KorSysCallTable saved_;
};

class KorSysFaultInjector {
 public:
  KorSysFaultInjector();   // installs the counting entries, disarmed
  ~KorSysFaultInjector();  // restores the table
  KorSysFaultInjector(const KorSysFaultInjector&) = delete;
  KorSysFaultInjector& operator=(const KorSysFaultInjector&) = delete;

  // Starts counting from 0 (and failing, when a fault is set).
  void Arm();
  // Stops counting and failing; answers the number of calls counted while armed.
  std::size_t Disarm();

  // The next armed run fails its `n`th call (any entry; counted from 1) with `err`, or with the entry's
  // usual errno when `err` is 0 (EIO for most, ENOSPC for writes, EMFILE for opens, EWOULDBLOCK for
  // flock). Entries that cannot fail are counted but never failed: the next one that can fails instead.
  void FailNth(std::size_t n, int err = 0);
  // The same, counting only the calls of `call`.
  void FailNthOf(KorSysCall call, std::size_t n, int err = 0);
  // Fails every call of `call` while armed.
  void FailAll(KorSysCall call, int err = 0);
  // No fault: count only.
  void ClearFault();

  // The entry failed in the last armed run, if any.
  std::optional<KorSysCall> FailedCall() const;
  // The entries called during the last armed run, in order.
  std::vector<KorSysCall> Trace() const;
  // "open, fstat, read, ..." of Trace(), with the failed call marked "!" (for messages).
  std::string TraceText() const;

  // REQUIRES (internal): called by the counting entries only.
  int Check(KorSysCall call);

 private:
  mutable std::mutex mutex_;
  KorSysCallOverride restore_;
  std::atomic<bool> armed_{false};
  std::vector<KorSysCall> trace_;
  std::size_t callsOfTarget_ = 0;
  std::optional<KorSysCall> only_;
  std::size_t failAt_ = 0;  // 0: no fault
  bool failAll_ = false;
  int err_ = 0;
  bool pending_ = false;  // the Nth position was reached on an entry that cannot fail
  std::optional<KorSysCall> failed_;
  std::size_t failedIndex_ = 0;
};

// One run of KorForEachFault: the call position failed (from 1), the entry that failed (none when the
// position was past the calls of this run), what the operation answered and the run's calls.
struct KorFaultStep {
  std::size_t position = 0;
  std::optional<KorSysCall> failed;
  HRESULT result = 0;
  std::string trace;
};

// Walks every call position of `operation`: runs `reset` then `operation` once unwatched (to fill what
// a process keeps after a first call), once more to count its calls, then
// for each position n: `reset`, `operation` with its nth call failing (the entry's usual errno), and
// `check` with what happened. `reset` and `check` run disarmed (their calls are neither counted nor
// failed). REQUIRES: no other injector alive; `operation` makes the same calls each time it runs.
void KorForEachFault(const std::function<void()>& reset, const std::function<HRESULT()>& operation,
                     const std::function<void(const KorFaultStep&)>& check);

// The errno an injected failure of `call` uses by default.
int KorSysDefaultFaultErrno(KorSysCall call);

// The path that `name` relative to the folder descriptor `dir` stands for (the folder's path read from
// /proc/self/fd; `name` itself when absolute or relative to AT_FDCWD), for overrides of the *at entries.
std::string KorPathAt(int dir, const char* name);

// The number of descriptors this process holds open (entries of /proc/self/fd), for leak checks.
int KorOpenDescriptorCount();
