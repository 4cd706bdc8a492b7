/*
 * Carries text from named sources to listeners: Send looks the event up by value and, when it is
 * enabled, has the controller call the registered listeners on the sending thread. A source's
 * mutex guards its events and the controller's mutex guards sources and listeners; no path here
 * holds both at once. Sources and events are held by unique_ptr and not removed, so the raw
 * pointers handed out survive growth of the vectors.
 */
#include "platform/KorArk/KorArkEventController.h"

KorArkEvent* KorArkEventSource::AddEvent(const std::string& name, int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& event : events_) {
    if (event->GetValue() == value) return event.get();
  }
  events_.push_back(std::make_unique<KorArkEvent>(name, value));
  return events_.back().get();
}

KorArkEvent* KorArkEventSource::FindEvent(int value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& event : events_) {
    if (event->GetValue() == value) return event.get();
  }
  return nullptr;
}

KorArkEvent* KorArkEventSource::FindEvent(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& event : events_) {
    // Names may repeat, since AddEvent compares only values; the earliest declared match wins.
    if (event->GetName() == name) return event.get();
  }
  return nullptr;
}

bool KorArkEventSource::Send(int value, const std::string& text) const {
  const KorArkEvent* event = FindEvent(value);
  if (!event || !event->IsEnabled()) return false;
  controller_.Deliver(*this, *event, text);
  return true;
}

KorArkEventController& KorArkEventController::get() {
  static KorArkEventController* const controller = new KorArkEventController;
  return *controller;
}

KorArkEventSource* KorArkEventController::AddSource(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& source : sources_) {
    if (source->GetName() == name) return source.get();
  }
  sources_.push_back(std::make_unique<KorArkEventSource>(*this, name));
  return sources_.back().get();
}

KorArkEventSource* KorArkEventController::FindSource(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& source : sources_) {
    if (source->GetName() == name) return source.get();
  }
  return nullptr;
}

std::uint64_t KorArkEventController::AddListener(KorArkEventListener listener) {
  // Calling an empty std::function throws, so it is refused here; 0 cannot clash with a real id
  // because ids start at 1.
  if (!listener) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint64_t id = nextListener_++;
  listeners_.emplace(id, std::make_shared<const KorArkEventListener>(std::move(listener)));
  return id;
}

bool KorArkEventController::RemoveListener(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return listeners_.erase(id) == 1;
}

void KorArkEventController::Deliver(const KorArkEventSource& source, const KorArkEvent& event,
                                    const std::string& text) {
  // The shared pointers are copied so that listeners run without the lock: one may send again
  // without deadlock, and one removed meanwhile stays alive until its call ends.
  std::vector<std::shared_ptr<const KorArkEventListener>> listeners;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  }
  for (const auto& listener : listeners) (*listener)(source, event, text);
}
