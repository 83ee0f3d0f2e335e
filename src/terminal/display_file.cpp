#include "terminal/display_file.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/platform.h"
#include "screen/windows.h"
#include "terminal/keys.h"
#include "terminal/line_input.h"
#include "terminal/output.h"
#include "terminal/session_info.h"
#include "terminal/status_line.h"
#include "terminal/terminal_state.h"
#include "terminal/text_util.h"

namespace cordavel {

namespace {

// What one character of a display file produces is held to this many characters.
constexpr size_t OutLimit = 80;

constexpr uint8_t CtrlA = 1;
constexpr uint8_t CtrlB = 2;
constexpr uint8_t CtrlC = 3;
constexpr uint8_t CtrlD = 4;
constexpr uint8_t CtrlE = 5;
constexpr uint8_t CtrlF = 6;
constexpr uint8_t CtrlK = 11;
constexpr uint8_t CtrlL = 12;
constexpr uint8_t CtrlW = 23;
constexpr uint8_t Escape = 27;

// Whether byte C of a display file is acted on rather than shown as it is (an escape only
// sometimes, when it clears the screen).
bool IsFileCode(uint8_t c) {
  switch (c) {
    case CtrlA:
    case CtrlB:
    case CtrlC:
    case CtrlD:
    case CtrlE:
    case CtrlF:
    case CtrlK:
    case CtrlL:
    case CtrlW:
    case Escape:
      return true;
    default:
      return false;
  }
}

std::string GraphicsText() {
  return TerminalState.Graphics == 1 ? "YES" : "NO";
}

// The value of the Ctrl-F code LETTER.
std::string FileCodeValue(char letter) {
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
std::string KeyCodeValue(char letter) {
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
      return space == std::string::npos ? "" : SessionInfo.BaudText.substr(0, space);
    }
    case 'W':
      return SessionInfo.UserFirstName;
    case 'X':
      return GraphicsText();
    default:
      return "N/A";
  }
}

// Write TEXT to the local console, keeping the console above the status area: the console takes
// the text up to where its cursor leaves line 23, the status area is kept, and so on.
void ShowOnConsole(std::string_view text) {
  platform::VideoScreen* video = platform::Sys().Video;
  if (!TerminalState.StatusLineOn || !video) {
    ConsoleWrite(text);
    return;
  }
  while (!text.empty()) {
    text.remove_prefix(video->ConsoleWriteAbove(text, 23));
    if (video->CursorLine > 23) {
      int column = video->CursorColumn;
      KeepStatusLine();
      video->SetCursor(column, 23);
    }
  }
}

// Send the text of a display file to the caller and to the local console. The console shows
// each character once the line has taken it: before the door waits for the line (when hot keys
// may run) it is brought up to what was taken, and so it is when an ending stops the sending.
void ShowFileText(std::string_view out) {
  size_t shown = 0;
  auto showUpTo = [&](size_t upTo) {
    ShowOnConsole(out.substr(shown, upTo - shown));
    shown = upTo;
  };
  if (!TerminalState.LocalMode) SendBytes(out, showUpTo);
  showUpTo(out.size());
}

// Wait until the caller (or the sysop) presses Enter; other keys are dropped unseen.
void WaitForEnter() {
  while (GetKey() != 13) {
  }
}

// Ask "More?" at a page end; false when the caller answers N.
bool PageGoesOn(uint8_t fileColor, uint8_t promptColor) {
  SetColor(Color{.Fore = promptColor});
  DisplayText(Color{.Fore = promptColor}, "More? (Y,n) ");
  uint8_t key;
  do {
    key = UpperKey(GetKey());
    if (key == 13) key = 'Y';
  } while (key != 'Y' && key != 'N');
  for (int i = 0; i < 12; ++i) EraseBack(' ');
  if (fileColor != 0) SetColor(Color{.Fore = fileColor});
  return key == 'Y';
}

}  // namespace

// Where a display file is looked for.
std::string DisplayFilePath(std::string_view fileName, std::string_view dir) {
  std::string path(dir);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += fileName;
  return path;
}

// Show a display file to the caller and on the local screen, acting on its control codes and
// asking "More?" at page ends when paging is asked for.
void ShowFile(uint8_t fileColor, uint8_t pauseMode, uint8_t promptColor, std::string_view fileName,
              std::string_view dir) {
  if (TerminalState.StatusLineOn) DrawStatusLine();
  if (fileColor > 15) fileColor = 0;
  if (promptColor > 15) promptColor = 0;

  std::string path = UpperCase(DisplayFilePath(fileName, dir));
  if (path.find('.') == std::string::npos) {
    if (TerminalState.Graphics == 1 && FileExists(path + ".ANS")) {
      // An ANSI file is shown raw: no colour changes, no paging.
      path += ".ANS";
      fileColor = 0;
      pauseMode = 0;
      promptColor = 0;
    } else {
      path += ".ASC";
    }
  }

  platform::DosFile file;
  if (!file.TryOpenForReading(path)) {
    DisplayText(Blue, "ShowFile Error: missing file: ");
    DisplayLine(Magenta, path);
    return;
  }
  if (fileColor != 0) SetColor(Color{.Fore = fileColor});

  uint16_t lineCount = 0;
  bool noPause = false;
  const uint8_t screenLines = TerminalState.ScreenLines;
  while (!file.AtEnd()) {
    // The session check, and the sysop's hot keys, once a line: a long file, or one that pauses
    // often, must not outlast the caller, the time limit or Alt-X.
    CheckSession();
    CheckSysopKeys();
    ++lineCount;
    std::string line = file.CheckedReadLine(255);
    if (line.empty()) {
      ShowFileText("\r\n");
      continue;
    }
    for (size_t j = 0; j < line.size(); ++j) {
      // Characters that stand for themselves go out together, up to the line's last one.
      size_t plain = j;
      while (plain + 1 < line.size() && !IsFileCode(static_cast<uint8_t>(line[plain]))) ++plain;
      if (plain > j) {
        ShowFileText(std::string_view(line).substr(j, plain - j));
        j = plain - 1;
        continue;
      }
      auto c = static_cast<uint8_t>(line[j]);
      std::string out(1, line[j]);
      switch (c) {
        case CtrlA:
          WaitForEnter();
          out.clear();
          break;
        case CtrlB:
        case CtrlC:
          out.clear();
          break;
        case CtrlD:
          noPause = false;
          out.clear();
          break;
        case CtrlE:
          noPause = true;
          out.clear();
          break;
        case CtrlL:
          ClearScreen();
          out.clear();
          break;
        case CtrlF:
        case CtrlK:
          if (j + 1 < line.size()) {
            ++j;
            out = CutText(c == CtrlF ? FileCodeValue(line[j]) : KeyCodeValue(line[j]), OutLimit);
          } else {
            out = "N/A";
          }
          break;
        case Escape:
          if (line.compare(j + 1, 3, "[2J") == 0) {
            ClearScreen();
            j += 3;
            out.clear();
          }
          break;
        case CtrlW:
          // The pause ends early when the caller hangs up, and the call ends with it.
          Delay(1000);
          CheckSession();
          out.clear();
          break;
        default:
          break;
      }
      bool lastOfLine = j + 1 == line.size();
      if (lastOfLine) out = CutText(out + "\r\n", OutLimit);
      ShowFileText(out);
      if (lastOfLine && promptColor != 0 && screenLines != 0 && lineCount % screenLines == 0 &&
          !noPause && pauseMode == 2 && !PageGoesOn(fileColor, promptColor)) {
        file.CheckedClose();
        return;
      }
    }
  }
  file.CheckedClose();
  if (TerminalState.StatusLineOn) DrawStatusLine();
}

// Whether any directory entry (file, directory, hidden or not) answers to PATH.
bool FileExists(std::string_view path) {
  return platform::DirectoryEntryExists(CutText(path, 79));
}

// Today's date as mm-dd-yy.
std::string DateText() {
  platform::DateTime now = TimeNow();
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", now.Month, now.Day, now.Year % 100);
  return text;
}

// The time of day as hh:mm:ss.
std::string TimeText() {
  platform::DateTime now = TimeNow();
  char text[40];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.Hour, now.Minute, now.Second);
  return text;
}

// The local date and time now.
platform::DateTime TimeNow() {
  platform::Clock* clock = platform::Sys().SystemClock;
  return clock ? clock->Now() : platform::DateTime{};
}

// Wait MS milliseconds.
void Delay(int ms) {
  if (platform::Sys().Wait) platform::Sys().Wait->Pause(ms);
}

}  // namespace cordavel
