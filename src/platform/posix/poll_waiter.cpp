#include "platform/posix/poll_waiter.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/signals.h"

namespace cordavel::platform {

namespace {

class PollWaiter : public Waiter {
 public:
  explicit PollWaiter(int capMs) : capMs_(capMs) {}
  void WaitForInput(int maxMs) override;
  void Pause(int ms) override;

 private:
  int capMs_;
};

// Block until a key or a byte may be waiting, either side hangs up, a signal arrives, or the
// time is up. The service whose descriptor woke the wait is asked to take in what came (bytes,
// end of file, a hang-up), so that a descriptor nobody reads, or one that hung up, is not
// offered again and cannot turn the door's key-wait loop into a busy one.
void PollWaiter::WaitForInput(int maxMs) {
  FlushPoint();
  if (HangupRequested()) return;
  Services& sys = Sys();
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
  int ready = poll(fds, count, WaitTimeoutMs(maxMs, toMinute, pendingKeyMs, capMs_));
  if (ready <= 0) return;  // the time is up, or a signal (EINTR) for the door to look at
  if (lineAt >= 0 && fds[lineAt].revents) sys.CallerLine->Status();
  if (keyboardAt >= 0 && fds[keyboardAt].revents) sys.LocalKeyboard->KeyWaiting();
}

// Sleep on through signals, unless the signal was a hang-up.
void PollWaiter::Pause(int ms) {
  FlushPoint();
  if (ms <= 0 || HangupRequested()) return;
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

int WaitTimeoutMs(int maxMs, int toMinute, int pendingKeyMs, int capMs) {
  int timeout = capMs;
  for (int limit : {maxMs, toMinute, pendingKeyMs})
    if (limit >= 0) timeout = std::min(timeout, limit);
  return std::max(timeout, 0);
}

std::unique_ptr<Waiter> MakePollWaiter(int capMs) {
  return std::make_unique<PollWaiter>(capMs);
}

std::unique_ptr<Waiter> MakePollWaiter() {
  return MakePollWaiter(WaitCapMs);
}

}  // namespace cordavel::platform
