// The caller's line, seen through the serial driver's four calls: transmit, receive, status and
// initialise. Which line serves the port (a socket, standard input/output, a serial device or a
// pseudo-terminal) is chosen at start-up; the door above never knows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wire/line_filter.h"

namespace cordavel::platform {

// Bits of the status word (driver call 03h).
constexpr uint16_t StatusDataWaiting = 0x0100;   // AH bit 0
constexpr uint16_t StatusRoomInOutput = 0x2000;  // AH bit 5
constexpr uint16_t StatusOutputEmpty = 0x4000;   // AH bit 6
constexpr uint16_t StatusCarrier = 0x0080;       // AL bit 7

// What the initialise call (04h) answers when a line is open.
constexpr uint16_t DriverSignature = 0x1954;

class Line {
 public:
  virtual ~Line() = default;
  // Driver call 04h for PORT (0..3): opens the line if needed; DriverSignature when it is open.
  [[nodiscard]] virtual uint16_t Initialise(uint8_t port) = 0;
  // Driver call 01h: put one byte into the transmit buffer (written out when the buffer is full
  // or at the next flush point). Only called while there is room (RoomInOutput); a byte sent
  // without room is dropped.
  virtual void Transmit(uint8_t byte) = 0;
  // Transmit the bytes of BYTES in turn while there is room for them (a line may take them in
  // one piece); the count taken.
  virtual size_t TransmitWhileRoom(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (!RoomInOutput()) return i;
      Transmit(static_cast<uint8_t>(bytes[i]));
    }
    return bytes.size();
  }
  // Driver call 02h: the next received byte; only called after the status said one is waiting.
  [[nodiscard]] virtual uint8_t Receive() = 0;
  // Driver call 03h: data waiting, room in output, output empty and carrier detect.
  [[nodiscard]] virtual uint16_t Status() = 0;
  // Take in, without waiting, what woke a wait on the line's descriptor: received bytes, an end
  // of file, a hang-up (the status may answer from what the line last saw).
  virtual void TakeIn() { static_cast<void>(Status()); }
  // A flush point: write out what the line takes now, without waiting; the rest stays in the
  // transmit buffer for the next flush point or wait.
  virtual void Flush() = 0;
  // The door is about to exit: write out what waits and, on a terminal line, give it time (at
  // most half a second) to reach the caller, so that a BBS that stops reading once the door has
  // exited still passes on the last screen.
  virtual void DrainOutput() { Flush(); }
  // The descriptor to wait on for received bytes and hang-ups, or -1 when there is none.
  [[nodiscard]] virtual int WaitDescriptor() const = 0;
  // The descriptor to wait on for room while bytes wait in the transmit buffer, or -1 when
  // none wait (a wait that wakes for room flushes again).
  [[nodiscard]] virtual int OutputWaitDescriptor() const { return -1; }
  // Whether the line can hang up without waking a wait on its descriptor (a serial device's
  // carrier drops silently), so that a waiting door has to look at it now and then. A line that
  // cannot tell is watched.
  [[nodiscard]] virtual bool NeedsCarrierWatch() const { return true; }
  // Whether output follows a line speed (a serial device): only then can "output empty" be
  // false, so only then is it worth asking before every byte. Not virtual: it is asked for
  // every byte sent.
  bool PacedByLineSpeed() const { return pacedByLineSpeed_; }
  // What the caller's terminal has told of itself (a telnet line's client).
  [[nodiscard]] virtual CallerTerminal Terminal() const { return {}; }
  // Whether the transmit buffer can take another byte ("room in output" of the status); false
  // while a full buffer waits for a caller who does not read. Not virtual: it is asked for
  // every byte sent.
  bool RoomInOutput() const { return roomInOutput_; }

 protected:
  // Set by a line that knows it has no line speed to follow.
  bool pacedByLineSpeed_ = true;
  // Kept by a line whose transmit buffer can fill.
  bool roomInOutput_ = true;
};

// The line chosen by --line: "stdio", "fd:N", "tty:PATH", "listen:[ADDR:]PORT" (a telnet
// caller, taken on Initialise), "connect:HOST:PORT", or "" for the serial device of the port
// that the drop file names (COM1..COM4 are /dev/ttyS0..3), opened on Initialise. SETTINGS say
// how the caller's bytes are spoken. A value that names no line is std::invalid_argument, a
// port that cannot be listened on or connected to std::runtime_error, both with a message for
// the sysop.
[[nodiscard]] std::unique_ptr<Line> MakeLine(const std::string& target,
                                             const CallerLineSettings& settings = {});

// Whether FD is an open socket (the handle a drop file names for a telnet caller).
[[nodiscard]] bool IsSocketDescriptor(int fd);

// Whether FD is a listening socket (the door's own monitor, a BBS's listener): never a caller's
// line, as no caller is connected on it.
[[nodiscard]] bool IsListeningSocket(int fd);

// Whether FD is the far end of a pseudo-terminal (what a BBS runs a door on), not a serial device
// or a console.
[[nodiscard]] bool IsPseudoTerminal(int fd);

// The descriptor N of the --line value "fd:N", or -1 for any other value and for an N that is not a
// descriptor number (digits only, no sign).
[[nodiscard]] int LineDescriptorOf(std::string_view target);

// A line that is never open: local mode without --line.
[[nodiscard]] std::unique_ptr<Line> MakeNoLine();

}  // namespace cordavel::platform
