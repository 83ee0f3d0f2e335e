// Sending to the caller through the serial driver: a byte or a run, in the form the caller's
// screen needs, waiting for room in the line and pacing a line that has a line speed.
#include "terminal/transmit.h"

#include "platform/platform.h"
#include "terminal/keys.h"
#include "terminal/terminal_state.h"

namespace cordavel {

namespace {

// Whether output for LINE must wait for room first: a caller who does not take it. Output sent
// while that wait runs (a hot key's) or while the exit chain runs is not waited for: the line
// drops what finds no room.
bool MustWaitForRoom(platform::Line& line) {
  return !line.RoomInOutput() && !TerminalState.WaitingForRoom && !TerminalState.Ending;
}

// Hand one byte to the driver, first letting the output drain unless output is buffered.
void SendByteAsItIs(uint8_t b) {
  platform::Line* line = platform::Sys().CallerLine;
  if (!line) return;
  // A line without a line speed (a socket, a pipe, a pseudo-terminal) always reports its output
  // empty, so asking before every byte would change nothing there.
  if (!TerminalState.OutputBuffered && !TerminalState.LocalMode && line->PacedByLineSpeed()) {
    // On a serial line the status call itself blocks while the line drains, so this loop rarely
    // turns; when it does, it sleeps between checks. A line that has lost its carrier never
    // drains: the byte goes to the driver at once and the next session check ends the call.
    for (;;) {
      uint16_t status = line->Status();
      if ((status & platform::StatusOutputEmpty) || !(status & platform::StatusCarrier)) break;
      if (platform::Sys().Wait) platform::Sys().Wait->Pause(1);
    }
  }
  if (MustWaitForRoom(*line)) WaitForRoom();
  line->Transmit(b);
}

// Hand BYTE to the driver in the form the caller's screen needs (see CallerScreen).
void SendByteToScreen(uint8_t b) {
  switch (TerminalState.CallerShown.Take(b)) {
    case CallerScreen::Fate::Drop:
      return;
    case CallerScreen::Fate::Settle:
      SendByteAsItIs(' ');
      SendByteAsItIs('\r');
      break;
    case CallerScreen::Fate::Pass:
      break;
  }
  SendByteAsItIs(b);
}

// Hand TEXT, which the caller's screen model has taken in already, to the driver as
// SendByteAsItIs would byte by byte: on a paced line through it, else as much at once as the
// line has room for, waiting for room the same way. BEFORE_WAIT is told the bytes of TEXT sent
// before each wait.
void SendRunAsItIs(std::string_view text, const std::function<void(size_t)>& beforeWait) {
  platform::Line* line = platform::Sys().CallerLine;
  if (!line) return;
  size_t sent = 0;
  if (!TerminalState.OutputBuffered && !TerminalState.LocalMode && line->PacedByLineSpeed()) {
    for (char c : text) {
      if (beforeWait) beforeWait(sent);
      SendByteAsItIs(static_cast<uint8_t>(c));
      ++sent;
    }
    return;
  }
  while (!text.empty()) {
    if (MustWaitForRoom(*line)) {
      if (beforeWait) beforeWait(sent);
      WaitForRoom();
    }
    size_t taken = line->TransmitWhileRoom(text);
    if (taken == 0) {
      // Still no room (the wait is not run here): the byte goes to the line, which drops it.
      line->Transmit(static_cast<uint8_t>(text[0]));
      taken = 1;
    }
    text.remove_prefix(taken);
    sent += taken;
  }
}

}  // namespace

void SendByte(uint8_t b) {
  if (!platform::Sys().CallerLine) return;
  SendByteToScreen(b);
}

// Hand TEXT to the driver as SendByte would byte by byte: the runs that go out as they are in one
// piece each.
void SendBytes(std::string_view text, const std::function<void(size_t)>& beforeWait) {
  if (!platform::Sys().CallerLine) return;
  size_t done = 0;
  while (done < text.size()) {
    size_t run = TerminalState.CallerShown.PassRun(text.substr(done));
    if (run > 0) {
      std::function<void(size_t)> before;
      if (beforeWait) before = [&](size_t sent) { beforeWait(done + sent); };
      SendRunAsItIs(text.substr(done, run), before);
      done += run;
    }
    if (done < text.size()) {
      if (beforeWait) beforeWait(done);
      SendByteToScreen(static_cast<uint8_t>(text[done]));
      ++done;
    }
  }
}

}  // namespace cordavel
