// The event controller: a process-wide registry of named event sources. A source declares its events
// (name and value), each disabled until enabled; what a source sends through an enabled event reaches
// every listener registered with the controller. Sources and events belong to their controller and stay
// valid as long as it lives (the process-wide one lives until the process ends). Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sysbase0/KorOrbExport.h"

class KorArkEventController;
class KorArkEventSource;

class KOR_ORB_API KorArkEvent {
 public:
  KorArkEvent(std::string name, int value) : name_(std::move(name)), value_(value) {}
  KorArkEvent(const KorArkEvent&) = delete;
  KorArkEvent& operator=(const KorArkEvent&) = delete;

  const std::string& GetName() const { return name_; }
  int GetValue() const { return value_; }
  // Only enabled events are delivered. A new event is disabled.
  void Enable(bool enabled) { enabled_.store(enabled, std::memory_order_release); }
  bool IsEnabled() const { return enabled_.load(std::memory_order_acquire); }

 private:
  const std::string name_;
  const int value_;
  std::atomic<bool> enabled_{false};
};

// Receives each delivered event: its source, the event and the text sent.
using KorArkEventListener =
    std::function<void(const KorArkEventSource& source, const KorArkEvent& event, const std::string& text)>;

class KOR_ORB_API KorArkEventSource {
 public:
  KorArkEventSource(KorArkEventController& controller, std::string name)
      : controller_(controller), name_(std::move(name)) {}
  KorArkEventSource(const KorArkEventSource&) = delete;
  KorArkEventSource& operator=(const KorArkEventSource&) = delete;

  const std::string& GetName() const { return name_; }

  // Declares the event `name` with `value` (disabled) and answers it. When an event with that value is
  // already declared, answers that one unchanged.
  KorArkEvent* AddEvent(const std::string& name, int value);
  // The declared event with that value / name, or null.
  KorArkEvent* FindEvent(int value) const;
  KorArkEvent* FindEvent(const std::string& name) const;

  // Delivers `text` as the event `value` to the controller's listeners, on this thread. Answers true when
  // delivered; false (nothing happens) when the event is not declared or not enabled.
  bool Send(int value, const std::string& text) const;

 private:
  KorArkEventController& controller_;
  const std::string name_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<KorArkEvent>> events_;
};

class KOR_ORB_API KorArkEventController {
 public:
  // The process-wide controller, made on first use (thread-safe); it lives until the process ends.
  static KorArkEventController& get();

  KorArkEventController() = default;
  KorArkEventController(const KorArkEventController&) = delete;
  KorArkEventController& operator=(const KorArkEventController&) = delete;

  // Registers a source named `name` and answers it; when one with that name exists, answers it.
  KorArkEventSource* AddSource(const std::string& name);
  KorArkEventSource* FindSource(const std::string& name) const;

  // Registers `listener` for every delivered event; answers an id for RemoveListener. A listener must not
  // add or remove listeners from inside its call.
  std::uint64_t AddListener(KorArkEventListener listener);
  // Answers true when `id` was registered. A call already under way may still run.
  bool RemoveListener(std::uint64_t id);

 private:
  friend class KorArkEventSource;
  void Deliver(const KorArkEventSource& source, const KorArkEvent& event, const std::string& text);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<KorArkEventSource>> sources_;
  std::uint64_t nextListener_ = 1;
  std::map<std::uint64_t, std::shared_ptr<const KorArkEventListener>> listeners_;
};
