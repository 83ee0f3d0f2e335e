#include "platform/platform.h"

namespace cordavel::platform {

void FlushPoint() {
  Services& sys = Sys();
  if (sys.CallerLine) sys.CallerLine->Flush();
  if (sys.Display && sys.Video) sys.Display->Refresh(*sys.Video);
  if (sys.Commands)
    (void)sys.Commands->Reap();  // collected only: how many still run is no matter here
}

}  // namespace cordavel::platform
