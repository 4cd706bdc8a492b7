/*
 * Keeps a linked list of live diagnostic objects and a fixed table of information types, and
 * writes the objects' texts when the process dies. Construction and destruction edit the list
 * under g_mutex, while the dump walks it without that lock, through atomic pointers published with
 * release stores. The fatal-error hook and the crash signal handler both go through
 * WriteAbendFileOnce, whose flag lets only the first of them write. A SIGABRT that arrives after
 * the fatal hook has run therefore adds no second copy. Type slots are never given back, so an
 * index once found stays good.
 */
#include "platform/sysbase0/KorAbendInfo.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorFatal.h"

namespace {

// A fixed table lets WriteRegistered keep its per-type counters on the stack and allocate nothing.
constexpr int kMaxTypes = 64;
constexpr std::size_t kMaxTitle = 127;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kCrashSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
constexpr char kGenericHeader[] = "==== ABEND INFORMATION ====\n";

// One declared information type. Written under g_mutex; read without lock by the crash handler.
struct TypeSpecs {
  // Set last, with release: a reader that loads true with acquire also sees the type and header
  // stored before it.
  std::atomic<bool> used{false};
  int type = 0;
  int maxDumped = 0;
  int flags = 0;
  // The frame around a title takes 5 + 6 characters and the terminator 1, so a title of 127 bytes
  // needs 139 of these 143 bytes.
  char header[kMaxTitle + 16] = {};
};

std::mutex g_mutex;
TypeSpecs g_specs[kMaxTypes];
std::atomic<KorAbendInfo*> g_head{nullptr};
// Plain, unlike g_head, because it is touched only with g_mutex held; the dump walks forward from
// the head.
KorAbendInfo* g_tail = nullptr;
// KOR_ABEND_LOG as last seen at a registration, for the crash handler (which must not call getenv).
char g_path[4096] = {};
std::atomic<bool> g_written{false};
// Same index as kCrashSignals: entry i is the action that signal i had before ours.
struct sigaction g_previous[kCrashSignalCount];

// Takes no lock, so that the crash dump can call it as well as EnsureSpecs. Answers -1 for a type
// without a slot.
int SpecIndex(int type) {
  for (int i = 0; i < kMaxTypes; ++i) {
    if (g_specs[i].used.load(std::memory_order_acquire) && g_specs[i].type == type) return i;
  }
  return -1;
}

// REQUIRES: g_mutex held.
void SetHeader(TypeSpecs& type, const char* title) {
  std::snprintf(type.header, sizeof type.header, "==== %.*s ====\n", static_cast<int>(kMaxTitle), title);
}

// REQUIRES: g_mutex held. Answers the slot of `type`, declaring it with a default title when new.
int EnsureSpecs(int type) {
  int index = SpecIndex(type);
  if (index >= 0) return index;
  for (int i = 0; i < kMaxTypes; ++i) {
    if (g_specs[i].used.load(std::memory_order_relaxed)) continue;
    char title[64];
    std::snprintf(title, sizeof title, "ABEND INFORMATION %d", type);
    g_specs[i].type = type;
    g_specs[i].maxDumped = 0;
    g_specs[i].flags = 0;
    SetHeader(g_specs[i], title);
    // Must stay the last store: from here on a dump without the lock may read the slot.
    g_specs[i].used.store(true, std::memory_order_release);
    return i;
  }
  // The table is full. An object of such a type is still registered, and its text goes out under
  // kGenericHeader with no maximum.
  return -1;
}

// REQUIRES: g_mutex held.
void RefreshPath() {
  const char* path = std::getenv("KOR_ABEND_LOG");
  std::size_t length = path ? std::strlen(path) : 0;
  // The limit leaves room for the terminator: a path of 4095 bytes is kept, one of 4096 becomes
  // the empty string.
  if (length >= sizeof g_path) length = 0;  // unusable: fall back to standard error
  std::memcpy(g_path, path ? path : "", length);
  g_path[length] = '\0';
}

void WriteText(int fd, const char* data, std::size_t size) {
  KorOs::WriteAll(fd, data, size);  // async-signal-safe; a failure has nowhere to be told
}

// Writes the registered texts once per process to `path`, or to standard error when it is empty or
// cannot be opened. Async-signal-safe.
void WriteAbendFileOnce(const char* path) {
  // The flag is taken before anything is written, so a crash inside the dump itself does not start
  // it over but goes on to the previous action.
  if (g_written.exchange(true)) return;
  int fd = (path && *path) ? KorOs::Open(path, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
  KorAbendInfo::WriteRegistered(fd >= 0 ? fd : STDERR_FILENO);
  if (fd >= 0) KorOs::Close(fd);
}

// Reads the environment at this moment instead of g_path, so a value set after the last
// registration counts here.
void OnFatalError() {
  WriteAbendFileOnce(std::getenv("KOR_ABEND_LOG"));
}

void OnCrashSignal(int signal, siginfo_t*, void*) {
  int savedErrno = errno;
  WriteAbendFileOnce(g_path);
  for (int i = 0; i < kCrashSignalCount; ++i) {
    // Must come before the raise below; with our handler still in place the raised signal would
    // enter it again, without end.
    if (kCrashSignals[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
  }
  errno = savedErrno;
  // Delivered to the previous action once this handler returns.
  ::raise(signal);
}

void InstallHandlersOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = &OnCrashSignal;
    // SA_ONSTACK runs the handler on the thread's alternate stack if it has set one up, which is
    // what makes a report possible after a stack overflow.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kCrashSignalCount; ++i) ::sigaction(kCrashSignals[i], &action, &g_previous[i]);
    KorSysAddFatalHook(&OnFatalError);
  });
}

}  // namespace

// While this constructor runs, Dump still resolves to the base version, so the object has no text
// until the derived part is being built.
KorAbendInfo::KorAbendInfo(int informationType) : type_(informationType) {
  Register();
}

KorAbendInfo::KorAbendInfo(const KorAbendInfo& other) : type_(other.GetInformationType()) {
  Register();
}

// Takes over only the type; the object keeps its own place in the list. The new type gets a slot
// at once so that its text has a header.
KorAbendInfo& KorAbendInfo::operator=(const KorAbendInfo& other) {
  std::lock_guard<std::mutex> lock(g_mutex);
  type_.store(other.GetInformationType(), std::memory_order_relaxed);
  EnsureSpecs(GetInformationType());
  return *this;
}

KorAbendInfo::~KorAbendInfo() {
  Unregister();
}

char* KorAbendInfo::Dump() {
  return nullptr;
}

void KorAbendInfo::Register() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // An object is added at the tail, which gives the dump its registration order. Its own links
    // are set before the release store makes it reachable.
    previous_ = g_tail;
    if (g_tail) {
      g_tail->next_.store(this, std::memory_order_release);
    } else {
      g_head.store(this, std::memory_order_release);
    }
    g_tail = this;
    EnsureSpecs(GetInformationType());
    RefreshPath();
  }
  InstallHandlersOnce();
}

void KorAbendInfo::Unregister() {
  std::lock_guard<std::mutex> lock(g_mutex);
  KorAbendInfo* next = next_.load(std::memory_order_relaxed);
  if (previous_) {
    previous_->next_.store(next, std::memory_order_release);
  } else {
    // No predecessor means that this object was the head; likewise, no successor below means that
    // it was the tail.
    g_head.store(next, std::memory_order_release);
  }
  if (next) {
    next->previous_ = previous_;
  } else {
    g_tail = previous_;
  }
}

HRESULT KorAbendInfo::SetInformationSpecs(int informationType, const char* title, int maxDumped, int flags) {
  if (!title) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(g_mutex);
  int index = EnsureSpecs(informationType);
  if (index < 0) return E_OUTOFMEMORY;
  // A negative maximum is stored as 0, which the dump takes as no limit.
  g_specs[index].maxDumped = maxDumped < 0 ? 0 : maxDumped;
  g_specs[index].flags = flags;
  SetHeader(g_specs[index], title);
  return S_OK;
}

void KorAbendInfo::WriteRegistered(int fd) {
  // First pass: how many non-empty texts each type has, so that only the most recent ones are written.
  int counts[kMaxTypes] = {};
  for (KorAbendInfo* info = g_head.load(std::memory_order_acquire); info;
       info = info->next_.load(std::memory_order_acquire)) {
    const char* text = info->Dump();
    int index = SpecIndex(info->GetInformationType());
    if (text && *text && index >= 0) ++counts[index];
  }
  int seen[kMaxTypes] = {};
  for (KorAbendInfo* info = g_head.load(std::memory_order_acquire); info;
       info = info->next_.load(std::memory_order_acquire)) {
    const char* text = info->Dump();
    if (!text || !*text) continue;
    int index = SpecIndex(info->GetInformationType());
    const char* header = kGenericHeader;
    if (index >= 0) {
      int max = g_specs[index].maxDumped;
      ++seen[index];
      // With 5 texts and a maximum of 2, the first 5 - 2 = 3 are skipped and the 4th and 5th
      // written. With 1 text and a maximum of 3 the bound is -2 and nothing is skipped.
      if (max > 0 && seen[index] <= counts[index] - max) continue;
      header = g_specs[index].header;
    }
    std::size_t length = std::strlen(text);
    WriteText(fd, header, std::strlen(header));
    WriteText(fd, text, length);
    if (text[length - 1] != '\n') WriteText(fd, "\n", 1);
  }
}
