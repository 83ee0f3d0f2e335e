// The shell's own run-time state: what the door has done once this call.
#pragma once

namespace cordavel {

struct ShellStateRecord {
  // The waiting orders are offered to the sysop once per run.
  bool OrdersOffered = false;
};

extern ShellStateRecord ShellState;

}  // namespace cordavel
