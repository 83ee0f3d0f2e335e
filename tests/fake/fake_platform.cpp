/*
 * Stands in for the devices the door talks to, so that a test runs in one process and time passes
 * only when the fake clock is moved. Constructing a FakePlatform resets the program-wide records
 * and installs its members as the services in use; destroying it installs an empty set. When the
 * door waits, FakeWaiter asks FeedInput for input, which runs the idle hook and then plays at most
 * one script step into the caller's or the keyboard's queue. The clock advances only when that
 * brings nothing.
 */
#include "fake/fake_platform.h"

#include <algorithm>
#include <chrono>

#include "config/config.h"
#include "ordering/current_order.h"
#include "platform/errors.h"
#include "shell/chat.h"
#include "shell/console_line.h"
#include "shell/exit_report.h"
#include "terminal/line_input.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"

namespace cordavel::testing {

namespace {

// Every program-wide record back as it stands when the door starts, so that no test sees what
// an earlier one left behind. A new program-wide record gets its line here.
void ResetProgramRecords() {
  TerminalState = TerminalStateRecord{};
  SessionInfo = SessionInfoRecord{};
  Config = ConfigRecord{};
  CurrentOrder = CurrentOrderRecord{};
  Termination = TerminationRecord{};
  LineBuffer.clear();
  ChatCarry.clear();
  ConsoleLineCopy = nullptr;
}

}  // namespace

uint16_t FakeLine::Initialise(uint8_t port) {
  InitialisedPorts.push_back(port);
  return DriverPresent ? platform::DriverSignature : 0;
}

void FakeLine::Transmit(uint8_t byte) {
  Sent.push_back(static_cast<char>(byte));
}

// An empty queue gives 0, the same as a received zero byte; only the data-waiting bit of Status
// tells them apart.
uint8_t FakeLine::Receive() {
  if (Incoming.empty()) return 0;
  uint8_t b = Incoming.front();
  Incoming.pop_front();
  return b;
}

uint16_t FakeLine::Status() {
  ++StatusCalls;
  uint16_t status = RoomInOutput() ? platform::StatusRoomInOutput : 0;
  if (!Incoming.empty()) status |= platform::StatusDataWaiting;
  if (OutputEmpty) status |= platform::StatusOutputEmpty;
  if (Carrier) status |= platform::StatusCarrier;
  return status;
}

uint8_t FakeKeyboard::ReadKey() {
  if (Keys.empty()) return 0;
  uint8_t k = Keys.front();
  Keys.pop_front();
  return k;
}

void FakeKeyboard::Type(std::string_view keys) {
  for (char c : keys) Keys.push_back(static_cast<uint8_t>(c));
}

void FakeKeyboard::Press(uint8_t scanCode) {
  Keys.push_back(0);
  Keys.push_back(scanCode);
}

// Splits the millisecond count into calendar fields with no time zone applied, so Now gives back
// exactly what Set was given.
platform::DateTime FakeClock::Now() {
  using namespace std::chrono;
  sys_time<milliseconds> at{milliseconds{msSinceEpoch_}};
  sys_days day = floor<days>(at);
  year_month_day date{day};
  hh_mm_ss time{at - day};
  platform::DateTime now;
  now.Year = static_cast<int>(date.year());
  now.Month = static_cast<int>(static_cast<unsigned>(date.month()));
  now.Day = static_cast<int>(static_cast<unsigned>(date.day()));
  now.Hour = static_cast<int>(time.hours().count());
  now.Minute = static_cast<int>(time.minutes().count());
  now.Second = static_cast<int>(time.seconds().count());
  // Whole hundredths, cut and not rounded: 567 ms into a second gives 56.
  now.Hundredths = static_cast<int>(msSinceEpoch_ % 1000) / 10;
  return now;
}

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  sys_seconds at = sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} +
                   seconds{second};
  msSinceEpoch_ = static_cast<long long>(at.time_since_epoch().count()) * 1000;
}

// Ranges from 1 to 60000: exactly on a minute it gives 60000, not 0, so an unbounded wait moves
// the clock.
int FakeClock::MsToNextMinute() const {
  return static_cast<int>(60000 - msSinceEpoch_ % 60000);
}

platform::CommandStart FakeCommandStarter::Start(
    std::string_view command, std::string_view input,
    const std::vector<std::pair<std::string, std::string>>& environment) {
  platform::CommandStart start;
  if (!Fail.empty()) {
    start.Why = Fail;
    return start;
  }
  start.Started = true;
  // A short InputRoom still counts as started: with room for 4, "hello" is recorded as "hell" and
  // InputGiven is 4.
  start.InputGiven = std::min(input.size(), InputRoom);
  Commands.push_back(
      {std::string(command), std::string(input.substr(0, start.InputGiven)), environment});
  return start;
}

void FakePrinter::CheckedOpen(std::source_location where) {
  if (Fail) platform::RaiseRunTimeError(160, where);
  IsOpen = true;
}

void FakePrinter::CheckedWriteLine(std::string_view text, std::source_location where) {
  if (Fail || !IsOpen) platform::RaiseRunTimeError(160, where);
  Printed.append(text);
  Printed.append("\r\n");
}

void FakePrinter::CheckedClose(std::source_location where) {
  if (Fail) platform::RaiseRunTimeError(160, where);
  IsOpen = false;
}

std::string FakeEnvironment::Get(const std::string& name) {
  auto it = Values.find(name);
  return it == Values.end() ? "" : it->second;
}

// Input already queued ends the wait before FeedInput is tried, so no script step is used up while
// the door has something unread.
void FakeWaiter::WaitForInput(int maxMs) {
  ++Waits;
  platform::FlushPoint();
  if (fake_.InputWaiting() || fake_.FeedInput()) return;
  // Nobody types: time passes until the next minute change, as a real wait would block.
  int ms = fake_.clock.MsToNextMinute();
  // A negative maxMs sets no limit. With 30000 ms left in the minute, a maxMs of 500 advances the
  // clock by 500.
  if (maxMs >= 0 && maxMs < ms) ms = maxMs;
  fake_.clock.AdvanceMs(ms);
}

// Moves the clock without calling FeedInput, so a pause never advances the script.
void FakeWaiter::Pause(int ms) {
  platform::FlushPoint();
  PausedMs += ms;
  fake_.clock.AdvanceMs(ms);
}

FakePlatform::FakePlatform() : display(platform::MakeHeadlessDisplay()) {
  ResetProgramRecords();
  clock.Set(2026, 12, 22, 10, 0, 30);
  services.CallerLine = &line;
  services.LocalKeyboard = &keyboard;
  services.Video = &video;
  services.Display = display.get();
  services.SystemClock = &clock;
  services.PrinterDevice = &printer;
  services.Commands = &commands;
  services.Env = &env;
  services.Wait = &waiter;
  platform::UseServices(services);
}

FakePlatform::~FakePlatform() {
  // The installed services point at this object's members, so they are replaced before those
  // members are destroyed; static storage keeps the empty set alive afterwards.
  static platform::Services none;
  platform::UseServices(none);
}

void FakePlatform::Script(std::vector<ScriptStep> s) {
  steps = std::move(s);
  nextStep = 0;
  // Output sent before this call cannot satisfy the new steps.
  sentSearchFrom = line.Sent.size();
}

bool FakePlatform::FeedInput() {
  if (OnIdle) OnIdle(*this);
  // Input from the hook leaves the script step for a later wait.
  if (InputWaiting()) return true;
  if (nextStep >= steps.size()) return false;
  const ScriptStep& step = steps[nextStep];
  bool seen = false;
  if (step.OnScreen) {
    // Looks at the screen as it stands and remembers no position, so text still showing can
    // satisfy a later step at once.
    seen = ScreenText().find(step.Await) != std::string::npos;
  } else {
    size_t at = line.Sent.find(step.Await, sentSearchFrom);
    if (at != std::string::npos) {
      seen = true;
      // Continues after the match, so two steps awaiting the same prompt need it sent twice: a
      // 5-byte match at 40 moves the search to 45.
      sentSearchFrom = at + step.Await.size();
    }
  }
  if (!seen) return false;
  for (char c : step.Keys) {
    if (step.Local) {
      keyboard.Keys.push_back(static_cast<uint8_t>(c));
    } else {
      line.Incoming.push_back(static_cast<uint8_t>(c));
    }
  }
  ++nextStep;
  // A step with empty Keys is used up yet gives false, so the waiter still advances the clock.
  return InputWaiting();
}

std::string FakePlatform::ScreenLine(int n) const {
  std::string text = video.Text(n);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Lines are joined after trimming, so an Await of "Name: " cannot match a prompt followed only by
// blanks; "Name:" can.
std::string FakePlatform::ScreenText() const {
  std::string text;
  for (int n = 1; n <= platform::VideoScreen::Lines; ++n) {
    text += ScreenLine(n);
    text += '\n';
  }
  return text;
}

}  // namespace cordavel::testing
