/*
 * Runs a watcher's side of the protocol: door bytes pass through reader_ to Take, which moves
 * state_ and updates screen_, and Refresh turns the result into terminal bytes; typed bytes go the
 * other way as keys messages.
 */
#include "monitor/watch_session.h"

namespace cordavel::platform {

void WatchSession::Take(const monitor::Message& message) {
  if (state_ == State::Greeting) {
    bool hello = message.Type == monitor::HelloType && monitor::IsCurrentHello(message.Payload);
    state_ = hello ? State::Watching : State::Broken;
    return;
  }
  if (state_ != State::Watching) return;
  if (message.Type == monitor::FrameType) {
    if (monitor::ApplyFrame(message.Payload, screen_)) {
      framed_ = true;
    } else {
      state_ = State::Broken;
    }
  } else if (message.Type == monitor::EndType) {
    state_ = State::Ended;
  }
}

std::string WatchSession::FromDoor(std::string_view bytes) {
  if (state_ == State::Ended || state_ == State::Broken) return "";
  reader_.Feed(bytes);
  // Waiting() includes bytes of earlier pieces, so a split hello is still judged from its start.
  if (state_ == State::Greeting && !monitor::CanBeginHello(reader_.Waiting())) {
    state_ = State::Broken;
    return "";
  }
  monitor::Message message;
  while (state_ != State::Ended && state_ != State::Broken && reader_.Next(message)) {
    Take(message);
  }
  // Every frame that came in this piece is drawn as one: only the latest is shown.
  return Refresh();
}

std::string WatchSession::Refresh() {
  // An ended session still draws, so a last frame that came together with the end message is
  // shown.
  return framed_ && state_ != State::Broken ? renderer_.Render(screen_) : "";
}

std::string WatchSession::FromTerminal(std::string_view bytes) {
  if (detached_) return "";
  if (size_t at = bytes.find(DetachKey); at != std::string_view::npos) {
    detached_ = true;
    // Keys before the detach key are still encoded; it and those after it are dropped.
    bytes = bytes.substr(0, at);
  }
  return monitor::EncodeKeys(bytes);
}

}  // namespace cordavel::platform
