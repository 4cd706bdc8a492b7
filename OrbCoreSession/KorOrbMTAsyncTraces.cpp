#include "OrbCoreSession/KorOrbMTAsyncTraces.h"

KorOrbMTAsyncTraces& KorOrbMTAsyncTraces::get() {
  // Never destroyed: the controller that owns the source lives until the process ends too.
  static KorOrbMTAsyncTraces* instance = new KorOrbMTAsyncTraces();
  return *instance;
}

KorOrbMTAsyncTraces::KorOrbMTAsyncTraces()
    : source_(KorArkEventController::get().AddSource("ORB Async")),
      event_(source_->AddEvent("AsyncTrace", kAsyncTrace)) {
  event_->Enable(true);
}
