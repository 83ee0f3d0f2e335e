#include "platform/win32/line_win32.h"

#include <gtest/gtest.h>
#include <winsock2.h>

#include <string>

#include "platform/line.h"
#include "platform/platform.h"
#include "platform/win32/handle_waiter.h"
#include "platform/win32/line_channel.h"
#include "platform/win32/wait_handle.h"

namespace {

using namespace cordavel::platform;

// A failure guard for the waits, never a pace: each ends as soon as what it waits for comes.
constexpr DWORD GuardMs = 5000;

// Both ends of a loopback TCP connection: the caller's and the door's.
struct Connection {
  SOCKET Caller = INVALID_SOCKET;
  SOCKET Door = INVALID_SOCKET;

  Connection() {
    StartWinsock();
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    Caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(Caller, reinterpret_cast<sockaddr*>(&address), sizeof address);
    Door = accept(listener, nullptr, nullptr);
    closesocket(listener);
  }
  ~Connection() {
    if (Caller != INVALID_SOCKET) closesocket(Caller);
    if (Door != INVALID_SOCKET) closesocket(Door);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::string Spec() const { return "fd:" + std::to_string(Door); }

  // What the caller receives within the guard, until SIZE bytes have come.
  std::string CallerReads(size_t size) {
    std::string got;
    DWORD timeout = GuardMs;
    setsockopt(Caller, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
               sizeof timeout);
    char chunk[4096];
    while (got.size() < size) {
      int n = recv(Caller, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      got.append(chunk, static_cast<size_t>(n));
    }
    return got;
  }
};

// Wait (within the guard) for LINE's event, then let it take in what came.
void WaitForLine(Line& line) {
  int fd = line.WaitDescriptor();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(WaitForSingleObject(HandleOfDescriptor(fd), GuardMs), WAIT_OBJECT_0);
  line.TakeIn();
}

// Read CHANNEL (within the guard) until it ends; what it gave.
std::string ReadToEnd(LineChannel& channel) {
  std::string in;
  bool ended = false;
  while (!ended) {
    if (WaitForSingleObject(channel.ReadEvent(), GuardMs) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the channel did not end";
      break;
    }
    uint8_t chunk[16];
    size_t n = channel.Read(chunk, sizeof chunk, ended);
    in.append(reinterpret_cast<char*>(chunk), n);
  }
  return in;
}

TEST(Win32Line, CarriesBytesBothWaysOnAnInheritedSocket) {
  Connection connection;
  std::unique_ptr<Line> line = MakeLine(connection.Spec());
  ASSERT_EQ(line->Initialise(0), DriverSignature);
  EXPECT_TRUE(line->Status() & StatusCarrier);
  EXPECT_EQ(line->TransmitWhileRoom("Hello, caller\r\n"), 15u);
  line->Flush();
  EXPECT_EQ(connection.CallerReads(15), "Hello, caller\r\n");

  send(connection.Caller, "yes", 3, 0);
  std::string got;
  while (got.size() < 3) {
    WaitForLine(*line);
    while (line->Status() & StatusDataWaiting) got.push_back(static_cast<char>(line->Receive()));
  }
  EXPECT_EQ(got, "yes");
}

TEST(Win32Line, TheCallersHangUpWakesTheWaitAndIsCarrierLoss) {
  Connection connection;
  std::unique_ptr<Line> line = MakeLine(connection.Spec());
  ASSERT_EQ(line->Initialise(0), DriverSignature);
  send(connection.Caller, "bye", 3, 0);
  closesocket(connection.Caller);
  connection.Caller = INVALID_SOCKET;
  // The bytes sent before the hang-up come first, then the carrier goes.
  std::string got;
  while (line->WaitDescriptor() >= 0) {
    WaitForLine(*line);
    while (line->Status() & StatusDataWaiting) got.push_back(static_cast<char>(line->Receive()));
  }
  EXPECT_EQ(got, "bye");
  EXPECT_FALSE(line->Status() & StatusCarrier);
  // A line without carrier takes the door's bytes and drops them.
  EXPECT_EQ(line->TransmitWhileRoom("lost"), 4u);
}

TEST(Win32Line, ATelnetLineAnswersInTheWireAndDoublesIac) {
  Connection connection;
  CallerLineSettings telnet;
  telnet.Telnet = true;
  std::unique_ptr<Line> line = MakeLine(connection.Spec(), telnet);
  ASSERT_EQ(line->Initialise(0), DriverSignature);
  line->Transmit(0xFF);
  line->Flush();
  std::string wire = connection.CallerReads(2);
  // The telnet layer's offers go first; the 0xFF goes doubled after them.
  ASSERT_GE(wire.size(), 2u);
  while (wire.size() < 2 || wire.substr(wire.size() - 2) != "\xFF\xFF") {
    std::string more = connection.CallerReads(1);
    ASSERT_FALSE(more.empty()) << "no doubled 0xFF";
    wire += more;
  }
}

TEST(Win32Line, OnlyAnOpenConnectedSocketIsTakenForTheCaller) {
  Connection connection;
  EXPECT_TRUE(IsSocketDescriptor(static_cast<int>(connection.Door)));
  EXPECT_FALSE(IsListeningSocket(static_cast<int>(connection.Door)));
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  EXPECT_TRUE(IsListeningSocket(static_cast<int>(listener)));
  closesocket(listener);
  // An event is a handle, but no socket: nothing is ever written to it.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(IsSocketDescriptor(DescriptorOfHandle(event)));
  CloseHandle(event);
}

TEST(Win32Line, ListenTakesOneCallerAndConnectReachesABbs) {
  StartWinsock();
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  closesocket(probe);
  std::string port = std::to_string(ntohs(address.sin_port));

  std::unique_ptr<Line> door = MakeLine("listen:127.0.0.1:" + port);
  // connect: to the listening door stands in for the caller.
  std::unique_ptr<Line> caller = MakeLine("connect:127.0.0.1:" + port);
  ASSERT_EQ(door->Initialise(0), DriverSignature);
  ASSERT_EQ(caller->Initialise(0), DriverSignature);
  caller->TransmitWhileRoom("x");
  caller->Flush();
  std::string got;
  while (got.empty()) {
    WaitForLine(*door);
    if (door->Status() & StatusDataWaiting) got.push_back(static_cast<char>(door->Receive()));
  }
  EXPECT_EQ(got, "x");
}

TEST(Win32Line, ConnectToAPortWhereNothingListensSaysWhy) {
  EXPECT_THROW((void)MakeLine("connect:127.0.0.1:1"), std::runtime_error);
  EXPECT_THROW((void)MakeLine("connect:nowhere.example:23"), std::runtime_error);
}

TEST(Win32Line, ACallerWhoSendsButDoesNotReadLeavesTheWaitAsleep) {
  // The caller's bytes fill the receive buffer and the door's fill the transmit buffer: the
  // socket's one event stays set for the bytes the line does not take, and must not be waited
  // on for room, or the wait would end at once, again and again.
  Connection connection;
  std::unique_ptr<Line> line = MakeLine(connection.Spec());
  ASSERT_EQ(line->Initialise(0), DriverSignature);
  std::string keys(3 * Win32ReceiveBufferSize, 'k');
  send(connection.Caller, keys.data(), static_cast<int>(keys.size()), 0);
  while (line->WaitDescriptor() >= 0) WaitForLine(*line);
  std::string screen(64 * 1024, 's');
  // Until the caller's window and the socket's buffer are full: a flush sends nothing more.
  for (int full = 0; full < 3;) {
    (void)line->TransmitWhileRoom(screen);
    line->Flush();
    full = line->RoomInOutput() ? 0 : full + 1;
  }

  Services services;
  services.CallerLine = line.get();
  UseServices(services);
  std::unique_ptr<Waiter> waiter = MakeHandleWaiter();
  ULONGLONG start = GetTickCount64();
  waiter->WaitForInput(300);
  EXPECT_GE(GetTickCount64() - start, 250u);
  static Services none;
  UseServices(none);
}

TEST(HandleChannel, PipesCarryBytesAndTheirEndIsTheCallersGoing) {
  HANDLE toDoorRead, toDoorWrite, fromDoorRead, fromDoorWrite;
  ASSERT_TRUE(CreatePipe(&toDoorRead, &toDoorWrite, nullptr, 0));
  ASSERT_TRUE(CreatePipe(&fromDoorRead, &fromDoorWrite, nullptr, 0));
  {
    std::unique_ptr<LineChannel> channel =
        MakeHandleChannel(toDoorRead, fromDoorWrite, false, false, true);
    bool failed = false;
    EXPECT_EQ(channel->Write(reinterpret_cast<const uint8_t*>("out"), 3, failed), 3u);
    char got[3] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(fromDoorRead, got, 3, &read, nullptr));
    EXPECT_EQ(std::string(got, read), "out");

    DWORD wrote = 0;
    WriteFile(toDoorWrite, "in", 2, &wrote, nullptr);
    CloseHandle(toDoorWrite);
    EXPECT_EQ(ReadToEnd(*channel), "in");
  }
  CloseHandle(fromDoorRead);
}

TEST(HandleChannel, AFileGivenAsInputEndsAfterItsLastByte) {
  // A file (standard input redirected from one) ends with a read of nothing, not a failure.
  wchar_t directory[MAX_PATH];
  wchar_t path[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, directory), 0u);
  ASSERT_NE(GetTempFileNameW(directory, L"cdv", 0, path), 0u);
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD wrote = 0;
  WriteFile(file, "keys", 4, &wrote, nullptr);
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  HANDLE outRead, outWrite;
  ASSERT_TRUE(CreatePipe(&outRead, &outWrite, nullptr, 0));
  {
    std::unique_ptr<LineChannel> channel = MakeHandleChannel(file, outWrite, false, false, false);
    EXPECT_EQ(ReadToEnd(*channel), "keys");
  }
  CloseHandle(file);
  CloseHandle(outRead);
  CloseHandle(outWrite);
}

}  // namespace
