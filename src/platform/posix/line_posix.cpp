#include "platform/posix/line_posix.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/posix/signals_posix.h"

namespace cordavel::platform {

namespace {

// How long the line's last flush, as it is closed, waits for a caller who takes bytes.
constexpr int LastFlushMs = 50;
// How long connect: waits for the BBS to take the connection (a full backlog, an address that
// never answers) before the door gives up.
constexpr long ConnectTimeoutMs = 10000;
// The longest stretch of a kernel queue drain that is waited out by sleeping rather than in the
// kernel's own drain (which does not notice a dropped carrier).
constexpr long DrainInKernelMs = 250;
// How long a terminal line, as it is let go, waits at most for its output to reach the caller.
constexpr long LastDrainMs = 500;
// How often a serial device's output queue is looked at meanwhile.
constexpr long DrainLookMs = 10;

// The bits per second of a terminal speed constant.
long BitsPerSecond(speed_t speed) {
  struct Speed {
    speed_t Code;
    long Bits;
  };
  static constexpr Speed speeds[] = {
      {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
      {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
      {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
      {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
  };
  for (const Speed& s : speeds)
    if (s.Code == speed) return s.Bits;
  return 9600;
}

// Sleep MS milliseconds (a signal ends the sleep early).
void SleepMs(long ms) {
  struct timespec span {};
  span.tv_sec = ms / 1000;
  span.tv_nsec = (ms % 1000) * 1000000L;
  nanosleep(&span, nullptr);
}

bool IsSocket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0;
}

bool IsTcpSocket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return false;
  struct sockaddr_storage address {};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &length) != 0) return false;
  return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

bool IsPipe(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

// Whether A and B are the same terminal device.
bool SameTerminal(int a, int b) {
  struct stat first {
  }, second{};
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

// Keeps a broken pipe's SIGPIPE away from the process while the line writes to a pipe: the
// failed write is carrier loss, whatever the process's own handling of the signal is.
class PipeSignalGuard {
 public:
  explicit PipeSignalGuard(bool active) : active_(active) {
    if (!active_) return;
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet_, &old_);
  }
  ~PipeSignalGuard() {
    if (!active_) return;
    if (broken_) {
      sigset_t pending;
      sigemptyset(&pending);
      if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
        struct timespec none {};
        sigtimedwait(&pipeSet_, nullptr, &none);
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void Broken() { broken_ = true; }

 private:
  bool active_;
  bool broken_ = false;
  sigset_t pipeSet_{};
  sigset_t old_{};
};

// The socket address of the numeric address HOST ("localhost" is 127.0.0.1) and PORT; false
// when HOST is no address. Names are not looked up: the door is linked statically, where the
// name service cannot be loaded safely, and a BBS's door port is on the machine itself.
bool SocketAddress(const LineTarget& target, struct sockaddr_storage& address, socklen_t& length) {
  std::string host = target.Host == "localhost" ? "127.0.0.1" : target.Host;
  auto port = static_cast<uint16_t>(std::stoi(target.Port));
  address = {};
  auto* v4 = reinterpret_cast<struct sockaddr_in*>(&address);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
    return true;
  }
  auto* v6 = reinterpret_cast<struct sockaddr_in6*>(&address);
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
    return true;
  }
  return false;
}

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

// The milliseconds of the monotonic clock since START (time_t may be wider than long).
long MillisecondsSince(const struct timespec& start) {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>((now.tv_sec - start.tv_sec) * 1000LL +
                           (now.tv_nsec - start.tv_nsec) / 1000000L);
}

}  // namespace

PortDevices DefaultPortDevices() {
  return {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
}

PosixLine::PosixLine(const LineTarget& target, LineOptions options)
    : target_(target), options_(std::move(options)) {
  // Its pages are made the door's after the first write (see WriteOut).
  tx_.reset(new uint8_t[TransmitBufferSize]);
  rx_.reserve(ReceiveBufferSize);
  if (target_.Kind == LineKind::Descriptors) {
    if (fcntl(target_.In, F_GETFL) != -1 && fcntl(target_.Out, F_GETFL) != -1)
      Adopt(target_.In, target_.Out, false);
  } else if (target_.Kind == LineKind::Device) {
    OpenDevice(target_.Path);
  } else if (target_.Kind == LineKind::Listen) {
    StartListening();
  } else if (target_.Kind == LineKind::Connect) {
    ConnectToBbs();
  }
}

PosixLine::~PosixLine() {
  LastFlush();
  Close();
  if (listener_ >= 0) close(listener_);
}

// The last bytes (the goodbye) wait a moment for a caller who is still reading; one who does not
// read holds up the end of the call no longer than that.
void PosixLine::LastFlush() {
  for (int waits = 0; open_ && !carrierLost_ && txSize_ != 0 && waits < 20; ++waits) {
    Flush();
    if (txSize_ == 0) break;
    struct pollfd fd = {out_, POLLOUT, 0};
    if (poll(&fd, 1, LastFlushMs) <= 0 || (fd.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
  }
}

void PosixLine::DrainOutput() {
  LastFlush();
  WaitForDrain();
}

// Bind the listening port, so that a caller may connect from now on; the connection is taken
// when the driver is initialised.
void PosixLine::StartListening() {
  struct sockaddr_storage address {};
  socklen_t length = 0;
  if (!SocketAddress(target_, address, length))
    throw std::runtime_error(LineName(target_, "listen:") + ": not a numeric address");
  int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(LineName(target_, "listen:") + ": " + std::strerror(errno));
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), length) != 0 || listen(fd, 1) != 0) {
    int error = errno;
    close(fd);
    throw std::runtime_error(LineName(target_, "listen:") + ": " + std::strerror(error));
  }
  listener_ = fd;
}

// Wait for the caller to connect, then serve that connection alone: the listener is closed.
// A hang-up signal ends the wait with the line still closed.
void PosixLine::AcceptCaller() {
  while (listener_ >= 0) {
    // The wait sleeps until a caller or a signal comes, never on a timer.
    int ready = 0;
    int error = 0;
    {
      HangupSignalsHeld held;
      if (HangupRequested()) return;
      struct pollfd fd = {listener_, POLLIN, 0};
      ready = ppoll(&fd, 1, nullptr, held.WaitingMask());
      error = errno;
    }
    if (ready < 0 && error != EINTR) return;
    if (ready <= 0) continue;
    int caller = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      return;
    }
    close(listener_);
    listener_ = -1;
    Adopt(caller, caller, true);
  }
}

// Wait for the connection under way on the non-blocking socket FD, at most ConnectTimeoutMs, in
// ppoll with the hang-up signals let in: 0 once it is made, else why not (ETIMEDOUT when nothing
// answered in time, EINTR for a hang-up signal).
int WaitForConnection(int fd) {
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    long spent = MillisecondsSince(start);
    if (spent >= ConnectTimeoutMs) return ETIMEDOUT;
    long left = ConnectTimeoutMs - spent;
    struct timespec timeout = {left / 1000, (left % 1000) * 1000000L};
    int ready = 0;
    int error = 0;
    {
      HangupSignalsHeld held;
      if (HangupRequested()) return EINTR;
      struct pollfd connecting = {fd, POLLOUT, 0};
      ready = ppoll(&connecting, 1, &timeout, held.WaitingMask());
      error = errno;
    }
    if (ready < 0 && error != EINTR) return error;
    if (ready <= 0) continue;
    int failure = 0;
    socklen_t size = sizeof failure;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) return errno;
    return failure;
  }
}

// Connect to the port the BBS listens on for its door, giving up after ConnectTimeoutMs; a
// failure is std::runtime_error.
void PosixLine::ConnectToBbs() {
  struct sockaddr_storage address {};
  socklen_t length = 0;
  if (!SocketAddress(target_, address, length))
    throw std::runtime_error(LineName(target_, "connect:") + ": not a numeric address");
  int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0 && connect(fd, reinterpret_cast<struct sockaddr*>(&address), length) != 0) {
    error = errno;
    if (error == EINPROGRESS || error == EINTR) error = WaitForConnection(fd);
  }
  if (error != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error(
        LineName(target_, "connect:") + ": " +
        (error == ETIMEDOUT ? "no answer within " + std::to_string(ConnectTimeoutMs / 1000) + " s"
         : error == EINTR   ? std::string("a hang-up signal came while connecting")
                            : std::string(std::strerror(error))));
  }
  Adopt(fd, fd, true);
}

// Open a serial device or pseudo-terminal by path; a device that cannot be opened leaves the
// line closed.
void PosixLine::OpenDevice(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  Adopt(fd, fd, true);
}

// Take the descriptors as the line: find out what they are and put terminals in raw mode.
void PosixLine::Adopt(int in, int out, bool owned) {
  in_ = in;
  out_ = out;
  owned_ = owned;
  open_ = true;
  carrierLost_ = false;
  plain_ = !options_.Filter || options_.Filter->PassesOutput();
  rx_.clear();
  rxStart_ = 0;
  txSize_ = 0;
  inSocket_ = IsSocket(in_);
  outSocket_ = IsSocket(out_);
  outPipe_ = !outSocket_ && IsPipe(out_);
  if (outSocket_ && IsTcpSocket(out_)) {
    int on = 1;
    setsockopt(out_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  roomInOutput_ = true;
  SetNonBlocking();
  int modemBits = 0;
  modemLines_ = ioctl(in_, TIOCMGET, &modemBits) == 0;
  paced_ = modemLines_ || options_.PaceOutput;
  pacedByLineSpeed_ = paced_;
  MakeRaw(in_);
  if (out_ != in_ && !SameTerminal(in_, out_)) MakeRaw(out_);
  if (paced_) {
    struct termios modes {};
    if (tcgetattr(out_, &modes) == 0) bitsPerSecond_ = BitsPerSecond(cfgetospeed(&modes));
  }
  if (options_.Filter) {
    std::vector<uint8_t> first;
    options_.Filter->Opened(first);
    Queue(first.data(), first.size());
  }
}

// Writes to the line never wait: a socket is sent to with MSG_DONTWAIT, any other descriptor is
// made non-blocking while the line has it (its flags are put back on closing).
void PosixLine::SetNonBlocking() {
  outFlagsSaved_ = -1;
  if (outSocket_) return;
  int flags = fcntl(out_, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) return;
  if (fcntl(out_, F_SETFL, flags | O_NONBLOCK) == 0) outFlagsSaved_ = flags;
}

// Put the terminal on FD in raw mode: every byte passes at once, unechoed and untranslated.
// A serial device ignores its modem lines for reading; the line watches carrier itself.
void PosixLine::MakeRaw(int fd) {
  struct termios saved {};
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) return;
  struct termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cflag |= CLOCAL | CREAD;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return;
  raw_.push_back({fd, saved});
  RegisterTerminalRestore(fd, saved);
}

// Put terminals back as they were and close what the line opened.
void PosixLine::Close() {
  for (const RawTerminal& terminal : raw_) {
    tcsetattr(terminal.Fd, TCSANOW, &terminal.Saved);
    UnregisterTerminalRestore(terminal.Fd);
  }
  raw_.clear();
  if (outFlagsSaved_ >= 0 && out_ >= 0) fcntl(out_, F_SETFL, outFlagsSaved_);
  outFlagsSaved_ = -1;
  if (owned_) {
    close(in_);
    if (out_ != in_) close(out_);
  }
  in_ = out_ = -1;
  owned_ = false;
  open_ = false;
  plain_ = false;
  openPort_ = -1;
  txSize_ = 0;
}

uint16_t PosixLine::Initialise(uint8_t port) {
  if (target_.Kind == LineKind::Port) {
    if (port >= options_.Ports.size()) return 0;
    if (!open_ || openPort_ != port) {
      Close();
      OpenDevice(options_.Ports[port]);
      if (open_) openPort_ = port;
    }
  } else if (target_.Kind == LineKind::Device && !open_) {
    OpenDevice(target_.Path);
  } else if (target_.Kind == LineKind::Listen && !open_) {
    AcceptCaller();
  }
  return open_ ? DriverSignature : 0;
}

size_t PosixLine::TransmitWhileRoom(std::string_view bytes) {
  if (!plain_) return Line::TransmitWhileRoom(bytes);
  // A closed line, or one whose carrier is gone, takes every byte and drops it, as Transmit does.
  if (!open_ || carrierLost_) return bytes.size();
  return Queue(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void PosixLine::Transmit(uint8_t byte) {
  if (plain_) {
    if (txSize_ == TransmitBufferSize) Flush();
    if (txSize_ == TransmitBufferSize) return;  // no room: the byte is dropped
    tx_[txSize_++] = byte;
    if (txSize_ == TransmitBufferSize) Flush();
    return;
  }
  if (!open_ || carrierLost_ || !options_.Filter) return;
  filtered_.clear();
  options_.Filter->ToWire(byte, filtered_);
  Queue(filtered_.data(), filtered_.size());
}

// Put bytes into the transmit buffer, writing it out whenever it fills; the count taken. What
// finds no room (the caller takes nothing) or no line is not taken.
size_t PosixLine::Queue(const uint8_t* data, size_t size) {
  size_t taken = 0;
  if (!paced_ && open_ && !carrierLost_ && txSize_ + size > TransmitBufferSize) {
    // What overflows the buffer goes out in the same call as what the buffer holds; what the
    // descriptor does not take now waits in the buffer, as far as there is room. (A line paced
    // by its speed fills the buffer and writes it out instead.)
    taken = WriteOut(data, size);
    sentWhole_ = true;
    if (carrierLost_) return taken;
    taken += Buffer(data + taken, size - taken);
    roomInOutput_ = txSize_ < TransmitBufferSize;
    return taken;
  }
  while (taken < size && open_ && !carrierLost_) {
    if (txSize_ == TransmitBufferSize) Flush();
    if (txSize_ == TransmitBufferSize) break;
    taken += Buffer(data + taken, size - taken);
    if (txSize_ == TransmitBufferSize) Flush();
  }
  return taken;
}

// Copy as much of the SIZE bytes at DATA into the transmit buffer as it has room for; the count
// copied.
size_t PosixLine::Buffer(const uint8_t* data, size_t size) {
  size_t part = std::min(size, TransmitBufferSize - txSize_);
  std::memcpy(tx_.get() + txSize_, data, part);
  txSize_ += part;
  return part;
}

uint8_t PosixLine::Receive() {
  if (rxStart_ == rx_.size()) Look();
  if (rxStart_ == rx_.size()) return 0;
  uint8_t byte = rx_[rxStart_++];
  if (rxStart_ == rx_.size()) {
    rx_.clear();
    rxStart_ = 0;
  }
  return byte;
}

// The status word. While bytes wait in the transmit buffer, or received bytes in the receive
// buffer, the line is not looked at again: the door asks for the status before every byte it
// sends and several times for every byte it takes, and one system call per byte would cost more
// than the bytes. The next flush point, or the end of the received bytes, and the look resumes.
// A long output that went out whole, emptying the buffer, counts as bytes waiting until the next
// flush point: the door is still sending, and a hang-up shows at its next write or flush point.
// (Bytes wait only while carrier is present: losing it empties the transmit buffer, and a
// hang-up gives the bytes received before it first.)
uint16_t PosixLine::Status() {
  uint16_t status = StatusOutputEmpty;
  if ((txSize_ != 0 || sentWhole_ || rxStart_ < rx_.size()) && !paced_ && !carrierLost_) {
    if (HangupRequested()) {
      LoseCarrier();
    } else {
      status |= StatusCarrier;
    }
  } else {
    if (!open_) return status | StatusRoomInOutput;
    if (paced_) PaceOutput();
    Look();
    if (!carrierLost_) status |= StatusCarrier;
  }
  if (rxStart_ < rx_.size()) status |= StatusDataWaiting;
  if (roomInOutput_) status |= StatusRoomInOutput;
  return status;
}

void PosixLine::Flush() {
  sentWhole_ = false;
  if (txSize_ == 0) return;
  if (open_ && !carrierLost_) {
    WriteOut();
  } else {
    txSize_ = 0;
  }
  roomInOutput_ = txSize_ < TransmitBufferSize;
}

// While bytes wait for room the output descriptor is offered too.
int PosixLine::OutputWaitDescriptor() const {
  if (!open_ || carrierLost_ || txSize_ == 0) return -1;
  return out_;
}

// The descriptor is offered only while the line can take more in: a hung-up descriptor, or one
// whose bytes the door leaves unread, would otherwise end every wait at once.
int PosixLine::WaitDescriptor() const {
  if (!open_ || carrierLost_ || rx_.size() - rxStart_ >= ReceiveBufferSize) return -1;
  return in_;
}

// Look at the line without waiting: take in received bytes, notice a hang-up at either end, a
// dropped carrier, or a hang-up signal.
void PosixLine::Look() {
  if (!open_ || carrierLost_) return;
  if (HangupRequested()) {
    LoseCarrier();
    return;
  }
  struct pollfd fds[2] = {{in_, POLLIN, 0}, {out_, 0, 0}};
  nfds_t count = out_ != in_ ? 2 : 1;
  int ready;
  ++lookCalls_;
  do {
    ready = poll(fds, count, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return;
  if (fds[0].revents & POLLNVAL) {
    LoseCarrier();
    return;
  }
  // A hang-up with bytes still unread gives the bytes first; end of file comes after them.
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ReadIn();
  if (count == 2 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) LoseCarrier();
  if (modemLines_ && !carrierLost_ && !ModemCarrier()) LoseCarrier();
}

// Read what the descriptor has, as far as the receive buffer has room.
void PosixLine::ReadIn() {
  size_t waiting = rx_.size() - rxStart_;
  if (waiting >= ReceiveBufferSize) return;
  uint8_t chunk[ReceiveBufferSize];
  size_t room = ReceiveBufferSize - waiting;
  ssize_t got;
  do {
    got = inSocket_ ? recv(in_, chunk, room, MSG_DONTWAIT) : read(in_, chunk, room);
  } while (got < 0 && errno == EINTR);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (got <= 0) {
    LoseCarrier();
    return;
  }
  if (rxStart_ > 0) {
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(rxStart_));
    rxStart_ = 0;
  }
  if (options_.Filter) {
    std::vector<uint8_t> reply;
    options_.Filter->FromWire(chunk, static_cast<size_t>(got), rx_, reply);
    Queue(reply.data(), reply.size());
  } else {
    rx_.insert(rx_.end(), chunk, chunk + got);
  }
}

// On a serial device, send what is buffered and wait until the kernel's output queue is empty,
// so that the door's output follows the line speed.
void PosixLine::PaceOutput() {
  Flush();
  while (open_ && !carrierLost_) {
    Flush();
    int queued = 0;
    if (ioctl(out_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    if (modemLines_ && !ModemCarrier()) {
      LoseCarrier();
      return;
    }
    long drainMs = std::max(1L, queued * 10L * 1000L / bitsPerSecond_);
    if (drainMs <= DrainInKernelMs) {
      while (tcdrain(out_) != 0 && errno == EINTR) {
        if (HangupRequested()) {
          LoseCarrier();
          return;
        }
      }
      return;
    }
    SleepMs(drainMs - DrainInKernelMs);
    if (HangupRequested()) LoseCarrier();
  }
}

// Before a terminal line is let go, give what the door sent time to reach the caller, at most
// LastDrainMs: a BBS that stops reading the door's pseudo-terminal once the door has exited
// would lose the last screen. A serial device's queue is looked at (TIOCOUTQ) every DrainLookMs;
// a pseudo-terminal's far end is not counted there (Linux answers 0 at once), so it is given the
// whole time. A hang-up (the far end closing, a hang-up signal, a dropped carrier) ends the wait.
void PosixLine::WaitForDrain() {
  if (!open_ || carrierLost_ || !isatty(out_)) return;
  bool pseudo = IsPseudoTerminal(out_);
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (!pseudo) {
      int queued = 0;
      if (ioctl(out_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
      if (modemLines_ && !ModemCarrier()) return;
    }
    long spent = MillisecondsSince(start);
    if (spent >= LastDrainMs) return;
    long step = pseudo ? LastDrainMs - spent : std::min(DrainLookMs, LastDrainMs - spent);
    int ready = 0;
    int error = 0;
    {
      HangupSignalsHeld held;
      if (HangupRequested()) return;
      struct pollfd fd = {out_, 0, 0};
      struct timespec span = {step / 1000, (step % 1000) * 1000000L};
      ready = ppoll(&fd, 1, &span, held.WaitingMask());
      error = errno;
    }
    if (ready > 0 || (ready < 0 && error != EINTR)) return;
  }
}

// Whether the serial device's carrier detect line is up.
bool PosixLine::ModemCarrier() {
  int bits = 0;
  if (ioctl(in_, TIOCMGET, &bits) != 0) return true;
  return (bits & TIOCM_CAR) != 0;
}

// Write what the transmit buffer holds, then the SIZE bytes at MORE, in as few calls as the
// descriptor takes now, never waiting; the count of MORE written. What of the buffer it does not
// take moves to the front of the buffer. A failure is carrier loss.
size_t PosixLine::WriteOut(const uint8_t* more, size_t size) {
  PipeSignalGuard guard(outPipe_);
  // What the buffer held: losing carrier empties the buffer, and the count of MORE written must
  // not then take the buffer's bytes for MORE's.
  const size_t held = txSize_;
  const size_t total = held + size;
  size_t done = 0;  // of the buffer and MORE together
  auto moreDone = [&] { return done > held ? done - held : 0; };
  while (done < total && !carrierLost_) {
    ++writeCalls_;
    struct iovec parts[2];
    int count = 0;
    if (done < held) parts[count++] = {tx_.get() + done, held - done};
    if (moreDone() < size) {
      parts[count++] = {const_cast<uint8_t*>(more) + moreDone(), size - moreDone()};
    }
    ssize_t wrote;
    if (outSocket_) {
      struct msghdr message {};
      message.msg_iov = parts;
      message.msg_iovlen = static_cast<size_t>(count);
      wrote = sendmsg(out_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } else {
      wrote = writev(out_, parts, count);
    }
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      if (HangupRequested()) LoseCarrier();
    } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;  // the caller is not taking more now: the rest waits
    } else {
      if (wrote < 0 && errno == EPIPE) guard.Broken();
      LoseCarrier();
    }
  }
  size_t written = moreDone();
  if (carrierLost_) return written;
  size_t bufferDone = std::min(done, held);
  if (bufferDone > 0 && bufferDone < held) {
    std::memmove(tx_.get(), tx_.get() + bufferDone, held - bufferDone);
  }
  txSize_ = held - bufferDone;
  if (!txOwned_ && done > 0) {
    // A long screen that fills the buffer would take a page fault for every 4 KiB of it while the
    // caller waits. The pages are written through once, after the first screen has gone out (the
    // door then waits for the caller's key), so that neither that screen nor a long one waits.
    std::memset(tx_.get() + txSize_, 0, TransmitBufferSize - txSize_);
    txOwned_ = true;
  }
  return written;
}

// Carrier is gone for good: nothing more is sent.
void PosixLine::LoseCarrier() {
  carrierLost_ = true;
  plain_ = false;
  txSize_ = 0;
  roomInOutput_ = true;
}

std::unique_ptr<PosixLine> MakePosixLine(const LineTarget& target, LineOptions options) {
  return std::make_unique<PosixLine>(target, std::move(options));
}

std::unique_ptr<Line> MakeLine(const std::string& target, const CallerLineSettings& settings) {
  LineTarget parsed = ParseLineTarget(target);
  CallerLineSettings these = settings;
  if (parsed.Kind == LineKind::Listen) these.Telnet = true;
  LineOptions options;
  options.Filter = MakeCallerFilter(these);
  return MakePosixLine(parsed, std::move(options));
}

bool IsSocketDescriptor(int fd) {
  return fd >= 0 && IsSocket(fd);
}

bool IsListeningSocket(int fd) {
  int listening = 0;
  socklen_t size = sizeof listening;
  return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 &&
         listening != 0;
}

bool IsPseudoTerminal(int fd) {
  if (!isatty(fd)) return false;
#ifdef __linux__
  // The far ends of Unix 98 pseudo-terminals have the majors 136 to 143.
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  unsigned int number = major(info.st_rdev);
  return number >= 136 && number <= 143;
#else
  const char* name = ttyname(fd);
  return name != nullptr && std::string_view(name).starts_with("/dev/pts/");
#endif
}

std::unique_ptr<Line> MakeNoLine() {
  return std::make_unique<NoLine>();
}

}  // namespace cordavel::platform
