// KorArkMlkTracker: the memory-leak tracker. A tracked class owns one Record for the process; its objects
// report to the hooks that the tracker installs in the record, and answer the reference-counter
// identifier with their current count.
//
// Cost when no tracking runs: one atomic increment per construction and one atomic load per hooked
// event; no hook is called and nothing is allocated. The tracking side (a diagnostic tool or a test)
// installs a creation hook and a reference hook with InstallHooks; they then go into every registered
// record and into every record registered later, until RemoveHooks.
#pragma once

#include <atomic>

#include "platform/sysbase0/KorGuid.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorArkMlkTracker {
 public:
  // Creation hook: `created` is 1 when the object was just built, 0 when it is being destroyed.
  using CreationHook = void (*)(const void* object, const KorMetaClass* meta, int created);
  // Reference hook: called before AddRef (`delta` +1) or Release (`delta` -1) changes the count, with
  // the count as it is.
  using ReferenceHook = void (*)(const void* object, unsigned long count, int delta);
  // Printing callback of a tracked class: writes `text` as one line.
  using PrintCallback = void (*)(const char* text);

  // The callbacks a tracked class hands over with its registration; `print` may be null.
  struct Callbacks {
    PrintCallback print = nullptr;
  };

  // Option bit of Register: the class answers IID_KorArkMlkRefCounter with its reference count.
  static constexpr int kOptionCountsReferences = 4;

  // One tracked class. Zero-initialised statics are ready to use.
  struct Record {
    std::atomic<long> constructions{0};  // objects built so far (never decremented)
    std::atomic<CreationHook> creationHook{nullptr};
    std::atomic<ReferenceHook> referenceHook{nullptr};
    const KorMetaClass* meta = nullptr;  // set by Register
    const char* module = nullptr;
    const Callbacks* callbacks = nullptr;
    int option = 0;
  };

  // Identifier a tracked object answers in QueryInterface by writing its reference count, as a 32-bit
  // value, into the out argument (no reference added).
  static const IID IID_KorArkMlkRefCounter;

  // Enters `record` in the tracker with its class description. A record already entered keeps its
  // first registration. `meta`, `module` and `callbacks` must outlive the process. Thread-safe.
  static void Register(Record* record, const KorMetaClass* meta, const char* module,
                       const Callbacks* callbacks, int option);

  // Installs the hooks in every registered record and in those registered later (null removes one).
  static void InstallHooks(CreationHook creation, ReferenceHook reference);
  static void RemoveHooks() { InstallHooks(nullptr, nullptr); }

  // Number of registered records, and whether `record` is one of them.
  static int RegisteredCount();
  static bool IsRegistered(const Record* record);

  // Prints, through each registered class's printing callback, one line
  // "<module> <class name>: <n> constructed".
  static void Report();

  // Reporting helpers for tracked classes: call the record's hook when one is installed.
  static void NotifyCreation(const Record& record, const void* object, int created) {
    if (CreationHook hook = record.creationHook.load(std::memory_order_acquire))
      hook(object, record.meta, created);
  }
  static void NotifyReference(const Record& record, const void* object, unsigned long count, int delta) {
    if (ReferenceHook hook = record.referenceHook.load(std::memory_order_acquire)) hook(object, count, delta);
  }
};
