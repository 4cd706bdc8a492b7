// KorOrbMTAsyncTraces: the event source "ORB Async" that the library offers for traces of asynchronous
// transfers. It declares the event "AsyncTrace" (value 1), enabled; whoever wants those traces listens
// on the platform's event controller. The library itself sends nothing through it.
#pragma once

#include "platform/KorArk/KorArkEventController.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorOrbMTAsyncTraces {
 public:
  static constexpr int kAsyncTrace = 1;

  // The single instance, made on the first call (thread-safe); it lives until the process ends.
  static KorOrbMTAsyncTraces& get();

  KorOrbMTAsyncTraces(const KorOrbMTAsyncTraces&) = delete;
  KorOrbMTAsyncTraces& operator=(const KorOrbMTAsyncTraces&) = delete;

  // The source registered with the process-wide event controller, and its "AsyncTrace" event.
  KorArkEventSource& Source() const { return *source_; }
  KorArkEvent& TraceEvent() const { return *event_; }

 private:
  KorOrbMTAsyncTraces();

  KorArkEventSource* source_;
  KorArkEvent* event_;
};
