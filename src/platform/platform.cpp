#include "platform/platform.h"

namespace cordavel::platform {

namespace {
Services* current = nullptr;
Services none;
}  // namespace

Services& Sys() { return current ? *current : none; }

void UseServices(Services& services) { current = &services; }

void FlushPoint() {
  Services& sys = Sys();
  if (sys.CallerLine) sys.CallerLine->Flush();
  if (sys.Display && sys.Video) sys.Display->Refresh(*sys.Video);
}

}  // namespace cordavel::platform
