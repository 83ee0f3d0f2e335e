#include "platform/win32/handle_waiter.h"

#include <windows.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/wait_limits.h"
#include "platform/win32/signals_win32.h"
#include "platform/win32/wait_handle.h"

namespace cordavel::platform {

namespace {

// The most handles one wait offers: the request to end the call, the keyboard, the display, the
// printer and the line's two.
constexpr DWORD MaxHandles = 6;

// The handles of one wait, each at most once (Windows refuses a handle given twice), with what
// each one wakes.
class HandleSet {
 public:
  // Offer the descriptor FD (-1: none); its place, or -1.
  int Add(int fd) {
    if (fd < 0) return -1;
    HANDLE handle = HandleOfDescriptor(fd);
    for (DWORD i = 0; i < count_; ++i)
      if (handles_[i] == handle) return static_cast<int>(i);
    if (count_ == MaxHandles) return -1;
    handles_[count_] = handle;
    return static_cast<int>(count_++);
  }
  // Block for at most MS (-1: no limit) until one of the handles is set; whether one was.
  bool Wait(int ms) {
    DWORD limit = ms < 0 ? INFINITE : static_cast<DWORD>(ms);
    // Windows waits on no handles by failing at once: with none the time passes in a sleep.
    if (count_ == 0) {
      Sleep(limit);
      return false;
    }
    DWORD got = WaitForMultipleObjects(count_, handles_, FALSE, limit);
    return got < WAIT_OBJECT_0 + count_;
  }
  // Whether the handle at AT is set now.
  bool Set(int at) const {
    return at >= 0 && WaitForSingleObject(handles_[at], 0) == WAIT_OBJECT_0;
  }

 private:
  HANDLE handles_[MaxHandles] = {};
  DWORD count_ = 0;
};

// The caller's line in one wait: its event for received bytes and hang-ups and, while output
// waits for room, its room event (a socket's are one).
class LineInWait {
 public:
  void Offer(Line* line, HandleSet& set) {
    line_ = line;
    if (!line) return;
    inAt_ = set.Add(line->WaitDescriptor());
    outAt_ = set.Add(line->OutputWaitDescriptor());
  }
  // After the wait: room is filled from the transmit buffer, and what came is taken in, so that
  // no event stays set for a wait that follows.
  void TakeWhatWoke(const HandleSet& set) {
    if (set.Set(outAt_)) line_->Flush();
    if (set.Set(inAt_)) line_->TakeIn();
  }

 private:
  Line* line_ = nullptr;
  int inAt_ = -1;
  int outAt_ = -1;
};

class HandleWaiter : public Waiter {
 public:
  // Block until a key or a byte may be waiting, the caller hangs up, the line has room for the
  // output that waits, the printer's command takes more or ends, a request to end the call
  // comes, or the time is up. The service whose event woke the wait takes in what came, so
  // that its event is reset and the door's key-wait loop cannot turn into a busy one.
  void WaitForInput(int maxMs) override {
    Services& sys = Sys();
    bool waitingForRoom = sys.CallerLine && !sys.CallerLine->RoomInOutput();
    if (FlushFoundTheCallerGone(sys)) return;
    if (waitingForRoom && sys.CallerLine->RoomInOutput()) return;
    if (HangupRequested()) return;
    HandleSet set;
    set.Add(DescriptorOfHandle(HangupEvent()));
    int keyboardAt = -1;
    int pendingKeyMs = -1;
    if (sys.LocalKeyboard) {
      keyboardAt = set.Add(sys.LocalKeyboard->WaitDescriptor());
      pendingKeyMs = sys.LocalKeyboard->PendingTimeoutMs();
    }
    int displayAt = sys.Display ? set.Add(sys.Display->OutputWaitDescriptor()) : -1;
    PrinterWait printer = sys.PrinterDevice ? sys.PrinterDevice->Waits() : PrinterWait{};
    set.Add(printer.Fd);
    LineInWait line;
    line.Offer(sys.CallerLine, set);
    int toMinute = sys.SystemClock ? MsToNextMinute(sys.SystemClock->Now()) : -1;
    int watchMs = sys.CallerLine && sys.CallerLine->NeedsCarrierWatch() ? WaitCapMs : -1;
    if (!set.Wait(WaitTimeoutMs(maxMs, toMinute, pendingKeyMs, watchMs))) return;
    line.TakeWhatWoke(set);
    if (set.Set(keyboardAt)) sys.LocalKeyboard->TakeIn();
    if (set.Set(displayAt)) sys.Display->TakeRoom(false);
  }

  // Sleep MS milliseconds; a request to end the call or the caller's carrier going ends the
  // sleep early. The line is waited on meanwhile, so that output waiting for room goes on out
  // and a hang-up wakes the sleep.
  void Pause(int ms) override {
    Services& sys = Sys();
    if (FlushFoundTheCallerGone(sys) || ms <= 0 || HangupRequested()) return;
    ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (;;) {
      ULONGLONG now = GetTickCount64();
      if (now >= until) return;
      int left = static_cast<int>(until - now);
      HandleSet set;
      set.Add(DescriptorOfHandle(HangupEvent()));
      LineInWait line;
      line.Offer(sys.CallerLine, set);
      bool watched = sys.CallerLine && sys.CallerLine->NeedsCarrierWatch();
      bool woke = set.Wait(watched ? std::min(left, WaitCapMs) : left);
      if (HangupRequested()) return;
      if (woke) line.TakeWhatWoke(set);
      if ((woke || watched) && sys.CallerLine && !(sys.CallerLine->Status() & StatusCarrier))
        return;
    }
  }
};

}  // namespace

std::unique_ptr<Waiter> MakeHandleWaiter() {
  return std::make_unique<HandleWaiter>();
}

}  // namespace cordavel::platform
