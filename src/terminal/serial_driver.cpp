// The serial driver's calls on the caller's line: initialise, receive and status.
#include "terminal/serial_driver.h"

#include "platform/platform.h"
#include "terminal/terminal_state.h"

namespace cordavel {

namespace {

// The driver's status word; no line at all means no driver, which answers 0.
uint16_t LineStatus() {
  platform::Line* line = platform::Sys().CallerLine;
  return line ? line->Status() : 0;
}

}  // namespace

// Initialise the driver on the caller's port and note whether it answered.
bool InitFossil() {
  platform::Line* line = platform::Sys().CallerLine;
  uint16_t answer = line ? line->Initialise(TerminalState.ComPort) : 0;
  TerminalState.FossilActive = answer == platform::DriverSignature;
  return TerminalState.FossilActive;
}

// The next byte the caller typed; called only once the status says one is waiting.
uint8_t ReceiveByte(uint8_t /*port*/) {
  platform::Line* line = platform::Sys().CallerLine;
  return line ? line->Receive() : 0;
}

// Whether a byte from the caller is waiting.
bool RemoteKeyWaiting(uint8_t /*port*/) {
  return (LineStatus() & platform::StatusDataWaiting) != 0;
}

// Whether the caller's carrier is still there.
bool CarrierPresent() {
  return (LineStatus() & platform::StatusCarrier) != 0;
}

// Whether the driver's output buffer is empty (always, in local mode).
bool OutputDrained() {
  if (TerminalState.LocalMode) return true;
  return (LineStatus() & platform::StatusOutputEmpty) != 0;
}

}  // namespace cordavel
