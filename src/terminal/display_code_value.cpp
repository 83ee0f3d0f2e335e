/*
 * Turns a fact code of a display file into the text shown in its place. The piece's code picks one
 * of two letter tables, and its last byte picks the entry. Values are read from the shared session
 * and terminal state at each call.
 */
#include "terminal/display_code_value.h"

#include <string>

#include "terminal/date_time.h"
#include "terminal/output.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"
#include "terminal/text_case.h"
#include "terminal/text_util.h"

namespace cordavel {

namespace {

std::string GraphicsText() {
  return TerminalState.Graphics == 1 ? "YES" : "NO";
}

// The value of the Ctrl-F code LETTER.
std::string CallerFactValue(char letter) {
  // Letters match by exact case, so 'a' gives N/A.
  switch (letter) {
    case 'A':
      return ProperCase(SessionInfo.UserName);
    case 'B':
      return ProperCase(SessionInfo.Location);
    case 'C':
      return "Hidden";
    case 'W':
      return ProperCase(SessionInfo.UserFirstName);
    case 'X':
      return GraphicsText();
    default:
      return "N/A";
  }
}

// The value of the Ctrl-K code LETTER.
std::string SessionFactValue(char letter) {
  switch (letter) {
    case 'I':
      return TimeText();
    case 'J':
      return DateText();
    case 'L':
    case 'N':
    case 'P':
      return "0";
    case 'O':
      return NumberText(TerminalState.TimeLeft);
    case 'R': {
      // The connection speed figure: the speed text up to its first space.
      size_t space = SessionInfo.BaudText.find(' ');
      // "2400 BAUD" would give "2400"; text with no space gives an empty string, not the whole
      // text.
      return space == std::string::npos ? "" : SessionInfo.BaudText.substr(0, space);
    }
    case 'W':
      // Unlike Ctrl-F W, this skips ProperCase.
      return SessionInfo.UserFirstName;
    case 'X':
      return GraphicsText();
    default:
      return "N/A";
  }
}

}  // namespace

std::string DisplayCodeValue(LinePiece piece) {
  switch (piece.Code) {
    case DisplayCode::CallerFact:
      // FirstPiece gives a fact two bytes, so back() is the letter, not the control byte.
      return CutText(CallerFactValue(piece.Bytes.back()), CodeTextLimit);
    case DisplayCode::SessionFact:
      return CutText(SessionFactValue(piece.Bytes.back()), CodeTextLimit);
    default:
      return "N/A";
  }
}

}  // namespace cordavel
