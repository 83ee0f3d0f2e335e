// Processor time of a door that waits for a key on an idle socket line: a child process runs
// the key-wait passes (clock and carrier check, status, wait for input) on fd:N of a socket pair
// for the given seconds, and the parent prints the child's user and system time.
// Usage: idle_cpu [seconds] [watch]; "watch" makes every wait end after a quarter of a second,
// as it does on a serial device whose carrier has to be looked at.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "platform/posix/poll_waiter.h"
#include "platform/signals.h"
#include "platform/waiter.h"

namespace {

double Seconds(const struct timeval& t) {
  return t.tv_sec + t.tv_usec / 1e6;
}

double MonotonicSeconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// Wait for a key on the line until SECONDS have passed, as the door's key wait does; the
// number of passes.
long WaitForAKey(int fd, double seconds, bool watch) {
  using namespace cordavel;
  platform::InstallSignalHandlers();
  auto line = platform::MakeLine("fd:" + std::to_string(fd));
  auto waiter = watch ? platform::MakePollWaiter(platform::WaitCapMs, platform::WaitCapMs)
                      : platform::MakePollWaiter();
  auto clock = platform::MakeSystemClock();
  platform::Services services;
  services.CallerLine = line.get();
  services.SystemClock = clock.get();
  services.Wait = waiter.get();
  platform::UseServices(services);
  if (line->Initialise(0) != platform::DriverSignature) return -1;

  long passes = 0;
  double end = MonotonicSeconds() + seconds;
  for (double now = MonotonicSeconds(); now < end; now = MonotonicSeconds()) {
    ++passes;
    (void)clock->Now();                                                       // the minute check
    if (!(line->Status() & platform::StatusCarrier)) break;                   // the carrier check
    if (line->Status() & platform::StatusDataWaiting) (void)line->Receive();  // a caller's key
    // The benchmark's own end is the only limit given; the door passes none.
    waiter->WaitForInput(static_cast<int>((end - now) * 1000) + 1);
  }
  static platform::Services none;
  platform::UseServices(none);
  return passes;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  bool watch = argc > 2 && std::string(argv[2]) == "watch";
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
    std::perror("socketpair");
    return 1;
  }
  std::fflush(stdout);
  pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    close(pair[0]);
    long passes = WaitForAKey(pair[1], seconds, watch);
    std::printf("passes %ld\n", passes);
    std::fflush(stdout);
    _exit(passes < 0 ? 1 : 0);
  }
  close(pair[1]);
  double started = MonotonicSeconds();
  int status = 0;
  waitpid(child, &status, 0);
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  double user = Seconds(usage.ru_utime);
  double system = Seconds(usage.ru_stime);
  std::printf("waited %.2f s: cpu %.4f s (user %.4f, system %.4f)\n", MonotonicSeconds() - started,
              user + system, user, system);
  close(pair[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
