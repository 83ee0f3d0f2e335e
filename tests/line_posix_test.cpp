/*
 * Runs the POSIX line over real sockets, pipes and pseudo-terminals, with the test acting as the
 * door at one end and the caller at the other. MakeRig sets up both ends for a Kind; bytes then go
 * in at the far descriptor and come out through Status and Receive, or go through Transmit and
 * Flush and are read at the far end. WriteCalls and LookCalls let tests check how the line spends
 * its system calls, not just which bytes arrive. Waiting loops end at GuardMs, and a hang-up
 * signal is raised in a forked child so that its effect stays there.
 */
#include "platform/posix/line_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "far_end.h"
#include "platform/signals.h"

namespace cordavel::platform {
namespace {

using testing::Fd;
using testing::GuardMs;
using testing::NothingToRead;
using testing::ReadExactly;

enum class Kind { UnixSocket, TcpSocket, PipePair, PseudoTerminal };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::UnixSocket:
      return "unix socket";
    case Kind::TcpSocket:
      return "tcp socket";
    case Kind::PipePair:
      return "pipe pair";
    case Kind::PseudoTerminal:
      return "pseudo-terminal";
  }
  return "?";
}

// A line and the caller's end of it.
struct Rig {
  std::unique_ptr<PosixLine> line;
  Fd farRead;   // where the caller reads the door's bytes
  Fd farWrite;  // where the caller types, when not the same descriptor
  Fd nearIn;    // descriptors handed to the line (it does not close inherited ones)
  Fd nearOut;
  Fd slave;  // the test's own handle on a pseudo-terminal
  std::string devicePath;

  // A pipe pair sets farWrite; sockets and the pseudo-terminal leave it empty and are written
  // through the descriptor they are read from.
  int FarWrite() const { return farWrite.Get() >= 0 ? farWrite.Get() : farRead.Get(); }
  // A pipe pair needs both ends closed for the caller to be wholly gone. The near descriptors and
  // the slave handle stay open, as the door's side.
  void HangUp() {
    farRead.Reset();
    farWrite.Reset();
  }
};

// If a system call fails, the switch is left early with line still null, so a test asserts
// rig.line before it uses the rig.
Rig MakeRig(Kind kind, LineOptions options = {}) {
  Rig rig;
  switch (kind) {
    case Kind::UnixSocket: {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) break;
      rig.farRead.Reset(pair[0]);
      rig.nearIn.Reset(pair[1]);
      rig.line =
          MakePosixLine(ParseLineTarget("fd:" + std::to_string(pair[1])), std::move(options));
      break;
    }
    case Kind::TcpSocket: {
      auto [accepted, client] = testing::TcpPair();
      if (accepted.Get() < 0) break;
      // The number is read before the move below, which takes the descriptor out of accepted.
      std::string target = "fd:" + std::to_string(accepted.Get());
      rig.nearIn = std::move(accepted);
      rig.farRead = std::move(client);
      rig.line = MakePosixLine(ParseLineTarget(target), std::move(options));
      break;
    }
    case Kind::PipePair: {
      int toDoor[2], fromDoor[2];
      if (pipe(toDoor) != 0 || pipe(fromDoor) != 0) break;
      rig.nearIn.Reset(toDoor[0]);
      rig.farWrite.Reset(toDoor[1]);
      rig.farRead.Reset(fromDoor[0]);
      rig.nearOut.Reset(fromDoor[1]);
      // Filled in by hand because the two directions have different numbers here, while the fd:
      // form gives one number for both: fd:7 means 7 in and 7 out.
      LineTarget target;
      target.Kind = LineKind::Descriptors;
      target.In = toDoor[0];
      target.Out = fromDoor[1];
      rig.line = MakePosixLine(target, std::move(options));
      break;
    }
    case Kind::PseudoTerminal: {
      int master = -1, slave = -1;
      char name[256];
      if (openpty(&master, &slave, name, nullptr, nullptr) != 0) break;
      rig.farRead.Reset(master);
      rig.slave.Reset(slave);
      rig.devicePath = name;
      rig.line = MakePosixLine(ParseLineTarget("tty:" + rig.devicePath), std::move(options));
      break;
    }
  }
  return rig;
}

// Take bytes from the line as the door does (status, then receive) until WANT have come or the
// guard runs out; blocks on the line's descriptor between looks.
std::string ReceiveFromLine(Line& line, size_t want) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
  while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
    uint16_t status = line.Status();
    if (status & StatusDataWaiting) {
      got.push_back(static_cast<char>(line.Receive()));
      continue;
    }
    // With no descriptor to wait on nothing more can come, so the loop gives up at once and
    // returns what it has.
    if (line.WaitDescriptor() < 0) break;
    struct pollfd p = {line.WaitDescriptor(), POLLIN, 0};
    poll(&p, 1, 50);
  }
  return got;
}

// Ask for the status until carrier goes (blocking on the descriptor between looks) or the
// guard runs out; the last status.
uint16_t StatusOnceCarrierGoes(Line& line) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
  uint16_t status = line.Status();
  while ((status & StatusCarrier) && std::chrono::steady_clock::now() < deadline) {
    // On a stream the end comes behind the bytes sent before it, so these are taken first; left
    // unread, they would also make every poll return at once.
    while (status & StatusDataWaiting) {
      (void)line.Receive();  // drained unread: only the carrier is looked at
      status = line.Status();
    }
    // Draining may itself have shown the loss, and then there is no descriptor left to poll.
    if (!(status & StatusCarrier)) break;
    struct pollfd p = {line.WaitDescriptor(), POLLIN, 0};
    poll(&p, 1, 50);
    status = line.Status();
  }
  return status;
}

// Does not flush: the tests that count writes choose the flush point themselves.
void Send(Line& line, const std::string& bytes) {
  for (char c : bytes) line.Transmit(static_cast<uint8_t>(c));
}

std::string AllByteValues() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

bool WriteAll(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// The default SIGPIPE action for the length of a test, so that a write the line lets raise it
// ends the test run.
class DefaultPipeSignal {
 public:
  DefaultPipeSignal() { old_ = signal(SIGPIPE, SIG_DFL); }
  ~DefaultPipeSignal() { signal(SIGPIPE, old_); }

 private:
  sighandler_t old_;
};

constexpr Kind AllKinds[] = {Kind::UnixSocket, Kind::TcpSocket, Kind::PipePair,
                             Kind::PseudoTerminal};

TEST(LineTarget, NamesTheKnownKindsAndRefusesOthers) {
  struct Case {
    const char* value;
    LineKind kind;
    int in;
    int out;
    const char* path;
    const char* host = "";
    const char* port = "";
  } good[] = {
      {"", LineKind::Port, -1, -1, ""},
      {"stdio", LineKind::Descriptors, 0, 1, ""},
      {"fd:7", LineKind::Descriptors, 7, 7, ""},
      {"fd:0", LineKind::Descriptors, 0, 0, ""},
      {"tty:/dev/pts/3", LineKind::Device, -1, -1, "/dev/pts/3"},
      {"tty:/dev/ttyS1", LineKind::Device, -1, -1, "/dev/ttyS1"},
      {"listen:2323", LineKind::Listen, -1, -1, "", "127.0.0.1", "2323"},
      {"listen:0.0.0.0:23", LineKind::Listen, -1, -1, "", "0.0.0.0", "23"},
      {"listen:[::1]:2323", LineKind::Listen, -1, -1, "", "::1", "2323"},
      {"connect:127.0.0.1:2000", LineKind::Connect, -1, -1, "", "127.0.0.1", "2000"},
      {"connect:localhost:65535", LineKind::Connect, -1, -1, "", "localhost", "65535"},
  };
  for (const Case& c : good) {
    LineTarget target = ParseLineTarget(c.value);
    EXPECT_EQ(target.Kind, c.kind) << c.value;
    EXPECT_EQ(target.In, c.in) << c.value;
    EXPECT_EQ(target.Out, c.out) << c.value;
    EXPECT_EQ(target.Path, c.path) << c.value;
    EXPECT_EQ(target.Host, c.host) << c.value;
    EXPECT_EQ(target.Port, c.port) << c.value;
  }
  // Near misses: signs, trailing characters, an overflowing number, upper case, and ports just
  // outside the range, where 0 and 65536 fail while 65535 above is good.
  const char* bad[] = {"fd:",           "fd:x",           "fd:-1",          "fd:+3",
                       "fd:3x",         "fd:99999999999", "tty:",           "STDIO",
                       "stdio ",        "serial",         "listen:",        "listen:0",
                       "listen:65536",  "listen:::1:23",  "listen:[::1:23", "connect:2000",
                       "connect::2000", "connect:bbs:",   "connect:bbs:-5"};
  for (const char* value : bad)
    EXPECT_THROW((void)ParseLineTarget(value), std::invalid_argument) << value;
}

// Gives -1 where ParseLineTarget would throw, and for good forms without an fd: number as well. So
// stdio gives -1 though it names descriptors, and fd:-0 fails on its sign.
TEST(PosixLine, LineDescriptorIsTheNumberOfFdFormOnly) {
  struct Case {
    const char* value;
    int want;
  } cases[] = {{"fd:7", 7},   {"fd:0", 0},   {"fd:", -1},           {"fd:-0", -1},
               {"fd:+3", -1}, {"fd:3 ", -1}, {"stdio", -1},         {"tty:/dev/fd:3", -1},
               {"xfd:3", -1}, {"", -1},      {"fd:99999999999", -1}};
  for (const Case& c : cases) EXPECT_EQ(LineDescriptorOf(c.value), c.want) << c.value;
}

TEST(PosixLine, EveryKindCarriesAllByteValuesBothWays) {
  const std::string bytes = AllByteValues();
  for (Kind kind : AllKinds) {
    SCOPED_TRACE(KindName(kind));
    Rig rig = MakeRig(kind);
    ASSERT_TRUE(rig.line);
    EXPECT_EQ(rig.line->Initialise(0), DriverSignature);
    // The whole status word is compared: an idle open line has these three bits and no data
    // waiting.
    EXPECT_EQ(rig.line->Status(), StatusCarrier | StatusRoomInOutput | StatusOutputEmpty);

    Send(*rig.line, bytes);
    rig.line->Flush();
    EXPECT_EQ(ReadExactly(rig.farRead.Get(), bytes.size()), bytes);

    // On the pseudo-terminal this depends on raw mode, since otherwise bytes such as 0x03 or 0x04
    // would be acted on instead of delivered.
    ASSERT_TRUE(WriteAll(rig.FarWrite(), bytes));
    EXPECT_EQ(ReceiveFromLine(*rig.line, bytes.size()), bytes);
    EXPECT_EQ(rig.line->Status() & (StatusDataWaiting | StatusCarrier), StatusCarrier);
  }
}

TEST(PosixLine, LongInputArrivesWholeAndInOrder) {
  Rig rig = MakeRig(Kind::UnixSocket);
  ASSERT_TRUE(rig.line);
  std::string bytes;
  // Three receive buffers and 17 bytes over, so no single filling of the buffer can take it all.
  // The letters repeat every 23 bytes, so a lost byte shifts the pattern for the rest of the text.
  for (size_t i = 0; i < 3 * ReceiveBufferSize + 17; ++i)
    bytes.push_back(static_cast<char>('A' + i % 23));
  ASSERT_TRUE(WriteAll(rig.FarWrite(), bytes));
  EXPECT_EQ(ReceiveFromLine(*rig.line, bytes.size()), bytes);
}

TEST(PosixLine, EveryKindLosesCarrierWhenTheCallerHangsUp) {
  for (Kind kind : AllKinds) {
    SCOPED_TRACE(KindName(kind));
    Rig rig = MakeRig(kind);
    ASSERT_TRUE(rig.line);
    ASSERT_EQ(rig.line->Initialise(0), DriverSignature);
    ASSERT_TRUE(rig.line->Status() & StatusCarrier);
    rig.HangUp();
    uint16_t status = StatusOnceCarrierGoes(*rig.line);
    EXPECT_FALSE(status & StatusCarrier);
    // A byte wait on the output must never hang on a line that is gone.
    EXPECT_TRUE(status & StatusOutputEmpty);
    EXPECT_EQ(rig.line->WaitDescriptor(), -1);
  }
}

TEST(PosixLine, BytesSentBeforeTheHangUpAreStillReceived) {
  for (Kind kind : {Kind::UnixSocket, Kind::TcpSocket, Kind::PipePair}) {
    SCOPED_TRACE(KindName(kind));
    Rig rig = MakeRig(kind);
    ASSERT_TRUE(rig.line);
    ASSERT_TRUE(WriteAll(rig.FarWrite(), "bye"));
    rig.HangUp();
    // The three bytes come first and carrier goes after them, even though the caller had left
    // before the first look.
    EXPECT_EQ(ReceiveFromLine(*rig.line, 3), "bye");
    EXPECT_FALSE(StatusOnceCarrierGoes(*rig.line) & StatusCarrier);
  }
}

TEST(PosixLine, PipeLineLosesCarrierWhenItsReaderGoes) {
  // The caller's side still holds the door's input open but no longer reads the output.
  Rig rig = MakeRig(Kind::PipePair);
  ASSERT_TRUE(rig.line);
  ASSERT_TRUE(rig.line->Status() & StatusCarrier);
  // Closing the reader shows as an error on the door's write end, so Status can tell without a
  // write, as the zero count below confirms.
  rig.farRead.Reset();
  EXPECT_FALSE(rig.line->Status() & StatusCarrier);
  EXPECT_EQ(rig.line->WriteCalls(), 0);
}

TEST(PosixLine, WritingToAHungUpCallerIsCarrierLossNotACrash) {
  DefaultPipeSignal pipeSignalKills;
  // TCP is not in this list: after the peer has closed, a first write to a TCP socket can still
  // succeed, and the failure follows later.
  for (Kind kind : {Kind::UnixSocket, Kind::PipePair, Kind::PseudoTerminal}) {
    SCOPED_TRACE(KindName(kind));
    Rig rig = MakeRig(kind);
    ASSERT_TRUE(rig.line);
    // A byte still unread on the line: only the failed write can tell that the caller is gone.
    if (kind != Kind::PseudoTerminal) {
      ASSERT_TRUE(WriteAll(rig.FarWrite(), "x"));
    }
    rig.HangUp();
    Send(*rig.line, "Hello\r\n");
    rig.line->Flush();
    EXPECT_GE(rig.line->WriteCalls(), 1);
    EXPECT_FALSE(rig.line->Status() & StatusCarrier);
  }
}

TEST(PosixLine, CarrierLossStaysLatchedAndNothingMoreIsSent) {
  Rig rig = MakeRig(Kind::UnixSocket);
  ASSERT_TRUE(rig.line);
  int lineFd = rig.nearIn.Get();
  rig.HangUp();
  ASSERT_FALSE(StatusOnceCarrierGoes(*rig.line) & StatusCarrier);
  long writes = rig.line->WriteCalls();

  // A live connection now sits on the very descriptor the line uses, with a byte waiting.
  int fresh[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fresh), 0);
  Fd freshFar(fresh[0]);
  // dup2 puts the new connection under the same number the line holds. If the line looked at its
  // descriptor again it would find carrier and the waiting k.
  ASSERT_EQ(dup2(fresh[1], lineFd), lineFd);
  close(fresh[1]);
  ASSERT_TRUE(WriteAll(freshFar.Get(), "k"));

  for (int look = 0; look < 3; ++look) {
    EXPECT_EQ(rig.line->Status() & (StatusCarrier | StatusDataWaiting), 0);
    EXPECT_EQ(rig.line->WaitDescriptor(), -1);
  }
  // Ten bytes over a full buffer, so both ways out are tried: the write a full buffer brings and
  // the one at the flush.
  Send(*rig.line, std::string(TransmitBufferSize + 10, 'z'));
  rig.line->Flush();
  EXPECT_EQ(rig.line->WriteCalls(), writes);
  EXPECT_TRUE(NothingToRead(freshFar.Get()));
}

TEST(PosixLine, OutputGoesOutInOneWritePerFlushPointOrFullBuffer) {
  // Each write on a packet socket arrives as one packet, so the packets count the writes.
  struct Case {
    size_t bytes;
  } cases[] = {
      {1}, {2000}, {TransmitBufferSize - 1}, {TransmitBufferSize}, {2 * TransmitBufferSize + 3616}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    Fd far(pair[0]), near(pair[1]);
    auto line = MakePosixLine(ParseLineTarget("fd:" + std::to_string(pair[1])), LineOptions{});
    std::string screen;
    for (size_t i = 0; i < c.bytes; ++i) screen.push_back(static_cast<char>(' ' + i % 90));
    std::vector<size_t> packets;
    std::string got;
    auto takePackets = [&] {
      // Twice the buffer size, so that a packet longer than one buffer would show its greater
      // length instead of being cut to fit.
      char packet[TransmitBufferSize * 2];
      ssize_t n;
      while ((n = recv(far.Get(), packet, sizeof packet, MSG_DONTWAIT)) > 0) {
        packets.push_back(static_cast<size_t>(n));
        got.append(packet, static_cast<size_t>(n));
      }
    };
    // As the door sends: the status before every byte, then the byte.
    for (char b : screen) {
      // Output counts as empty while bytes still sit in the buffer; otherwise a door that waits
      // for this bit before each byte could not gather them.
      ASSERT_TRUE(line->Status() & StatusOutputEmpty);
      line->Transmit(static_cast<uint8_t>(b));
      takePackets();
    }
    size_t fullBuffers = c.bytes / TransmitBufferSize;
    // Before the flush just the full buffers have gone. With exactly one buffer of bytes that is
    // one packet, and the flush adds none; with one byte less no packet has gone yet, and the
    // flush sends them all.
    EXPECT_EQ(packets, std::vector<size_t>(fullBuffers, TransmitBufferSize));
    line->Flush();
    takePackets();
    size_t rest = c.bytes % TransmitBufferSize;
    EXPECT_EQ(packets.size(), fullBuffers + (rest ? 1 : 0));
    if (rest) {
      EXPECT_EQ(packets.back(), rest);
    }
    EXPECT_EQ(static_cast<size_t>(line->WriteCalls()), packets.size());
    EXPECT_EQ(got, screen);
  }
}

TEST(PosixLine, OutputThatOverflowsTheBufferGoesOutWithItInOneWrite) {
  // On a packet socket each write is one packet: what the buffer holds and a long screen after
  // it go out together; what a caller who stops reading does not take waits in the buffer, as
  // far as there is room, in order.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  Fd far(pair[0]), near(pair[1]);
  auto line = MakePosixLine(ParseLineTarget("fd:" + std::to_string(pair[1])), LineOptions{});
  std::string head(1000, 'h');
  std::string screen;
  for (size_t i = 0; i < TransmitBufferSize + 5000; ++i) screen.push_back(char('a' + i % 26));
  // The 1000 bytes fit, so they are gathered and no write is made.
  EXPECT_EQ(line->TransmitWhileRoom(head), head.size());
  EXPECT_EQ(line->WriteCalls(), 0);
  // Together that is 6000 bytes more than the buffer holds, yet a single write carries both, with
  // the gathered bytes in front.
  EXPECT_EQ(line->TransmitWhileRoom(screen), screen.size());
  EXPECT_EQ(line->WriteCalls(), 1);
  std::string packet(3 * TransmitBufferSize, '\0');
  ssize_t got = recv(far.Get(), packet.data(), packet.size(), MSG_DONTWAIT);
  ASSERT_EQ(got, static_cast<ssize_t>(head.size() + screen.size()));
  EXPECT_EQ(packet.substr(0, static_cast<size_t>(got)), head + screen);
  // Until the next flush point the door is still sending: the status looks at nothing, as while
  // bytes wait in the buffer. At the flush point a hang-up shows.
  long looks = line->LookCalls();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(line->Status() & StatusCarrier);
  EXPECT_EQ(line->LookCalls(), looks);
  far.Reset();
  line->Flush();
  EXPECT_FALSE(line->Status() & StatusCarrier);

  // A stream socket whose reader has stopped: the count taken is what reaches the reader.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  Fd reader(pair[0]), writer(pair[1]);
  int small = 4096;
  // A small send buffer makes the socket fill up long before the big text is through.
  ASSERT_EQ(setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  auto stalled = MakePosixLine(ParseLineTarget("fd:" + std::to_string(pair[1])), LineOptions{});
  std::string big;
  for (size_t i = 0; i < 16 * TransmitBufferSize; ++i) big.push_back(char('A' + i % 23));
  ASSERT_EQ(stalled->TransmitWhileRoom(head), head.size());
  size_t taken = stalled->TransmitWhileRoom(big);
  EXPECT_LT(taken, big.size());
  // With 1000 bytes already gathered, at least the remaining room in the buffer must have been
  // used.
  EXPECT_GE(taken, TransmitBufferSize - head.size());
  std::string arrived;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
  while (arrived.size() < head.size() + taken && std::chrono::steady_clock::now() < deadline) {
    // Each read makes room in the socket and each flush refills it from the buffer, so both have
    // to stay in the loop.
    stalled->Flush();
    char chunk[65536];
    ssize_t n = recv(reader.Get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) arrived.append(chunk, static_cast<size_t>(n));
  }
  EXPECT_EQ(arrived, head + big.substr(0, taken));
}

TEST(PosixLine, FlushWithNothingBufferedMakesNoWrite) {
  Rig rig = MakeRig(Kind::UnixSocket);
  ASSERT_TRUE(rig.line);
  for (int i = 0; i < 5; ++i) rig.line->Flush();
  rig.line->Status();
  EXPECT_EQ(rig.line->WriteCalls(), 0);
}

TEST(PosixLine, TerminalIsRawWhileTheLineIsOpenAndRestoredAfter) {
  // As a device opened by path, and as an inherited descriptor that happens to be a terminal.
  for (bool byPath : {true, false}) {
    SCOPED_TRACE(byPath ? "tty:PATH" : "fd:N");
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    Fd far(master), device(slave);
    struct termios before {};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    // Echo has to be on at first, or finding it off later would prove nothing.
    ASSERT_TRUE(before.c_lflag & ECHO);
    std::string target = byPath ? std::string("tty:") + name : "fd:" + std::to_string(slave);
    auto line = MakePosixLine(ParseLineTarget(target), LineOptions{});
    ASSERT_EQ(line->Initialise(0), DriverSignature);

    struct termios during {};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_FALSE(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(during.c_iflag & (ICRNL | INLCR | IXON | ISTRIP));
    EXPECT_FALSE(during.c_oflag & OPOST);

    // Typed bytes are not echoed: the marker the door sends afterwards is all the caller sees.
    ASSERT_TRUE(WriteAll(master, "typed\r"));
    // The carriage return arrives unchanged; with ICRNL set it would come in as a line feed.
    EXPECT_EQ(ReceiveFromLine(*line, 6), "typed\r");
    Send(*line, "#");
    line->Flush();
    EXPECT_EQ(ReadExactly(master, 1), "#");

    // Destroying the line puts the old modes back. The test's own slave handle is still open, so
    // the modes can be read afterwards.
    line.reset();
    struct termios after {};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
  }
}

TEST(PosixLine, TcpLineSendsWithoutDelay) {
  Rig rig = MakeRig(Kind::TcpSocket);
  ASSERT_TRUE(rig.line);
  int on = 0;
  socklen_t size = sizeof on;
  ASSERT_EQ(getsockopt(rig.nearIn.Get(), IPPROTO_TCP, TCP_NODELAY, &on, &size), 0);
  EXPECT_NE(on, 0);
}

TEST(PosixLine, PortWithoutItsDeviceAnswersNoDriverAndBehavesClosed) {
  char dirTemplate[] = "/tmp/cordavel-line-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  std::string dir = dirTemplate;
  LineOptions options;
  // The directory is new and empty, so the names ttyS0 and up in it cannot be opened. Port numbers
  // count from 0: 0 is COM1, 3 is COM4 and 4 lies past the last.
  for (size_t port = 0; port < options.Ports.size(); ++port)
    options.Ports[port] = dir + "/ttyS" + std::to_string(port);
  struct Case {
    const char* what;
    LineTarget target;
    uint8_t port;
  } cases[] = {
      {"COM1 missing", LineTarget{}, 0},
      {"COM4 missing", LineTarget{}, 3},
      {"port beyond COM4", LineTarget{}, 4},
      {"tty:PATH missing", LineTarget{LineKind::Device, -1, -1, dir + "/nothing", "", ""}, 0},
      {"fd:N not open", ParseLineTarget("fd:987"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for each case, because the options are moved into the line; of the shared ones
    // just the port names are copied.
    LineOptions these;
    these.Ports = options.Ports;
    auto line = MakePosixLine(c.target, std::move(these));
    EXPECT_EQ(line->Initialise(c.port), 0);
    // No carrier, but room and empty are still reported, so a door that waits for output does not
    // get stuck on a missing port.
    EXPECT_EQ(line->Status(), StatusRoomInOutput | StatusOutputEmpty);
    Send(*line, "lost");
    line->Flush();
    EXPECT_EQ(line->WriteCalls(), 0);
    EXPECT_EQ(line->Receive(), 0);
    EXPECT_EQ(line->WaitDescriptor(), -1);
  }
  rmdir(dir.c_str());
}

TEST(PosixLine, PortOpensItsDeviceInRawModeOnInitialise) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  Fd far(master), device(slave);
  LineOptions options;
  // Index 2 is COM3. The device is not opened until Initialise names the port, hence no carrier
  // before it.
  options.Ports[2] = name;
  auto line = MakePosixLine(ParseLineTarget(""), std::move(options));
  EXPECT_FALSE(line->Status() & StatusCarrier);
  EXPECT_EQ(line->WaitDescriptor(), -1);

  ASSERT_EQ(line->Initialise(2), DriverSignature);
  EXPECT_TRUE(line->Status() & StatusCarrier);
  struct termios modes {};
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  EXPECT_FALSE(modes.c_lflag & ECHO);
  Send(*line, "COM3\n");
  line->Flush();
  EXPECT_EQ(ReadExactly(master, 5), "COM3\n");
  ASSERT_TRUE(WriteAll(master, "\r"));
  EXPECT_EQ(ReceiveFromLine(*line, 1), "\r");
}

TEST(PosixLine, SerialPacingSendsEachByteBeforeReportingOutputEmpty) {
  struct Case {
    bool paced;
    long writesAfterStatus;
  } cases[] = {{true, 1}, {false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paced ? "paced" : "gathering");
    LineOptions options;
    options.PaceOutput = c.paced;
    Rig rig = MakeRig(Kind::PseudoTerminal, std::move(options));
    ASSERT_TRUE(rig.line);
    EXPECT_EQ(rig.line->Paced(), c.paced);
    rig.line->Transmit('A');
    // A paced line must have written the byte by the time it reports output empty; a gathering one
    // reports the same with the byte still in its buffer.
    EXPECT_TRUE(rig.line->Status() & StatusOutputEmpty);
    EXPECT_EQ(rig.line->WriteCalls(), c.writesAfterStatus);
    if (c.paced) {
      EXPECT_EQ(ReadExactly(rig.farRead.Get(), 1), "A");
    }
  }
}

TEST(PosixLine, SocketsAndTerminalsWithoutModemLinesAreNotPaced) {
  for (Kind kind : AllKinds) {
    SCOPED_TRACE(KindName(kind));
    Rig rig = MakeRig(kind);
    ASSERT_TRUE(rig.line);
    EXPECT_FALSE(rig.line->Paced());
  }
}

// A filter that drops NUL bytes from the caller (answering each with "N") and doubles 0xFF
// on the way out, as a telnet layer would.
class NulDroppingFilter : public LineFilter {
 public:
  void FromWire(const uint8_t* data, size_t size, std::vector<uint8_t>& toDoor,
                std::vector<uint8_t>& reply) override {
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == 0) {
        reply.push_back('N');
      } else {
        toDoor.push_back(data[i]);
      }
    }
  }
  void ToWire(uint8_t byte, std::vector<uint8_t>& wire) override {
    wire.push_back(byte);
    if (byte == 0xFF) wire.push_back(byte);
  }
};

TEST(PosixLine, FilterSeesEveryByteBothWays) {
  LineOptions options;
  options.Filter = std::make_unique<NulDroppingFilter>();
  Rig rig = MakeRig(Kind::UnixSocket, std::move(options));
  ASSERT_TRUE(rig.line);
  // The length is given because the text has NULs in it, and the first would otherwise end it
  // after the a.
  ASSERT_TRUE(WriteAll(rig.FarWrite(), std::string("a\0b\0c", 5)));
  EXPECT_EQ(ReceiveFromLine(*rig.line, 3), "abc");
  Send(*rig.line, "\xff!");
  rig.line->Flush();
  // The two answers to the NULs come out ahead of the door's bytes, then 0xFF doubled and the
  // exclamation mark: five bytes, though the door sent two.
  EXPECT_EQ(ReadExactly(rig.farRead.Get(), 5), "NN\xff\xff!");
}

TEST(PosixLine, ReceivedBytesAreTakenWithOneLookPerChunk) {
  // A caller's flood: the door asks the status several times for every byte it takes, and each
  // look at the descriptor is a system call.
  Rig rig = MakeRig(Kind::TcpSocket);
  ASSERT_TRUE(rig.line);
  const std::string flood(3000, 'x');
  ASSERT_TRUE(WriteAll(rig.FarWrite(), flood));
  ASSERT_EQ(ReceiveFromLine(*rig.line, 1), "x");
  // Counted from here, because the first byte could not be had without looking at the descriptor.
  long looks = rig.line->LookCalls();
  std::string got;
  // Asks the status twice for each byte, so about 6000 times for the 2999 left, and all of that
  // may cost two looks at most.
  while ((rig.line->Status() & StatusDataWaiting) && rig.line->Status() & StatusCarrier) {
    got.push_back(static_cast<char>(rig.line->Receive()));
  }
  EXPECT_EQ(got.size() + 1, flood.size());
  EXPECT_LE(rig.line->LookCalls() - looks, 2) << "the rest of the chunk came from the buffer";
}

TEST(PosixLine, HangupSignalEndsCarrierWhileReceivedBytesWait) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  Fd far(pair[0]), near(pair[1]);
  ASSERT_TRUE(WriteAll(far.Get(), "abc"));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallSignalHandlers();
    auto line = MakePosixLine(ParseLineTarget("fd:" + std::to_string(pair[1])), LineOptions{});
    int fault = 0;
    // The bytes b and c are still waiting when the signal comes. Each failed check sets its own
    // bit, so an exit status of 3 means both went wrong.
    if (ReceiveFromLine(*line, 1) != "a") fault |= 1;
    raise(SIGHUP);
    if (line->Status() & StatusCarrier) fault |= 2;
    _exit(fault);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PosixLine, HangupSignalCountsAsCarrierLoss) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  Fd far(pair[0]), near(pair[1]);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallSignalHandlers();
    auto line = MakePosixLine(ParseLineTarget("fd:" + std::to_string(pair[1])), LineOptions{});
    int fault = 0;
    if (!(line->Status() & StatusCarrier)) fault |= 1;
    raise(SIGHUP);
    if (line->Status() & StatusCarrier) fault |= 2;
    Send(*line, "after");
    line->Flush();
    // Bit 4 reports a write made after the signal, when the line counts as gone and drops what it
    // is given.
    if (line->WriteCalls() != 0) fault |= 4;
    _exit(fault);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent still holds near, so the child's exit does not show here as an end of file.
  EXPECT_TRUE(NothingToRead(far.Get()));
}

// What is sent here is dropped, yet room and empty are reported, so code that waits on output runs
// on as it would with a caller.
TEST(NoLine, IsNeverOpenAndNeverHoldsUpOutput) {
  auto line = MakeNoLine();
  EXPECT_EQ(line->Initialise(0), 0);
  line->Transmit('x');
  line->Flush();
  EXPECT_EQ(line->Status(), StatusRoomInOutput | StatusOutputEmpty);
  EXPECT_EQ(line->Receive(), 0);
  EXPECT_EQ(line->WaitDescriptor(), -1);
}

}  // namespace
}  // namespace cordavel::platform
