// How the door ends: an exit reason or a run-time error unwinds to main, which runs the exit
// chain once; the end of a sysop chat unwinds to the top of the main menu.
#pragma once

#include "platform/ending.h"

namespace cordavel {

// Exit reasons: 0 quit or punt, 1 carrier lost, 2 time used up, 3 inactivity, 4 EXITINFO.BBS
// missing, 5 DOOR.SYS missing, 6 directory check failed, 7 clear-to-send time-out.
class ExitReason : public platform::Ending {
 public:
  explicit ExitReason(int reason) : Reason(reason) {}
  int Reason;
};

// The call refused at its start, before anything of it has run (its node held by a running
// door, a drop file's node that is no number from 1 to 65535): the BBS gets exit code 64, as for
// a command line the door cannot run, and no file of the call is touched on the way out.
constexpr int StartRefused = 64;

// End the program with exit REASON.
[[noreturn]] inline void EndProgram(int reason) {
  throw ExitReason(reason);
}

// Thrown when a sysop chat ends: the interrupted activity is abandoned and the main menu starts
// again from its top.
class ChatEnded : public platform::Ending {};

}  // namespace cordavel
