// What carries the caller's bytes under the Windows line: a socket, or a handle (a COM port, a
// pair of pipes) served by threads. Nothing here waits: a read takes what has come, a write
// what the channel takes now, and two events tell the door's wait when to look again.
#pragma once

#include <winsock2.h>  // before windows.h, which it includes

#include <cstddef>
#include <cstdint>
#include <memory>

namespace cordavel::platform {

class LineChannel {
 public:
  virtual ~LineChannel() = default;
  // Take what has come, at most ROOM bytes, into BUFFER: the count; 0 with ENDED set once the
  // far end has gone and everything it sent has been taken.
  virtual size_t Read(uint8_t* buffer, size_t room, bool& ended) = 0;
  // Send what the channel takes now of the SIZE bytes at DATA: the count; FAILED set when it
  // can send nothing more (the caller has gone).
  virtual size_t Write(const uint8_t* data, size_t size, bool& failed) = 0;
  // Set while something may be read, or the far end has gone.
  [[nodiscard]] virtual HANDLE ReadEvent() const = 0;
  // Set when there is room again after a write that took less than it was given.
  [[nodiscard]] virtual HANDLE RoomEvent() const = 0;
  // Whether all that was written has left the door (a thread may still be writing it).
  [[nodiscard]] virtual bool Drained() { return true; }
  // Whether the channel has a carrier detect line to watch, and whether it is up.
  [[nodiscard]] virtual bool HasModemLines() const { return false; }
  [[nodiscard]] virtual bool Carrier() { return true; }
};

// The connected socket S (OWNED: closed with the channel; an inherited one is handed back as it
// came, blocking and without an event).
[[nodiscard]] std::unique_ptr<LineChannel> MakeSocketChannel(SOCKET s, bool owned);

// The handles IN and OUT (one for both on a COM port) served by a reading and a writing thread;
// COM: a COM port, whose carrier is watched; OVERLAPPED: opened for overlapped I/O by the door
// (an inherited COM handle may not be, and then reads give way to writes every 100 ms); OWNED:
// closed with the channel.
[[nodiscard]] std::unique_ptr<LineChannel> MakeHandleChannel(HANDLE in, HANDLE out, bool com,
                                                             bool overlapped, bool owned);

}  // namespace cordavel::platform
