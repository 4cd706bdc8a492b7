/*
 * Puts a counting function in front of each entry of the system-call table and makes chosen calls
 * fail. A call through the table lands in Counting::Call, which asks the live injector's Check for
 * an errno and, on 0, goes on to the entry saved in g_real. Check keeps the trace and the fault
 * settings under one mutex. A fault is set first and Arm called second, since only Arm restarts
 * the count.
 */
#include "tests/support/KorSysFaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<KorSysFaultInjector*> g_injector{nullptr};
KorSysCallTable g_real;  // the entries the counting ones call through

template <class R>
R FailureValue() {
  if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return static_cast<R>(-1);
  }
}

// The counting entry of one table member: asks the injector, then calls the real entry.
template <class F>
struct Counting;
// Member and Id are template arguments, so every table entry gets a static function of its own.
// That fits the plain function pointers of the table, which have no room for state.
template <class R, class... A>
struct Counting<R (*)(A...)> {
  template <R (*KorSysCallTable::*Member)(A...), KorSysCall Id>
  static R Call(A... args) {
    if (KorSysFaultInjector* injector = g_injector.load(std::memory_order_acquire)) {
      if (const int err = injector->Check(Id)) {
        // A failed close still releases the descriptor, as the system's does.
        if constexpr (Id == KorSysCall::kClose || Id == KorSysCall::kCloseDir) (g_real.*Member)(args...);
        // Set after the real close above, which may change errno itself.
        errno = err;
        return FailureValue<R>();
      }
    }
    return (g_real.*Member)(args...);
  }
};

// Check indexes this by the value of KorSysCall, so the list order must match the enum's values.
constexpr bool kCanFail[] = {
#define KOR_CAN_FAIL(name, id, result, parameters, fails) fails != 0,
    KOR_SYS_CALLS(KOR_CAN_FAIL)
#undef KOR_CAN_FAIL
};

void InstallCounting() {
  KorSysCallTable& table = KorSysCalls();
  // Copied before the entries are replaced; afterwards the counting entries would find themselves
  // here and recurse without end.
  g_real = table;
#define KOR_INSTALL(name, id, result, parameters, fails) \
  table.name = &Counting<decltype(KorSysCallTable::name)>::Call<&KorSysCallTable::name, KorSysCall::id>;
  KOR_SYS_CALLS(KOR_INSTALL)
#undef KOR_INSTALL
}

}  // namespace

int KorSysDefaultFaultErrno(KorSysCall call) {
  switch (call) {
    case KorSysCall::kWrite:
    case KorSysCall::kPWrite:
      return ENOSPC;
    case KorSysCall::kOpen:
    case KorSysCall::kOpenAt:
    case KorSysCall::kOpenDir:
    case KorSysCall::kFdOpenDir:
      return EMFILE;
    case KorSysCall::kFlock:
      return EWOULDBLOCK;
    default:
      return EIO;
  }
}

KorSysFaultInjector::KorSysFaultInjector() {
  InstallCounting();
  KorSysFaultInjector* expected = nullptr;
  if (!g_injector.compare_exchange_strong(expected, this)) std::abort();  // one injector at a time
}

KorSysFaultInjector::~KorSysFaultInjector() {
  // Runs before the member restore_ puts the table back. A call in between finds no injector and
  // goes straight to the real entry.
  g_injector.store(nullptr, std::memory_order_release);
}

void KorSysFaultInjector::Arm() {
  std::lock_guard<std::mutex> lock(mutex_);
  trace_.clear();
  callsOfTarget_ = 0;
  pending_ = false;
  failed_.reset();
  armed_.store(true, std::memory_order_release);
}

std::size_t KorSysFaultInjector::Disarm() {
  // Cleared before the lock is taken, so a Check still waiting for the mutex sees it on its second
  // look and adds nothing after the size is answered.
  armed_.store(false, std::memory_order_release);
  std::lock_guard<std::mutex> lock(mutex_);
  return trace_.size();
}

void KorSysFaultInjector::FailNth(std::size_t n, int err) {
  std::lock_guard<std::mutex> lock(mutex_);
  only_.reset();
  failAt_ = n;
  failAll_ = false;
  err_ = err;
}

void KorSysFaultInjector::FailNthOf(KorSysCall call, std::size_t n, int err) {
  std::lock_guard<std::mutex> lock(mutex_);
  only_ = call;
  failAt_ = n;
  failAll_ = false;
  err_ = err;
}

void KorSysFaultInjector::FailAll(KorSysCall call, int err) {
  std::lock_guard<std::mutex> lock(mutex_);
  only_ = call;
  failAt_ = 0;
  failAll_ = true;
  err_ = err;
}

void KorSysFaultInjector::ClearFault() {
  std::lock_guard<std::mutex> lock(mutex_);
  only_.reset();
  failAt_ = 0;
  failAll_ = false;
}

std::optional<KorSysCall> KorSysFaultInjector::FailedCall() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

std::vector<KorSysCall> KorSysFaultInjector::Trace() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return trace_;
}

std::string KorSysFaultInjector::TraceText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  for (std::size_t i = 0; i < trace_.size(); ++i) {
    if (i > 0) text += ", ";
    text += KorSysCallName(trace_[i]);
    // failedIndex_ counts only while failed_ is set, because Arm resets failed_ but not the index.
    // Under FailAll the mark sits on the last failed call.
    if (failed_ && i == failedIndex_) text += "!";
  }
  return text;
}

int KorSysFaultInjector::Check(KorSysCall call) {
  if (!armed_.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!armed_.load(std::memory_order_relaxed)) return 0;
  trace_.push_back(call);
  const bool counted = !only_ || *only_ == call;
  if (!counted) return 0;
  ++callsOfTarget_;
  const bool canFail = kCanFail[static_cast<std::size_t>(call)];
  // With FailNth(2) and a second call that cannot fail, that call sets pending_ and goes through.
  // The third call, if it can fail, then fails although callsOfTarget_ is already 3.
  bool fail = failAll_ || (failAt_ != 0 && callsOfTarget_ == failAt_) || pending_;
  if (!fail) return 0;
  if (!canFail) {
    pending_ = !failAll_;
    return 0;
  }
  pending_ = false;
  if (!failAll_) failAt_ = 0;  // one fault per FailNth
  failed_ = call;
  failedIndex_ = trace_.size() - 1;
  return err_ != 0 ? err_ : KorSysDefaultFaultErrno(call);
}

void KorForEachFault(const std::function<void()>& reset, const std::function<HRESULT()>& operation,
                     const std::function<void(const KorFaultStep&)>& check) {
  KorSysFaultInjector faults;
  reset();
  operation();  // once unwatched, so that what the operation keeps after a first run is there for all
  reset();
  faults.Arm();
  operation();
  const std::size_t calls = faults.Disarm();
  for (std::size_t n = 1; n <= calls; ++n) {
    reset();
    // Replaces whatever the previous step set, including a fault that never fired because no later
    // call could fail.
    faults.FailNth(n);
    faults.Arm();
    KorFaultStep step;
    step.position = n;
    step.result = operation();
    faults.Disarm();
    step.failed = faults.FailedCall();
    step.trace = faults.TraceText();
    check(step);
  }
}

std::string KorPathAt(int dir, const char* name) {
  if (dir == AT_FDCWD || name[0] == '/') return name;
  char folder[4096];
  // readlink writes no terminating zero, so the string is built from the size it answers.
  const ssize_t size = ::readlink(("/proc/self/fd/" + std::to_string(dir)).c_str(), folder, sizeof folder);
  return size <= 0 ? std::string(name) : std::string(folder, static_cast<std::size_t>(size)) + "/" + name;
}

int KorOpenDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  // With 0, 1 and 2 open, the listing also shows its own descriptor: 4 entries, answer 3.
  return count - 1;  // the descriptor of the listing itself
}
