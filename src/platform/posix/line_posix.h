// The caller's line on a POSIX host: one or two descriptors (a socket, a pipe pair, a terminal or
// a serial device) behind the driver's transmit and receive buffers, with carrier watching and,
// on a serial device, output paced by the line speed.
#pragma once

#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/line.h"
#include "platform/line_target.h"
#include "wire/line_filter.h"

namespace cordavel::platform {

// Bytes the transmit buffer gathers before it is written out by itself: a screen of up to 64 KiB
// goes out in one write.
constexpr size_t TransmitBufferSize = 65536;
// Bytes the receive buffer holds before the line stops taking more from the descriptor.
constexpr size_t ReceiveBufferSize = 4096;

// The serial devices of ports 0..3 (COM1..COM4).
using PortDevices = std::array<std::string, 4>;
[[nodiscard]] PortDevices DefaultPortDevices();

struct LineOptions {
  PortDevices Ports = DefaultPortDevices();
  // Pace output by the kernel's output queue even on a line without modem lines (a
  // pseudo-terminal standing in for a serial device).
  bool PaceOutput = false;
  std::unique_ptr<LineFilter> Filter;
};

class PosixLine final : public Line {
 public:
  // A listening line binds its port and a connecting line connects here; a failure is
  // std::runtime_error carrying a message for the sysop.
  PosixLine(const LineTarget& target, LineOptions options);
  ~PosixLine() override;
  PosixLine(const PosixLine&) = delete;
  PosixLine& operator=(const PosixLine&) = delete;

  uint16_t Initialise(uint8_t port) override;
  void Transmit(uint8_t byte) override;
  size_t TransmitWhileRoom(std::string_view bytes) override;
  uint8_t Receive() override;
  uint16_t Status() override;
  void TakeIn() override { Look(); }
  CallerTerminal Terminal() const override {
    return options_.Filter ? options_.Filter->Terminal() : CallerTerminal{};
  }
  void Flush() override;
  void DrainOutput() override;
  int WaitDescriptor() const override;
  int OutputWaitDescriptor() const override;

  // Write and send calls made on the line so far.
  long WriteCalls() const { return writeCalls_; }
  // Looks at the descriptors (poll calls) made by the status so far.
  long LookCalls() const { return lookCalls_; }
  // Whether output waits for the kernel's queue to drain (a serial device).
  bool Paced() const { return paced_; }
  // Only an open serial device with its carrier present needs watching.
  bool NeedsCarrierWatch() const override { return open_ && !carrierLost_ && modemLines_; }

 private:
  // A terminal put in raw mode, with the modes to put back.
  struct RawTerminal {
    int Fd;
    struct termios Saved;
  };

  void OpenDevice(const std::string& path);
  void StartListening();
  void AcceptCaller();
  void ConnectToBbs();
  void Adopt(int in, int out, bool owned);
  void MakeRaw(int fd);
  void Close();
  void Look();
  void ReadIn();
  void PaceOutput();
  void LastFlush();
  void WaitForDrain();
  bool ModemCarrier();
  size_t Queue(const uint8_t* data, size_t size);
  size_t Buffer(const uint8_t* data, size_t size);
  size_t WriteOut(const uint8_t* more = nullptr, size_t size = 0);
  void SetNonBlocking();
  void LoseCarrier();

  LineTarget target_;
  LineOptions options_;
  int in_ = -1;
  int out_ = -1;
  int listener_ = -1;
  bool owned_ = false;
  bool open_ = false;
  int openPort_ = -1;
  bool carrierLost_ = false;
  bool plain_ = false;  // open, carrier present, no filter: a byte goes straight into the buffer
  bool inSocket_ = false;
  bool outSocket_ = false;
  bool outPipe_ = false;
  int outFlagsSaved_ = -1;  // the output descriptor's flags before the line made it non-blocking
  bool modemLines_ = false;
  bool paced_ = false;
  long bitsPerSecond_ = 9600;
  std::vector<RawTerminal> raw_;
  std::vector<uint8_t> rx_;
  size_t rxStart_ = 0;
  std::unique_ptr<uint8_t[]> tx_;
  size_t txSize_ = 0;
  bool txOwned_ = false;    // the transmit buffer's pages are the door's (written once through)
  bool sentWhole_ = false;  // output overflowing the buffer went out with it, since the last flush
  std::vector<uint8_t> filtered_;
  long writeCalls_ = 0;
  long lookCalls_ = 0;
};

[[nodiscard]] std::unique_ptr<PosixLine> MakePosixLine(const LineTarget& target,
                                                       LineOptions options);

}  // namespace cordavel::platform
