// The listening and the connecting line: a telnet caller taken on a port of the door's, and a
// door that connects to its BBS.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "far_end.h"
#include "platform/posix/line_posix.h"
#include "platform/signals.h"

namespace cordavel::platform {
namespace {

using testing::Fd;
using testing::GuardMs;
using testing::ReadExactly;

// Five telnet negotiations of three bytes each, which the listening line sends to the caller ahead
// of the door's first byte.
const std::string Offers = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfe\x22\xff\xfd\x1f";

// A listening socket on a free loopback port, and the port.
std::pair<Fd, int> Listener() {
  Fd fd(socket(AF_INET, SOCK_STREAM, 0));
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0 here, so bind lets the system choose a free one, and getsockname reads
  // back which. A failure gives an empty descriptor and port 0, which is why the tests check the
  // port.
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd.Get(), 1) != 0 ||
      getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return {};
  return {std::move(fd), ntohs(address.sin_port)};
}

// A loopback port that nothing listens on (just now).
int FreePort() {
  // The pair is destroyed as this returns, which closes the listener and frees the port.
  return Listener().second;
}

// A connection to PORT on the loopback interface, or -1.
Fd ConnectTo(int port) {
  Fd fd(socket(AF_INET, SOCK_STREAM, 0));
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return Fd();
  return fd;
}

// Gives back fewer bytes than asked for when the guard time runs out. Each poll is cut off at 50
// ms, so that the deadline is looked at even if nothing arrives.
std::string Take(Line& line, size_t want) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
  while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
    if (line.Status() & StatusDataWaiting) {
      got.push_back(static_cast<char>(line.Receive()));
      continue;
    }
    struct pollfd p = {line.WaitDescriptor(), POLLIN, 0};
    poll(&p, 1, 50);
  }
  return got;
}

// Ends with a flush, since transmitted bytes may wait in the line's buffer until one.
void Send(Line& line, const std::string& bytes) {
  for (char c : bytes) line.Transmit(static_cast<uint8_t>(c));
  line.Flush();
}

bool WriteAll(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

TEST(ListeningLine, TakesOneTelnetCallerAndThenListensNoMore) {
  int port = FreePort();
  auto line = MakeLine("listen:127.0.0.1:" + std::to_string(port));
  // The port is bound before the driver is initialised: a caller may connect at once.
  Fd caller = ConnectTo(port);
  ASSERT_GE(caller.Get(), 0);
  EXPECT_EQ(line->Initialise(0), DriverSignature);
  EXPECT_TRUE(line->Status() & StatusCarrier);
  Send(*line, "\xdb\xff");
  // Two bytes from the door become three on the wire, as 0xFF is doubled for telnet.
  EXPECT_EQ(ReadExactly(caller.Get(), Offers.size() + 3), Offers + "\xdb\xff\xff");
  ASSERT_TRUE(WriteAll(caller.Get(), "\xff\xfd\x01\xff\xfd\x18hi\r\n"));
  EXPECT_EQ(Take(*line, 3), "hi\r");
  line->Flush();
  // The caller asked for options 1 and 0x18. The first was already offered and draws no answer, so
  // the first three bytes back refuse 0x18.
  EXPECT_EQ(ReadExactly(caller.Get(), 3), "\xff\xfc\x18");
  EXPECT_LT(ConnectTo(port).Get(), 0);  // the listener is closed
}

TEST(ListeningLine, APortInUseIsRefusedWithAMessage) {
  // Held for the whole test, so that the port stays taken when MakeLine tries to bind it.
  auto [busy, port] = Listener();
  ASSERT_GT(port, 0);
  std::string spec = "listen:127.0.0.1:" + std::to_string(port);
  try {
    (void)MakeLine(spec);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "--line " + spec + ": Address already in use");
  }
  EXPECT_THROW((void)MakeLine("listen:bbs.example:23"), std::runtime_error);
}

TEST(ListeningLine, AHangupSignalEndsTheWaitForACaller) {
  int port = FreePort();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallSignalHandlers();
    auto line = MakeLine("listen:127.0.0.1:" + std::to_string(port));
    // The signal comes before Initialise, which must then return 0 instead of waiting for a
    // caller, as none will connect. It is raised in a forked child, so that the handlers and the
    // signal stay out of the test run.
    raise(SIGHUP);
    _exit(line->Initialise(0) == 0 && !(line->Status() & StatusCarrier) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ConnectingLine, ConnectsToTheBbsPortAndCarriesCleanBytes) {
  auto [listener, port] = Listener();
  ASSERT_GT(port, 0);
  auto line = MakeLine("connect:localhost:" + std::to_string(port));
  // MakeLine has already connected: the connection sits in the listener's queue until this accept
  // takes it.
  Fd bbs(accept(listener.Get(), nullptr, nullptr));
  ASSERT_GE(bbs.Get(), 0);
  EXPECT_EQ(line->Initialise(0), DriverSignature);
  Send(*line, "\xff\r\n");
  EXPECT_EQ(ReadExactly(bbs.Get(), 3), "\xff\r\n");  // no telnet unless asked for
  ASSERT_TRUE(WriteAll(bbs.Get(), "\xff\r\n"));
  EXPECT_EQ(Take(*line, 2), "\xff\r");
}

TEST(ConnectingLine, APortNobodyListensOnIsRefusedWithAMessage) {
  // FreePort has closed its listener, so the system refuses the connection.
  std::string spec = "connect:127.0.0.1:" + std::to_string(FreePort());
  try {
    (void)MakeLine(spec);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "--line " + spec + ": Connection refused");
  }
}

}  // namespace
}  // namespace cordavel::platform
