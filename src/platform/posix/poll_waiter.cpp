#include "platform/posix/poll_waiter.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/signals.h"

namespace cordavel::platform {

namespace {

class PollWaiter : public Waiter {
 public:
  PollWaiter(int watchMs, int longestMs) : watchMs_(watchMs), longestMs_(longestMs) {}
  void WaitForInput(int maxMs) override;
  void Pause(int ms) override;

 private:
  int watchMs_;
  int longestMs_;
};

// Holds back the hang-up signals (and the window's resize) from the look at their flags until the
// wait has begun, so that one arriving in between still ends the wait.
class HangupSignalsHeld {
 public:
  HangupSignalsHeld() {
    sigset_t hangups;
    sigemptyset(&hangups);
    AddHangupSignals(&hangups);
    pthread_sigmask(SIG_BLOCK, &hangups, &waiting_);
  }
  ~HangupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &waiting_, nullptr); }
  // The signal mask to wait with: the one in force before.
  const sigset_t* WaitingMask() const { return &waiting_; }

 private:
  sigset_t waiting_{};
};

// A flush point; true when the flush found the caller gone. The line then withdraws its
// descriptor, and nothing else would end the wait before the next minute: the door has to look
// at the carrier at once.
bool FlushFoundTheCallerGone(Services& sys) {
  bool lineOffered = sys.CallerLine && sys.CallerLine->WaitDescriptor() >= 0;
  FlushPoint();
  return lineOffered && sys.CallerLine->WaitDescriptor() < 0;
}

// Block until a key or a byte may be waiting, either side hangs up, a signal arrives, or the
// time is up. The service whose descriptor woke the wait is asked to take in what came (bytes,
// end of file, a hang-up), so that a descriptor nobody reads, or one that hung up, is not
// offered again and cannot turn the door's key-wait loop into a busy one.
void PollWaiter::WaitForInput(int maxMs) {
  Services& sys = Sys();
  if (FlushFoundTheCallerGone(sys)) return;
  struct pollfd fds[2];
  nfds_t count = 0;
  int keyboardAt = -1;
  int lineAt = -1;
  int pendingKeyMs = -1;
  if (sys.LocalKeyboard) {
    int fd = sys.LocalKeyboard->WaitDescriptor();
    if (fd >= 0) {
      keyboardAt = static_cast<int>(count);
      fds[count++] = {fd, POLLIN, 0};
    }
    pendingKeyMs = sys.LocalKeyboard->PendingTimeoutMs();
  }
  if (sys.CallerLine) {
    int fd = sys.CallerLine->WaitDescriptor();
    if (fd >= 0) {
      lineAt = static_cast<int>(count);
      fds[count++] = {fd, POLLIN, 0};
    }
  }
  int toMinute = sys.SystemClock ? MsToNextMinute(sys.SystemClock->Now()) : -1;
  int watchMs = sys.CallerLine && sys.CallerLine->NeedsCarrierWatch() ? watchMs_ : -1;
  int timeoutMs = WaitTimeoutMs(maxMs, toMinute, pendingKeyMs, watchMs);
  if (longestMs_ >= 0 && (timeoutMs < 0 || timeoutMs > longestMs_)) timeoutMs = longestMs_;

  int ready;
  {
    HangupSignalsHeld held;
    // A resize seen here is shown by the next pass's flush point.
    if (HangupRequested() || TakeWindowChange()) return;
    struct timespec timeout {};
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_nsec = (timeoutMs % 1000) * 1000000L;
    ready = ppoll(fds, count, timeoutMs >= 0 ? &timeout : nullptr, held.WaitingMask());
  }
  if (ready <= 0) return;  // the time is up, or a signal (EINTR) for the door to look at
  // Asked only so that they take in what came; the door's key loop asks for the answers itself.
  if (lineAt >= 0 && fds[lineAt].revents) (void)sys.CallerLine->Status();
  if (keyboardAt >= 0 && fds[keyboardAt].revents) (void)sys.LocalKeyboard->KeyWaiting();
}

// Sleep on through signals, unless the signal was a hang-up.
void PollWaiter::Pause(int ms) {
  if (FlushFoundTheCallerGone(Sys()) || ms <= 0 || HangupRequested()) return;
  struct timespec until {};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += (ms % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    if (HangupRequested()) return;
  }
}

}  // namespace

int MsToNextMinute(const DateTime& now) {
  int ms = 60000 - (now.Second * 1000 + now.Hundredths * 10);
  return std::max(ms, 10);
}

int WaitTimeoutMs(int maxMs, int toMinute, int pendingKeyMs, int watchMs) {
  int timeout = -1;
  for (int limit : {maxMs, toMinute, pendingKeyMs, watchMs})
    if (limit >= 0 && (timeout < 0 || limit < timeout)) timeout = limit;
  return timeout;
}

std::unique_ptr<Waiter> MakePollWaiter(int watchMs, int longestMs) {
  return std::make_unique<PollWaiter>(watchMs, longestMs);
}

std::unique_ptr<Waiter> MakePollWaiter() {
  return MakePollWaiter(WaitCapMs, -1);
}

}  // namespace cordavel::platform
