#include "platform/posix/poll_waiter.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include "platform/platform.h"
#include "platform/posix/signals_posix.h"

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

// The caller's line in one wait: its descriptor for received bytes and hang-ups and, while
// output waits for room, its output descriptor.
class LineInWait {
 public:
  // Offer LINE's descriptors in FDS.
  void Offer(Line* line, struct pollfd* fds, nfds_t& count) {
    line_ = line;
    if (!line) return;
    int in = line->WaitDescriptor();
    int out = line->OutputWaitDescriptor();
    if (in >= 0) {
      inAt_ = static_cast<int>(count);
      fds[count++] = {in, POLLIN, 0};
    }
    if (out >= 0 && out == in) {
      outAt_ = inAt_;
      fds[outAt_].events |= POLLOUT;
    } else if (out >= 0) {
      outAt_ = static_cast<int>(count);
      fds[count++] = {out, POLLOUT, 0};
    }
  }
  bool Offered() const { return inAt_ >= 0 || outAt_ >= 0; }
  // After the wait: room is filled from the transmit buffer, and what came is taken in, so that
  // no descriptor stays ready for a wait that follows.
  void TakeWhatWoke(const struct pollfd* fds) {
    if (outAt_ >= 0 && (fds[outAt_].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL))) {
      line_->Flush();
    }
    if (inAt_ >= 0 && (fds[inAt_].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL))) {
      line_->TakeIn();
    }
  }

 private:
  Line* line_ = nullptr;
  int inAt_ = -1;
  int outAt_ = -1;
};

// Wait in ppoll() on FDS for at most TIMEOUT_MS (-1: no limit), with the hang-up signals let in
// only during the wait; -1 at once when a hang-up (or a window change) has already come.
int WaitOn(struct pollfd* fds, nfds_t count, int timeoutMs) {
  HangupSignalsHeld held;
  // A resize seen here is shown by the next pass's flush point.
  if (HangupRequested() || TakeWindowChange()) return -1;
  struct timespec timeout {};
  timeout.tv_sec = timeoutMs / 1000;
  timeout.tv_nsec = (timeoutMs % 1000) * 1000000L;
  return ppoll(fds, count, timeoutMs >= 0 ? &timeout : nullptr, held.WaitingMask());
}

// Block until a key or a byte may be waiting, either side hangs up, the line takes more of the
// output that waits for room, a signal arrives, or the time is up. The service whose descriptor
// woke the wait is asked to take in what came (bytes, end of file, a hang-up, room), so that a
// descriptor nobody reads, or one that hung up, is not offered again and cannot turn the door's
// key-wait loop into a busy one.
void PollWaiter::WaitForInput(int maxMs) {
  Services& sys = Sys();
  bool waitingForRoom = sys.CallerLine && !sys.CallerLine->RoomInOutput();
  if (FlushFoundTheCallerGone(sys)) return;
  // The flush point may have sent all that waited: nothing would wake the wait for the room
  // that is there now.
  if (waitingForRoom && sys.CallerLine->RoomInOutput()) return;
  struct pollfd fds[5 + Monitor::MaxWaits];
  nfds_t count = 0;
  int keyboardAt = -1;
  int pendingKeyMs = -1;
  if (sys.LocalKeyboard) {
    int fd = sys.LocalKeyboard->WaitDescriptor();
    if (fd >= 0) {
      keyboardAt = static_cast<int>(count);
      fds[count++] = {fd, POLLIN, 0};
    }
    pendingKeyMs = sys.LocalKeyboard->PendingTimeoutMs();
  }
  // The sysop's terminal while a frame waits for room in it: room wakes the wait as well.
  int displayAt = -1;
  if (sys.Display && sys.Display->OutputWaitDescriptor() >= 0) {
    displayAt = static_cast<int>(count);
    fds[count++] = {sys.Display->OutputWaitDescriptor(), POLLOUT, 0};
  }
  // The printer while it waits for room in its pipe or for its command's end.
  PrinterWait printer = sys.PrinterDevice ? sys.PrinterDevice->Waits() : PrinterWait{};
  if (printer.Fd >= 0) {
    fds[count++] = {printer.Fd, static_cast<short>(printer.ForRoom ? POLLOUT : POLLIN), 0};
  }
  LineInWait line;
  line.Offer(sys.CallerLine, fds, count);
  nfds_t watchersFrom = count;
  if (sys.Watchers) {
    MonitorWait waits[Monitor::MaxWaits];
    size_t found = sys.Watchers->Waits(waits);
    for (size_t i = 0; i < found; ++i) {
      int events = (waits[i].Read ? POLLIN : 0) | (waits[i].Write ? POLLOUT : 0);
      fds[count++] = {waits[i].Fd, static_cast<short>(events), 0};
    }
  }
  int toMinute = sys.SystemClock ? MsToNextMinute(sys.SystemClock->Now()) : -1;
  int watchMs = sys.CallerLine && sys.CallerLine->NeedsCarrierWatch() ? watchMs_ : -1;
  int timeoutMs = WaitTimeoutMs(maxMs, toMinute, pendingKeyMs, watchMs);
  if (longestMs_ >= 0 && (timeoutMs < 0 || timeoutMs > longestMs_)) timeoutMs = longestMs_;

  int ready = WaitOn(fds, count, timeoutMs);
  if (ready <= 0) return;  // the time is up, or a signal (EINTR) for the door to look at
  line.TakeWhatWoke(fds);
  if (keyboardAt >= 0 && fds[keyboardAt].revents) sys.LocalKeyboard->TakeIn();
  if (displayAt >= 0 && fds[displayAt].revents) {
    sys.Display->TakeRoom((fds[displayAt].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0);
  }
  for (nfds_t i = watchersFrom; i < count; ++i) {
    if (fds[i].revents) {
      sys.Watchers->Serve();
      break;
    }
  }
}

// Sleep MS milliseconds on through signals; a hang-up signal or the caller's carrier going ends
// the sleep early. The line is waited on meanwhile, so that output waiting for room goes on
// out and a hang-up wakes the sleep.
void PollWaiter::Pause(int ms) {
  Services& sys = Sys();
  if (FlushFoundTheCallerGone(sys) || ms <= 0 || HangupRequested()) return;
  struct timespec until {};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += (ms % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  for (;;) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long leftNs = (until.tv_sec - now.tv_sec) * 1000000000LL + (until.tv_nsec - now.tv_nsec);
    if (leftNs <= 0) return;
    long leftMs = static_cast<long>((leftNs + 999999) / 1000000);  // never short of the time
    struct pollfd fds[2];
    nfds_t count = 0;
    LineInWait line;
    line.Offer(sys.CallerLine, fds, count);
    bool watched = sys.CallerLine && sys.CallerLine->NeedsCarrierWatch() && count > 0;
    int timeoutMs = static_cast<int>(leftMs);
    if (watched && timeoutMs > watchMs_) timeoutMs = watchMs_;
    if (longestMs_ >= 0 && timeoutMs > longestMs_) timeoutMs = longestMs_;
    int ready = WaitOn(fds, count, timeoutMs);
    if (HangupRequested()) return;
    if (ready > 0) line.TakeWhatWoke(fds);
    if ((ready > 0 || watched) && !(sys.CallerLine->Status() & StatusCarrier)) return;
  }
}

}  // namespace

std::unique_ptr<Waiter> MakePollWaiter(int watchMs, int longestMs) {
  return std::make_unique<PollWaiter>(watchMs, longestMs);
}

std::unique_ptr<Waiter> MakePollWaiter() {
  return MakePollWaiter(WaitCapMs, -1);
}

}  // namespace cordavel::platform
