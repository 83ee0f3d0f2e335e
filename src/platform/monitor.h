// The monitor: the door's local screen and keyboard for terminals that come and go. The door
// listens on a Unix-domain socket; each watcher (`cordavel watch` in a terminal of the door's own
// user) is sent the local screen's frames and its keys count as local keys. Everything happens
// in the door's own waits: the waiter watches the monitor's descriptors with the others and lets
// the monitor serve what is ready, never blocking on a watcher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/keyboard.h"

namespace cordavel::platform {

class VideoScreen;

// A descriptor the door's waits watch for the monitor: for input, and for room to send.
struct MonitorWait {
  int Fd = -1;
  bool Read = true;
  bool Write = false;
};

class Monitor {
 public:
  // Watchers served at once; more are turned away.
  static constexpr size_t MaxWatchers = 8;
  // The listening socket and every watcher.
  static constexpr size_t MaxWaits = MaxWatchers + 1;

  virtual ~Monitor() = default;
  // Listen on the socket at PATH for the rest of the call; empty when listening, else why not.
  [[nodiscard]] virtual std::string Listen(const std::string& path) = 0;
  // Show SCREEN to every watcher (a flush point); its bells are left pending for the display.
  virtual void Show(const VideoScreen& screen) = 0;
  // The descriptors to wait on into WAITS (room for MaxWaits); how many.
  [[nodiscard]] virtual size_t Waits(MonitorWait* waits) = 0;
  // After a wait that found one of them ready: take in new watchers and their keys, send what
  // they have room for, and drop the ones that are gone.
  virtual void Serve() = 0;
  // Keys typed by any watcher, whole: after a 0 the next key is its scan code.
  [[nodiscard]] virtual bool KeyWaiting() = 0;
  [[nodiscard]] virtual uint8_t ReadKey() = 0;
  // Milliseconds until a watcher's lone ESC becomes a key of its own, or -1.
  [[nodiscard]] virtual int PendingTimeoutMs() = 0;
  // The call has ended: every watcher is sent the last frame and the end, then the socket is
  // closed and removed. The monitor listens no more.
  virtual void Close() = 0;
  // How many watchers are attached.
  [[nodiscard]] virtual size_t Watching() const = 0;
};

// How long a watcher may take nothing of a waiting frame before it is dropped as one that has
// stopped reading.
constexpr int WatcherStallMs = 5000;

// The monitor on a Unix-domain socket, not yet listening; STALL_MS as WatcherStallMs.
[[nodiscard]] std::unique_ptr<Monitor> MakeSocketMonitor(int stallMs = WatcherStallMs);

// The local keyboard as the door reads it: the keys of OWN (the sysop's terminal, or none) and
// those of MONITOR's watchers, a two-byte key always whole from one of them. Both must outlive it.
[[nodiscard]] std::unique_ptr<Keyboard> MakeWatchedKeyboard(Keyboard& own, Monitor& monitor);

}  // namespace cordavel::platform
