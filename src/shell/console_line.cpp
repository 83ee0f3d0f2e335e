/*
 * Writes each note to the console first, then passes it to the copy hook if one is set.
 */
#include "shell/console_line.h"

#include <string>

#include "terminal/output.h"
#include "terminal/screen_blocks.h"
#include "terminal/terminal_state.h"

namespace cordavel {

void (*ConsoleLineCopy)(std::string_view text) = nullptr;

void ConsoleLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  ConsoleWrite(line);
  if (TerminalState.StatusLineOn) KeepStatusLine();
  // The copy gets TEXT without the CR LF; main's hook adds its own newline.
  if (ConsoleLineCopy) ConsoleLineCopy(text);
}

}  // namespace cordavel
