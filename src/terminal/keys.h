// Key input and the session watchdogs: time left, inactivity and carrier.
#pragma once

#include <cstdint>

namespace cordavel {

// Wait for one key from either side and return it; runs the sysop hot keys and the watchdogs.
uint8_t GetKey();

// Count clock minutes, watch the carrier; may end the program.
void CheckSession();

// Whether the caller has gone (a lost carrier, a hang-up signal): what CheckSession ends the call
// on.
bool CallerGone();

// Whether CheckSession would act now (a new minute, carrier lost, a hang-up signal), and whether
// CheckSysopKeys has a key to take: a busy loop may leave the screen unsettled while neither has.
bool SessionCheckDue();
bool SysopKeyWaiting();

// The once-a-minute step of CheckSession.
void MinuteTick();

// Run a sysop hot key waiting on the local keyboard while the door is busy (sending a display
// file, waiting for the caller to take its output); other local keys are kept for GetKey.
void CheckSysopKeys();

// Wait, with a session check and the sysop's hot keys on every wake, until the caller's line
// has room for another byte; the time limit, inactivity (the caller taking no byte), Alt-X and
// a hang-up end the call meanwhile.
void WaitForRoom();

// One wait of the door while a device of the PC's keeps it waiting (the printer): the session
// check and the sysop's keys, then the door's wait for at most MAX_MS (-1: no limit).
void WaitForDevice(int maxMs);

// Wait, through the door's one poll and at most MAX_MS, until the caller's terminal has answered
// what the line asked it once it opened (its terminal type, its window size); the session checks
// run meanwhile.
void WaitForCallerTerminal(int maxMs);

}  // namespace cordavel
