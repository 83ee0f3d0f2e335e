// The platform services the door runs on, reached through one program-wide object that start-up
// sets and tests swap for a fake.
#pragma once

#include "console/video.h"
#include "platform/clock.h"
#include "platform/command_starter.h"
#include "platform/environment.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/local_display.h"
#include "platform/monitor.h"
#include "platform/printer.h"
#include "platform/waiter.h"

namespace cordavel::platform {

struct Services {
  Line* CallerLine = nullptr;
  Keyboard* LocalKeyboard = nullptr;
  VideoScreen* Video = nullptr;
  LocalDisplay* Display = nullptr;
  Clock* SystemClock = nullptr;
  Printer* PrinterDevice = nullptr;
  Environment* Env = nullptr;
  Waiter* Wait = nullptr;
  CommandStarter* Commands = nullptr;
  Monitor* Watchers = nullptr;  // the monitor's watchers, when the door has a monitor
};

namespace detail {
inline Services NoServices;
inline Services* CurrentServices = nullptr;
}  // namespace detail

// The services in use (inline: the door asks for them for every byte it sends).
inline Services& Sys() {
  return detail::CurrentServices ? *detail::CurrentServices : detail::NoServices;
}

// Make SERVICES the ones in use (start-up, and every test).
inline void UseServices(Services& services) {
  detail::CurrentServices = &services;
}

// A flush point: the line's transmit buffer goes out, the sysop's screen and every watcher's are
// brought up to date and the commands started that have ended are collected.
void FlushPoint();

// A flush point for a wait of the door; true when the flush found the caller gone. The line then
// withdraws what the wait would watch, and nothing else would end the wait before the next
// minute: the door has to look at the carrier at once.
bool FlushFoundTheCallerGone(Services& sys);

}  // namespace cordavel::platform
