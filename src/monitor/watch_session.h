// A watcher of the door's monitor (`cordavel watch`), without its system calls: the door's
// messages become the bytes that paint this terminal, through the sysop terminal's own renderer at
// this terminal's size, and this terminal's bytes become keys for the door, up to the detach key.
#pragma once

#include <string>
#include <string_view>

#include "console/renderer.h"
#include "console/video.h"
#include "monitor/monitor_protocol.h"

namespace cordavel::platform {

// The key that leaves the call running and the watcher ending: Ctrl-].
constexpr char DetachKey = 0x1D;

class WatchSession {
 public:
  enum class State {
    Greeting,  // nothing read from the door yet
    Watching,  // the door's hello has come
    Ended,     // the door has said the call has ended
    Broken,    // the door sent what this watcher cannot read
  };

  explicit WatchSession(SysopCharset charset) : renderer_(charset) {}

  // The terminal's size in columns and rows (as for the renderer); a change repaints in full.
  void SetWindow(int columns, int rows) { renderer_.SetWindow(columns, rows); }

  // Take in BYTES from the door; the bytes that bring this terminal up to its latest frame.
  [[nodiscard]] std::string FromDoor(std::string_view bytes);

  // The bytes that bring this terminal up to the latest frame now (after a change of size).
  [[nodiscard]] std::string Refresh();

  // Take in BYTES typed on this terminal; what to send to the door. The detach key and whatever
  // follows it are not sent.
  [[nodiscard]] std::string FromTerminal(std::string_view bytes);

  // The bytes that hand the terminal back (as the door leaves the sysop's terminal); empty when
  // nothing was drawn.
  [[nodiscard]] std::string Leave() { return renderer_.Leave(); }

  State CurrentState() const { return state_; }
  bool Detached() const { return detached_; }
  // Whether any frame has come.
  bool Painted() const { return framed_; }

 private:
  // Act on one message from the door.
  void Take(const monitor::Message& message);

  Renderer renderer_;
  monitor::Reader reader_;
  VideoScreen screen_;
  State state_ = State::Greeting;
  bool framed_ = false;
  bool detached_ = false;
};

}  // namespace cordavel::platform
