/*
 * Keeps one process-wide list of records and the current pair of hooks, both guarded by one mutex.
 * Register copies the current hooks into a new record, and InstallHooks stores them for later
 * records and writes them into the listed ones, so the two may be called in either order. The
 * notifying helpers read a record's hooks without the mutex, which is why those fields are atomic.
 */
#include "platform/KorArk/KorArkMlkTracker.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

const IID KorArkMlkTracker::IID_KorArkMlkRefCounter = KorGuid("6d3f1a52-8c47-4e0b-b9a1-2f5e7c9d0b64");

namespace {

struct TrackerState {
  std::mutex mutex;
  // Borrowed pointers that are never taken out again, so a record must live as long as the
  // process.
  std::vector<KorArkMlkTracker::Record*> records;
  KorArkMlkTracker::CreationHook creation = nullptr;
  KorArkMlkTracker::ReferenceHook reference = nullptr;
};

TrackerState& State() {
  static TrackerState* state = new TrackerState;  // lives until the process ends
  return *state;
}

}  // namespace

void KorArkMlkTracker::Register(Record* record, const KorMetaClass* meta, const char* module,
                                const Callbacks* callbacks, int option) {
  if (!record) return;
  TrackerState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (std::find(state.records.begin(), state.records.end(), record) != state.records.end()) return;
  record->meta = meta;
  record->module = module;
  record->callbacks = callbacks;
  record->option = option;
  // Stored after `meta`: the release pairs with the acquire load in NotifyCreation, so a thread
  // that sees this hook also sees the description it passes on.
  record->creationHook.store(state.creation, std::memory_order_release);
  record->referenceHook.store(state.reference, std::memory_order_release);
  state.records.push_back(record);
}

void KorArkMlkTracker::InstallHooks(CreationHook creation, ReferenceHook reference) {
  TrackerState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.creation = creation;
  state.reference = reference;
  // A thread that loaded the old hook before the store may still call it after this returns, so
  // the old function must stay callable.
  for (Record* record : state.records) {
    record->creationHook.store(creation, std::memory_order_release);
    record->referenceHook.store(reference, std::memory_order_release);
  }
}

int KorArkMlkTracker::RegisteredCount() {
  TrackerState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return static_cast<int>(state.records.size());
}

bool KorArkMlkTracker::IsRegistered(const Record* record) {
  TrackerState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return std::find(state.records.begin(), state.records.end(), record) != state.records.end();
}

void KorArkMlkTracker::Report() {
  TrackerState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  for (const Record* record : state.records) {
    if (!record->callbacks || !record->callbacks->print) continue;
    std::string line = std::string(record->module ? record->module : "") + " " +
                       (record->meta ? record->meta->Name() : "?") + ": " +
                       std::to_string(record->constructions.load()) + " constructed";
    // Runs with the mutex held, so the callback must not call the tracker functions that lock it.
    // The text is valid only during the call.
    record->callbacks->print(line.c_str());
  }
}
