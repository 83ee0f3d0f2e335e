// The caller's socket as a line channel: non-blocking sends and receives, and one event that
// Winsock sets for received bytes, room to send and the caller's hang-up.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>

#include "platform/win32/line_channel.h"

namespace cordavel::platform {

namespace {

class SocketChannel : public LineChannel {
 public:
  SocketChannel(SOCKET s, bool owned) : socket_(s), owned_(owned), event_(WSACreateEvent()) {
    // The event select makes the socket non-blocking for as long as the line has it.
    WSAEventSelect(socket_, event_, FD_READ | FD_WRITE | FD_CLOSE);
    BOOL on = TRUE;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  }

  ~SocketChannel() override {
    WSAEventSelect(socket_, nullptr, 0);
    if (owned_) {
      closesocket(socket_);
    } else {
      u_long blocking = 0;
      ioctlsocket(socket_, FIONBIO, &blocking);
    }
    WSACloseEvent(event_);
  }

  SocketChannel(const SocketChannel&) = delete;
  SocketChannel& operator=(const SocketChannel&) = delete;

  size_t Read(uint8_t* buffer, size_t room, bool& ended) override {
    // Taking the events resets the event; room that came meanwhile sets it again, so that the
    // wait for room still wakes.
    WSANETWORKEVENTS events{};
    if (WSAEnumNetworkEvents(socket_, event_, &events) == 0 && (events.lNetworkEvents & FD_WRITE)) {
      WSASetEvent(event_);
    }
    int got = recv(socket_, reinterpret_cast<char*>(buffer),
                   static_cast<int>(room > INT_MAX ? INT_MAX : room), 0);
    if (got > 0) return static_cast<size_t>(got);
    if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return 0;
    ended = true;  // the caller's end of file, or a reset connection
    return 0;
  }

  size_t Write(const uint8_t* data, size_t size, bool& failed) override {
    int sent = send(socket_, reinterpret_cast<const char*>(data),
                    static_cast<int>(size > INT_MAX ? INT_MAX : size), 0);
    if (sent >= 0) return static_cast<size_t>(sent);
    if (WSAGetLastError() != WSAEWOULDBLOCK) failed = true;
    return 0;
  }

  HANDLE ReadEvent() const override { return event_; }
  HANDLE RoomEvent() const override { return event_; }

 private:
  SOCKET socket_;
  bool owned_;
  WSAEVENT event_;
};

}  // namespace

std::unique_ptr<LineChannel> MakeSocketChannel(SOCKET s, bool owned) {
  return std::make_unique<SocketChannel>(s, owned);
}

}  // namespace cordavel::platform
