#include "platform/win32/line_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/line_channel.h"
#include "platform/win32/signals_win32.h"
#include "platform/win32/wait_handle.h"

namespace cordavel::platform {

namespace {

// How connect: waits for the BBS to take the connection before the door gives up.
constexpr DWORD ConnectTimeoutMs = 10000;
// How long the line's last flush, as the door ends, waits at most for a caller who takes bytes.
constexpr ULONGLONG LastFlushMs = 1000;
// How often that flush looks again meanwhile.
constexpr DWORD LastFlushLookMs = 50;

// The text of the Winsock or system error CODE, for a message to the sysop.
std::string ErrorText(DWORD code) {
  char* text = nullptr;
  DWORD size = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = size > 0 ? std::string(text, size) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// The socket address of the numeric address HOST ("localhost" is 127.0.0.1) and PORT; false
// when HOST is no address (names are not looked up: a BBS's door port is on the machine).
bool SocketAddress(const LineTarget& target, sockaddr_storage& address, int& length) {
  std::string host = target.Host == "localhost" ? "127.0.0.1" : target.Host;
  auto port = static_cast<u_short>(std::stoi(target.Port));
  address = {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
    return true;
  }
  return false;
}

// A stream socket of the door's own, never inherited by the commands it starts.
SOCKET NewSocket(int family) {
  return WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// Wait for EVENT, or a request to end the call, at most MS (INFINITE: no limit): true for the
// event.
bool WaitForEvent(HANDLE event, DWORD ms) {
  HANDLE handles[2] = {event, HangupEvent()};
  // Before the handlers are installed there is no such request to wait for.
  DWORD count = handles[1] != nullptr ? 2 : 1;
  return WaitForMultipleObjects(count, handles, FALSE, ms) == WAIT_OBJECT_0;
}

// Whether Winsock knows S as a socket.
bool KnownAsSocket(SOCKET s) {
  int type = 0;
  int size = sizeof type;
  return getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0;
}

// The inherited handle S as a socket that this process's Winsock knows: S itself, or a duplicate
// of it (*DUPLICATED set), which Winsock makes only of a socket, for a Winsock that knows only the
// sockets it made itself (wine's); INVALID_SOCKET when S is no socket.
SOCKET AdoptedSocket(SOCKET s, bool* duplicated) {
  *duplicated = false;
  if (KnownAsSocket(s)) return s;
  WSAPROTOCOL_INFOW info{};
  if (WSADuplicateSocketW(s, GetCurrentProcessId(), &info) != 0) return INVALID_SOCKET;
  SOCKET copy = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                           WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (copy == INVALID_SOCKET) return INVALID_SOCKET;
  if (!KnownAsSocket(copy)) {
    closesocket(copy);
    return INVALID_SOCKET;
  }
  *duplicated = true;
  return copy;
}

// Whether HANDLE is a COM port (a character device with a communications state).
bool IsComPort(HANDLE handle) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetCommState(handle, &dcb);
}

// The device path of the COM port NAME ("COM1", or one given whole as \\.\COM10).
std::wstring ComDevice(const std::string& name) {
  std::string path = name.starts_with("\\\\.\\") ? name : "\\\\.\\" + name;
  return std::wstring(path.begin(), path.end());
}

class Win32Line final : public Line {
 public:
  Win32Line(const LineTarget& target, const std::string& value, std::unique_ptr<LineFilter> filter)
      : target_(target), value_(value), filter_(std::move(filter)) {
    pacedByLineSpeed_ = false;  // output waits in the line's own threads, never in the door
    tx_.reset(new uint8_t[Win32TransmitBufferSize]);
    rx_.reserve(Win32ReceiveBufferSize);
    if (value_ == "stdio") {
      AdoptHandles(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), false);
    } else if (target_.Kind == LineKind::Descriptors) {
      AdoptInherited(HandleOfDescriptor(target_.In));
    } else if (target_.Kind == LineKind::Device) {
      OpenPort(target_.Path);
    } else if (target_.Kind == LineKind::Listen) {
      StartListening();
    } else if (target_.Kind == LineKind::Connect) {
      ConnectToBbs();
    }
  }

  ~Win32Line() override {
    LastFlush();
    channel_.reset();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    if (listenEvent_ != nullptr) WSACloseEvent(listenEvent_);
  }

  Win32Line(const Win32Line&) = delete;
  Win32Line& operator=(const Win32Line&) = delete;

  uint16_t Initialise(uint8_t port) override {
    if (target_.Kind == LineKind::Port) {
      if (port > 3) return 0;
      if (!open_ || openPort_ != port) {
        channel_.reset();
        open_ = false;
        OpenPort("COM" + std::to_string(port + 1));
        if (open_) openPort_ = port;
      }
    } else if (target_.Kind == LineKind::Device && !open_) {
      OpenPort(target_.Path);
    } else if (target_.Kind == LineKind::Listen && !open_) {
      AcceptCaller();
    }
    return open_ ? DriverSignature : 0;
  }

  void Transmit(uint8_t byte) override {
    if (!open_ || carrierLost_) return;
    if (!filter_ || filter_->PassesOutput()) {
      Queue(&byte, 1);
      return;
    }
    filtered_.clear();
    filter_->ToWire(byte, filtered_);
    Queue(filtered_.data(), filtered_.size());
  }

  size_t TransmitWhileRoom(std::string_view bytes) override {
    if (filter_ && !filter_->PassesOutput()) return Line::TransmitWhileRoom(bytes);
    // A closed line, or one whose carrier is gone, takes every byte and drops it.
    if (!open_ || carrierLost_) return bytes.size();
    return Queue(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  uint8_t Receive() override {
    if (rxStart_ == rx_.size()) Look();
    if (rxStart_ == rx_.size()) return 0;
    uint8_t byte = rx_[rxStart_++];
    if (rxStart_ == rx_.size()) {
      rx_.clear();
      rxStart_ = 0;
    }
    return byte;
  }

  // The status word. While bytes wait in either buffer the line is not looked at again (the
  // door asks before every byte it sends): the next flush point, or the end of the received
  // bytes, and the look resumes.
  uint16_t Status() override {
    uint16_t status = 0;
    if (!open_) return StatusOutputEmpty | StatusRoomInOutput;
    if ((txSize_ != 0 || rxStart_ < rx_.size()) && !carrierLost_) {
      if (HangupRequested()) {
        LoseCarrier();
      } else {
        status |= StatusCarrier;
      }
    } else {
      Look();
      if (!carrierLost_) status |= StatusCarrier;
    }
    if (txSize_ == 0 && (carrierLost_ || channel_->Drained())) status |= StatusOutputEmpty;
    if (rxStart_ < rx_.size()) status |= StatusDataWaiting;
    if (roomInOutput_) status |= StatusRoomInOutput;
    return status;
  }

  void TakeIn() override { Look(); }

  CallerTerminal Terminal() const override {
    return filter_ ? filter_->Terminal() : CallerTerminal{};
  }

  void Flush() override {
    if (txSize_ != 0) {
      if (open_ && !carrierLost_) {
        WriteOut();
      } else {
        txSize_ = 0;
      }
    }
    roomInOutput_ = txSize_ < Win32TransmitBufferSize;
  }

  void DrainOutput() override { LastFlush(); }

  // The event is offered only while the line can take more in: a hung-up line, or one whose
  // bytes the door leaves unread, would otherwise end every wait at once.
  int WaitDescriptor() const override {
    if (!open_ || carrierLost_ || rx_.size() - rxStart_ >= Win32ReceiveBufferSize) return -1;
    return DescriptorOfHandle(channel_->ReadEvent());
  }

  // A socket has one event for bytes and for room: while the receive buffer is full it is not
  // offered for room either, since bytes that the line does not take would keep it set (the
  // output waits for the next flush point or the end of the wait).
  int OutputWaitDescriptor() const override {
    if (!open_ || carrierLost_ || txSize_ == 0) return -1;
    if (channel_->RoomEvent() == channel_->ReadEvent() &&
        rx_.size() - rxStart_ >= Win32ReceiveBufferSize) {
      return -1;
    }
    return DescriptorOfHandle(channel_->RoomEvent());
  }

  bool NeedsCarrierWatch() const override {
    return open_ && !carrierLost_ && channel_->HasModemLines();
  }

 private:
  // Take the inherited handle HANDLE (fd:N, a drop file's): a socket, a COM port or a pipe.
  void AdoptInherited(HANDLE handle) {
    bool duplicated = false;
    if (SOCKET s = AdoptedSocket(reinterpret_cast<SOCKET>(handle), &duplicated);
        s != INVALID_SOCKET) {
      // A duplicate is the door's own, closed with the line; the socket itself is the BBS's.
      Adopt(MakeSocketChannel(s, duplicated));
    } else if (IsComPort(handle)) {
      Adopt(MakeHandleChannel(handle, handle, true, false, false));
    } else if (GetFileType(handle) != FILE_TYPE_UNKNOWN) {
      Adopt(MakeHandleChannel(handle, handle, false, false, false));
    }
  }

  // Take standard input and output: pipes from a BBS, or a COM port handed on them.
  void AdoptHandles(HANDLE in, HANDLE out, bool owned) {
    if (in == nullptr || in == INVALID_HANDLE_VALUE || out == nullptr ||
        out == INVALID_HANDLE_VALUE) {
      return;
    }
    Adopt(MakeHandleChannel(in, out, IsComPort(in), false, owned));
  }

  // Open the COM port NAME for this call; one that cannot be opened leaves the line closed.
  void OpenPort(const std::string& name) {
    HANDLE port = CreateFileW(ComDevice(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) return;
    Adopt(MakeHandleChannel(port, port, true, true, true));
  }

  // Bind the listening port, so that a caller may connect from now on; the connection is taken
  // when the driver is initialised.
  void StartListening() {
    sockaddr_storage address{};
    int length = 0;
    if (!SocketAddress(target_, address, length))
      throw std::runtime_error(LineName(target_, "listen:") + ": not a numeric address");
    SOCKET s = NewSocket(address.ss_family);
    if (s == INVALID_SOCKET)
      throw std::runtime_error(LineName(target_, "listen:") + ": " + ErrorText(WSAGetLastError()));
    // The port is the door's alone while it listens.
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(s, 1) != 0) {
      int error = WSAGetLastError();
      closesocket(s);
      throw std::runtime_error(LineName(target_, "listen:") + ": " + ErrorText(error));
    }
    listenEvent_ = WSACreateEvent();
    WSAEventSelect(s, listenEvent_, FD_ACCEPT);
    listener_ = s;
  }

  // Wait for the caller to connect, then serve that connection alone: the listener is closed.
  // A request to end the call ends the wait with the line still closed.
  void AcceptCaller() {
    while (listener_ != INVALID_SOCKET) {
      if (HangupRequested() || !WaitForEvent(listenEvent_, INFINITE)) return;
      WSAResetEvent(listenEvent_);
      SOCKET caller = accept(listener_, nullptr, nullptr);
      if (caller == INVALID_SOCKET) {
        if (WSAGetLastError() == WSAEWOULDBLOCK || WSAGetLastError() == WSAECONNRESET) continue;
        return;
      }
      // The accepted socket has the listener's event select: it is put back to plain first.
      WSAEventSelect(caller, nullptr, 0);
      closesocket(listener_);
      listener_ = INVALID_SOCKET;
      Adopt(MakeSocketChannel(caller, true));
    }
  }

  // Connect to the port the BBS listens on for its door, giving up after ConnectTimeoutMs; a
  // failure is std::runtime_error.
  void ConnectToBbs() {
    sockaddr_storage address{};
    int length = 0;
    if (!SocketAddress(target_, address, length))
      throw std::runtime_error(LineName(target_, "connect:") + ": not a numeric address");
    SOCKET s = NewSocket(address.ss_family);
    if (s == INVALID_SOCKET) {
      throw std::runtime_error(LineName(target_, "connect:") + ": " + ErrorText(WSAGetLastError()));
    }
    WSAEVENT event = WSACreateEvent();
    WSAEventSelect(s, event, FD_CONNECT);
    std::string why;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), length) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
      why = ErrorText(WSAGetLastError());
    } else if (!WaitForEvent(event, ConnectTimeoutMs)) {
      why = HangupRequested()
                ? "a request to end the call came while connecting"
                : "no answer within " + std::to_string(ConnectTimeoutMs / 1000) + " s";
    } else {
      WSANETWORKEVENTS events{};
      WSAEnumNetworkEvents(s, event, &events);
      if (events.iErrorCode[FD_CONNECT_BIT] != 0)
        why = ErrorText(static_cast<DWORD>(events.iErrorCode[FD_CONNECT_BIT]));
    }
    WSAEventSelect(s, nullptr, 0);
    WSACloseEvent(event);
    if (!why.empty()) {
      closesocket(s);
      throw std::runtime_error(LineName(target_, "connect:") + ": " + why);
    }
    Adopt(MakeSocketChannel(s, true));
  }

  // Take CHANNEL as the line, and send the filter's first bytes.
  void Adopt(std::unique_ptr<LineChannel> channel) {
    channel_ = std::move(channel);
    open_ = true;
    carrierLost_ = false;
    roomInOutput_ = true;
    if (filter_) {
      std::vector<uint8_t> first;
      filter_->Opened(first);
      Queue(first.data(), first.size());
    }
  }

  // Look at the line without waiting: take in received bytes, notice a hang-up, a dropped
  // carrier, or a request to end the call.
  void Look() {
    if (!open_ || carrierLost_) return;
    if (HangupRequested()) {
      LoseCarrier();
      return;
    }
    ReadIn();
    if (!carrierLost_ && channel_->HasModemLines() && !channel_->Carrier()) LoseCarrier();
  }

  // Read what has come, as far as the receive buffer has room. A hang-up with bytes still
  // unread gives the bytes first.
  void ReadIn() {
    size_t waiting = rx_.size() - rxStart_;
    if (waiting >= Win32ReceiveBufferSize) return;
    uint8_t chunk[Win32ReceiveBufferSize];
    bool ended = false;
    size_t got = channel_->Read(chunk, Win32ReceiveBufferSize - waiting, ended);
    if (got == 0) {
      if (ended) LoseCarrier();
      return;
    }
    if (rxStart_ > 0) {
      rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(rxStart_));
      rxStart_ = 0;
    }
    if (filter_) {
      std::vector<uint8_t> reply;
      filter_->FromWire(chunk, got, rx_, reply);
      Queue(reply.data(), reply.size());
    } else {
      rx_.insert(rx_.end(), chunk, chunk + got);
    }
  }

  // Put bytes into the transmit buffer, writing it out whenever it fills; the count taken.
  size_t Queue(const uint8_t* data, size_t size) {
    size_t taken = 0;
    while (taken < size && open_ && !carrierLost_) {
      if (txSize_ == Win32TransmitBufferSize) Flush();
      if (txSize_ == Win32TransmitBufferSize) break;
      size_t part = std::min(size - taken, Win32TransmitBufferSize - txSize_);
      std::memcpy(tx_.get() + txSize_, data + taken, part);
      txSize_ += part;
      taken += part;
    }
    roomInOutput_ = txSize_ < Win32TransmitBufferSize;
    return taken;
  }

  // Write what the channel takes now of the transmit buffer; the rest moves to its front. A
  // failure is carrier loss.
  void WriteOut() {
    bool failed = false;
    size_t done = channel_->Write(tx_.get(), txSize_, failed);
    if (failed) {
      LoseCarrier();
      return;
    }
    if (done > 0 && done < txSize_) std::memmove(tx_.get(), tx_.get() + done, txSize_ - done);
    txSize_ -= done;
  }

  // The last bytes (the goodbye) wait a moment for a caller who is still reading; one who does
  // not read holds up the end of the call no longer than that.
  void LastFlush() {
    ULONGLONG until = GetTickCount64() + LastFlushMs;
    while (open_ && !carrierLost_) {
      Flush();
      if (carrierLost_ || (txSize_ == 0 && channel_->Drained())) return;
      ULONGLONG now = GetTickCount64();
      if (now >= until) return;
      DWORD step = static_cast<DWORD>(std::min<ULONGLONG>(until - now, LastFlushLookMs));
      WaitForEvent(channel_->RoomEvent(), step);
      if (HangupRequested()) return;
    }
  }

  // Carrier is gone for good: nothing more is sent.
  void LoseCarrier() {
    carrierLost_ = true;
    txSize_ = 0;
    roomInOutput_ = true;
  }

  LineTarget target_;
  std::string value_;
  std::unique_ptr<LineFilter> filter_;
  std::unique_ptr<LineChannel> channel_;
  SOCKET listener_ = INVALID_SOCKET;
  WSAEVENT listenEvent_ = nullptr;
  bool open_ = false;
  int openPort_ = -1;
  bool carrierLost_ = false;
  std::vector<uint8_t> rx_;
  size_t rxStart_ = 0;
  std::unique_ptr<uint8_t[]> tx_;
  size_t txSize_ = 0;
  std::vector<uint8_t> filtered_;
};

class NoLine : public Line {
 public:
  uint16_t Initialise(uint8_t) override { return 0; }
  void Transmit(uint8_t) override {}
  uint8_t Receive() override { return 0; }
  uint16_t Status() override { return StatusRoomInOutput | StatusOutputEmpty; }
  void Flush() override {}
  int WaitDescriptor() const override { return -1; }
  bool NeedsCarrierWatch() const override { return false; }
};

}  // namespace

void StartWinsock() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

std::unique_ptr<Line> MakeWin32Line(const LineTarget& target, const std::string& value,
                                    std::unique_ptr<LineFilter> filter) {
  StartWinsock();
  return std::make_unique<Win32Line>(target, value, std::move(filter));
}

std::unique_ptr<Line> MakeLine(const std::string& target, const CallerLineSettings& settings) {
  LineTarget parsed = ParseLineTarget(target);
  CallerLineSettings these = settings;
  if (parsed.Kind == LineKind::Listen) these.Telnet = true;
  return MakeWin32Line(parsed, target, MakeCallerFilter(these));
}

bool IsSocketDescriptor(int fd) {
  if (fd <= 0) return false;
  StartWinsock();
  bool duplicated = false;
  SOCKET s = AdoptedSocket(static_cast<SOCKET>(fd), &duplicated);
  if (duplicated) closesocket(s);  // the duplicate only; the socket stays open
  return s != INVALID_SOCKET;
}

bool IsListeningSocket(int fd) {
  if (fd <= 0) return false;
  StartWinsock();
  bool duplicated = false;
  SOCKET s = AdoptedSocket(static_cast<SOCKET>(fd), &duplicated);
  if (s == INVALID_SOCKET) return false;
  BOOL listening = FALSE;
  int size = sizeof listening;
  bool answer =
      getsockopt(s, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&listening), &size) == 0 &&
      listening;
  if (duplicated) closesocket(s);
  return answer;
}

// Windows has no pseudo-terminals: a BBS hands a door its caller as a socket, a COM port or pipes.
bool IsPseudoTerminal(int /*fd*/) {
  return false;
}

std::unique_ptr<Line> MakeNoLine() {
  return std::make_unique<NoLine>();
}

}  // namespace cordavel::platform
