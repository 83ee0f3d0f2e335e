#include "platform/platform.h"

namespace cordavel::platform {

void FlushPoint() {
  Services& sys = Sys();
  if (sys.CallerLine) sys.CallerLine->Flush();
  if (sys.Video) {
    if (sys.Watchers) sys.Watchers->Show(*sys.Video);
    if (sys.Display) sys.Display->Refresh(*sys.Video);
    // The watchers have taken the bells too, and a headless display sounds none.
    if (sys.Watchers) sys.Video->PendingBells = 0;
  }
  if (sys.Commands)
    (void)sys.Commands->Reap();  // collected only: how many still run is no matter here
}

// A flush point; whether it found the caller gone.
bool FlushFoundTheCallerGone(Services& sys) {
  bool lineOffered = sys.CallerLine && sys.CallerLine->WaitDescriptor() >= 0;
  FlushPoint();
  return lineOffered && sys.CallerLine->WaitDescriptor() < 0;
}

}  // namespace cordavel::platform
