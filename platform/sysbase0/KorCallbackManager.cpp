/*
 * Keeps callbacks in the order they were added and runs copies of the matching ones with the mutex
 * released. A callback removed while a dispatch is under way can therefore still be called by it.
 */
#include "platform/sysbase0/KorCallbackManager.h"

#include <algorithm>

#include "platform/sysbase0/KorNotification.h"

KorCallbackManager::CallbackId KorCallbackManager::AddCallback(const char* event, Callback callback) {
  if (event == nullptr || !callback) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // Ids only count up, so removing an entry does not free its id for the next one.
  const CallbackId id = nextId_++;
  entries_.push_back(Entry{id, event, std::move(callback)});
  return id;
}

HRESULT KorCallbackManager::RemoveCallback(CallbackId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
  if (it == entries_.end()) return S_FALSE;
  entries_.erase(it);
  return S_OK;
}

int KorCallbackManager::DispatchCallbacks(const char* event, KorNotification* notification,
                                          KorBaseUnknown* publisher) {
  if (event == nullptr) return 0;
  // Copies, because a callback may change entries_, and calling it under the non-recursive mutex
  // would block its own AddCallback or RemoveCallback.
  std::vector<Callback> calls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : entries_) {
      if (e.event == event) calls.push_back(e.callback);
    }
  }
  if (notification) notification->AddRef();
  for (const Callback& call : calls) call(event, notification, publisher);
  if (notification) notification->Release();
  return static_cast<int>(calls.size());
}
