// KorCallbackManager: callbacks registered by event name and called synchronously when an object
// publishes that event. An object that publishes events owns one manager (the settings controllers'
// is answered by GetDefaultCallbackManager, platform/sysbase0/KorSysSettingController.h).
//
// Thread-safe: callbacks may be added and removed from any thread, also from inside a callback; a
// dispatch calls the callbacks registered when it started.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sysbase0/KorResult.h"

class KorBaseUnknown;
class KorNotification;

class KOR_ORB_API KorCallbackManager {
 public:
  using Callback =
      std::function<void(const char* event, KorNotification* notification, KorBaseUnknown* publisher)>;
  using CallbackId = unsigned long;

  KorCallbackManager() = default;
  KorCallbackManager(const KorCallbackManager&) = delete;
  KorCallbackManager& operator=(const KorCallbackManager&) = delete;

  // Registers `callback` for the events named `event`. Answers its id (never 0), or 0 when `event` is
  // null or `callback` empty (nothing registered).
  CallbackId AddCallback(const char* event, Callback callback);
  // Unregisters a callback: S_OK, or S_FALSE when no callback has that id.
  HRESULT RemoveCallback(CallbackId id);

  // Calls, in the order they were added, the callbacks registered for `event` with the event name, the
  // notification and the publisher, on the calling thread; the notification is held (a reference) while
  // they run. Answers the number of callbacks called (0 for a null event).
  int DispatchCallbacks(const char* event, KorNotification* notification, KorBaseUnknown* publisher);

 private:
  struct Entry {
    CallbackId id;
    std::string event;
    Callback callback;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  CallbackId nextId_ = 1;
};
