/*
 * Passes a stored order's record to the command named in the environment, and logs a line when the
 * start fails or the input falls short.
 */
#include "ordering/order_hook.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/command_starter.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "terminal/date_time.h"
#include "terminal/session_info.h"

namespace cordavel {

namespace {

constexpr const char* HookVariable = "CORDAVEL_ORDER_HOOK";
constexpr const char* LogName = "CORDAVEL.LOG";

// Append one dated line to CORDAVEL.LOG.
void LogLine(const std::string& text) {
  platform::DosFile log;
  // Opened and closed for each line, so the log is not held between entries.
  log.CheckedOpen(LogName, platform::OpenMode::AppendExclusive);
  log.CheckedWriteLine("Date : " + DateText() + " At " + TimeText() + " " + text);
  log.CheckedClose();
}

}  // namespace

void StartOrderHook(std::string_view record) {
  platform::Services& sys = platform::Sys();
  if (!sys.Env || !sys.Commands) return;
  std::string command = sys.Env->Get(HookVariable);
  // A value of only blanks and tabs counts as unset, like an empty one.
  if (command.find_first_not_of(" \t") == std::string::npos) return;

  std::vector<std::pair<std::string, std::string>> environment;
  // Without a positive node number the variable is left out, not passed as 0.
  if (SessionInfo.NodeNumber > 0) {
    environment.emplace_back("CORDAVEL_NODE", std::to_string(SessionInfo.NodeNumber));
  }
  platform::CommandStart start = sys.Commands->Start(command, record, environment);
  if (!start.Started) {
    LogLine("Order hook could not be started: " + command + ": " + start.Why);
  } else if (start.InputGiven < record.size()) {
    LogLine("Order hook was given only " + std::to_string(start.InputGiven) + " of the " +
            std::to_string(record.size()) + " bytes of the record: " + command);
  }
}

}  // namespace cordavel
