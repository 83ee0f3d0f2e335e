#include "platform/platform.h"

namespace cordavel::platform {

void FlushPoint() {
  Services& sys = Sys();
  if (sys.CallerLine) sys.CallerLine->Flush();
  if (sys.Display && sys.Video) sys.Display->Refresh(*sys.Video);
  if (sys.Commands) sys.Commands->Reap();
}

}  // namespace cordavel::platform
