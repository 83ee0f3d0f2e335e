// The fake platform: the whole world of an in-process test. Script the caller's bytes and the
// sysop's keys, set the clock, then read the caller's bytes, the screen cells and the files.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace cordavel::testing {

class FakeLine : public platform::Line {
 public:
  uint16_t Initialise(uint8_t port) override;
  void Transmit(uint8_t byte) override;
  uint8_t Receive() override;
  uint16_t Status() override;
  void Flush() override {
    ++Flushes;
    if (OnFlush) OnFlush();
  }
  int WaitDescriptor() const override { return -1; }
  int OutputWaitDescriptor() const override { return OutputWaiting ? 1 : -1; }
  platform::CallerTerminal Terminal() const override { return Reported; }

  std::string Sent;              // every byte the door transmitted, in order
  std::deque<uint8_t> Incoming;  // bytes the caller has typed and the door has not read
  bool Carrier = true;           // the caller is still there
  bool DriverPresent = true;     // Initialise answers the driver signature
  bool OutputEmpty = true;       // the status reports the output buffer empty
  bool OutputWaiting = false;    // bytes wait for a caller slow to take them
  // Whether the transmit buffer has room (false: a caller who has stopped reading).
  void SetRoom(bool room) { roomInOutput_ = room; }
  // Whether output follows a line speed (a serial device, as by default) or not (a socket).
  void SetPaced(bool paced) { pacedByLineSpeed_ = paced; }
  std::vector<uint8_t> InitialisedPorts;
  int Flushes = 0;
  int StatusCalls = 0;
  std::function<void()> OnFlush;      // what the caller does when the door writes its buffer out
  platform::CallerTerminal Reported;  // what the caller's terminal has told of itself
};

class FakeKeyboard : public platform::Keyboard {
 public:
  bool KeyWaiting() override { return !Keys.empty(); }
  uint8_t ReadKey() override;
  int WaitDescriptor() const override { return -1; }
  int PendingTimeoutMs() override { return -1; }

  // Plain keys, one byte each.
  void Type(std::string_view keys);
  // A two-byte key: 0 and its scan code.
  void Press(uint8_t scanCode);

  std::deque<uint8_t> Keys;
};

class FakeClock : public platform::Clock {
 public:
  platform::DateTime Now() override;
  // Set the local date and time.
  void Set(int year, int month, int day, int hour, int minute, int second = 0);
  void AdvanceMs(long long ms) { msSinceEpoch_ += ms; }
  long long Ms() const { return msSinceEpoch_; }
  // Milliseconds until the clock's minute next changes.
  int MsToNextMinute() const;

 private:
  long long msSinceEpoch_ = 0;
};

class FakePrinter : public platform::Printer {
 public:
  void CheckedOpen(std::source_location where) override;
  void CheckedWriteLine(std::string_view line, std::source_location where) override;
  void CheckedClose(std::source_location where) override;

  std::string Printed;  // what reached the printer, CR LF line ends
  bool Fail = false;    // every call fails with error 160
  bool IsOpen = false;
};

// Commands the door started: what each was given; none of them runs.
class FakeCommandStarter : public platform::CommandStarter {
 public:
  struct Started {
    std::string Command;
    std::string Input;
    std::vector<std::pair<std::string, std::string>> Environment;
  };
  platform::CommandStart Start(
      std::string_view command, std::string_view input,
      const std::vector<std::pair<std::string, std::string>>& environment) override;
  size_t Reap() override {
    ++Reaps;
    return 0;
  }

  std::vector<Started> Commands;  // every command started, in order
  std::string Fail;               // when set, no command starts and this is why
  size_t InputRoom = SIZE_MAX;    // how much of an input a command gets
  int Reaps = 0;
};

class FakeEnvironment : public platform::Environment {
 public:
  std::string Get(const std::string& name) override;
  std::map<std::string, std::string> Values;
};

// One step of a caller's (or the sysop's) script: once AWAIT has appeared, type KEYS.
struct ScriptStep {
  std::string Await;      // text to wait for: in the caller's bytes, or on the local screen
  std::string Keys;       // bytes typed once it has appeared
  bool Local = false;     // typed on the local keyboard instead of by the caller
  bool OnScreen = false;  // look for AWAIT on the local screen instead of the caller's bytes
};

class FakePlatform;

class FakeWaiter : public platform::Waiter {
 public:
  explicit FakeWaiter(FakePlatform& fake) : fake_(fake) {}
  void WaitForInput(int maxMs) override;
  void Pause(int ms) override;
  int Waits = 0;
  long long PausedMs = 0;

 private:
  FakePlatform& fake_;
};

class FakePlatform {
 public:
  // Resets every program-wide record and makes this the platform in use.
  FakePlatform();
  ~FakePlatform();

  // Script steps, taken in order whenever the door waits with nothing to read.
  void Script(std::vector<ScriptStep> steps);
  // Called whenever the door waits with nothing to read, before the script is looked at.
  std::function<void(FakePlatform&)> OnIdle;

  // The whole local screen as 25 lines of text, trailing blanks removed.
  std::string ScreenText() const;
  // Line N (1..25) of the local screen, trailing blanks removed.
  std::string ScreenLine(int line) const;

  bool InputWaiting() const { return !line.Incoming.empty() || !keyboard.Keys.empty(); }
  // Run the script and the idle hook once; true when new input arrived.
  bool FeedInput();

  FakeLine line;
  FakeKeyboard keyboard;
  platform::VideoScreen video;
  std::unique_ptr<platform::LocalDisplay> display;
  FakeClock clock;
  FakePrinter printer;
  FakeEnvironment env;
  FakeCommandStarter commands;
  FakeWaiter waiter{*this};
  platform::Services services;

  std::vector<ScriptStep> steps;
  size_t nextStep = 0;
  size_t sentSearchFrom = 0;
};

}  // namespace cordavel::testing
