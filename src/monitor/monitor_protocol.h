// The monitor's protocol: what a door and its watchers (`cordavel watch`) say to each other on
// the monitor's socket (docs/monitor.md). Every message is a type byte, a payload length of two
// bytes (most significant first) and the payload. The door sends a hello, then the local screen's
// frames, then the end of the call; a watcher sends the bytes its terminal's keyboard gave. A
// reader skips the messages of types it does not know, so either side may add new ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/video.h"

namespace cordavel::platform::monitor {

// Message types.
constexpr uint8_t HelloType = 'H';  // door: the protocol's name and version, sent first
constexpr uint8_t FrameType = 'F';  // door: the whole local screen, its cursor and bells
constexpr uint8_t EndType = 'E';    // door: the call has ended; the last frame came before
constexpr uint8_t KeysType = 'K';   // watcher: bytes typed on its terminal

constexpr size_t HeaderSize = 3;
constexpr size_t MaxPayload = 0xFFFF;

// The hello's payload: this name, then the version byte.
constexpr std::string_view HelloName = "CORDAVEL-MONITOR";
constexpr uint8_t Version = 1;

// A frame's payload: every cell line by line (character, then attribute), the cursor's column
// and line (from 1), and the bells to sound (two bytes, most significant first).
constexpr size_t FramePayloadSize = VideoScreen::Columns * VideoScreen::Lines * 2 + 4;

// One message as read.
struct Message {
  uint8_t Type = 0;
  std::string Payload;
};

// The bytes of one message of TYPE; PAYLOAD is at most MaxPayload bytes.
[[nodiscard]] std::string EncodeMessage(uint8_t type, std::string_view payload);

[[nodiscard]] std::string EncodeHello();

// The frame of SCREEN with BELLS to sound (at most VideoScreen::BellLimit are sent).
[[nodiscard]] std::string EncodeFrame(const VideoScreen& screen, int bells);

[[nodiscard]] std::string EncodeEnd();

// Keys messages carrying BYTES (as many messages as their length needs; none for no bytes).
[[nodiscard]] std::string EncodeKeys(std::string_view bytes);

// Whether PAYLOAD is the hello of this protocol's version.
[[nodiscard]] bool IsCurrentHello(std::string_view payload);

// Whether BYTES, the first to come from a door, can still begin its hello (the header of any
// version's hello): a peer that is no door is known by its first bytes, without waiting for a
// message it will never finish.
[[nodiscard]] bool CanBeginHello(std::string_view bytes);

// Put the frame PAYLOAD on SCREEN: its cells and cursor, and its bells added to the pending
// ones. False (SCREEN untouched) when PAYLOAD is not a frame's.
[[nodiscard]] bool ApplyFrame(std::string_view payload, VideoScreen& screen);

// Splits the bytes of a socket, as they arrive in pieces, into whole messages. It holds what has
// come and not been taken: its user takes the waiting messages after every Feed.
class Reader {
 public:
  // Take in BYTES as they came.
  void Feed(std::string_view bytes);
  // The next whole message into MESSAGE; false when no whole message is waiting.
  [[nodiscard]] bool Next(Message& message);
  // Bytes taken in and not yet given out as messages.
  size_t Buffered() const { return buffer_.size() - start_; }
  // Those bytes themselves.
  std::string_view Waiting() const { return std::string_view(buffer_).substr(start_); }

 private:
  std::string buffer_;
  size_t start_ = 0;
};

}  // namespace cordavel::platform::monitor
