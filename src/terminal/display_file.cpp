#include "terminal/display_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/platform.h"
#include "terminal/caller_screen.h"
#include "terminal/color.h"
#include "terminal/date_time.h"
#include "terminal/display_code_value.h"
#include "terminal/display_codes.h"
#include "terminal/display_output.h"
#include "terminal/keys.h"
#include "terminal/output.h"
#include "terminal/status_line.h"
#include "terminal/terminal_state.h"
#include "terminal/text_case.h"
#include "terminal/text_util.h"

namespace cordavel {

namespace {

// Whether the look between two lines of a display file is due: the session check and the
// sysop's keys once the clock has moved on since LOOKED_AT (the tick of the last look, which is
// kept), a hang-up at every line. Between two ticks of the clock neither the minute can change
// nor a key come in (the keyboard looks at most once a tick), and a screen's lines on a fast
// line take a few hundred nanoseconds each.
bool LookDue(uint64_t& lookedAt) {
  platform::Clock* clock = platform::Sys().SystemClock;
  uint64_t tick = clock ? clock->Tick() : lookedAt + 1;
  if (tick != lookedAt) {
    lookedAt = tick;
    return SessionCheckDue() || SysopKeyWaiting();
  }
  return CallerGone();
}

// Whether the file's next line, and the byte after it, are in its read buffer: reading them
// takes no read that could fail.
bool LineAtHand(platform::DosFile& file) {
  std::string_view ahead = file.Buffered();
  // An end-of-text mark before the line end ends the reading where it stands.
  size_t end = ahead.find('\r');
  end = std::min(end, ahead.substr(0, end).find('\n'));
  return end != std::string_view::npos && end + 2 < ahead.size();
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

// The path of the display file to open for FILE_NAME in DIR: upper-cased, and without an
// extension the ANSI form for an ANSI caller when there is one (shown raw: no colour changes, no
// paging, the colours and the pause mode set to 0), the plain one otherwise.
std::string ChosenPath(std::string_view fileName, std::string_view dir, uint8_t& fileColor,
                       uint8_t& pauseMode, uint8_t& promptColor) {
  std::string path = UpperCase(DisplayFilePath(fileName, dir));
  if (path.find('.') != std::string::npos) return path;
  if (TerminalState.Graphics == 1 && FileExists(path + ".ANS")) {
    fileColor = 0;
    pauseMode = 0;
    promptColor = 0;
    return path + ".ANS";
  }
  return path + ".ASC";
}

// A display file being shown: its text on the way out, and, when paging is asked for, the pages
// of the caller's screen. Pages are counted in the rows the caller's screen shows (a line longer
// than the screen is wide takes more than one), and hold as many as the caller's window has
// above its last row, where "More?" stands: the page length, or fewer rows when the caller's
// telnet client reports a smaller window. The first page leaves in view what the screen shows
// above the file since it was cleared (up to half a page).
class Showing {
 public:
  Showing(platform::DosFile& file, DisplayOutput& output, bool paged, uint8_t fileColor,
          uint8_t promptColor);
  // Show LINE, a line the line reader gave; whether the caller answered N to "More?" after it.
  bool ShowLine(std::string_view line);

  // After the door acted on something between lines (the text gathered has gone out).
  void SentSoFar();

 private:
  void Add(std::string_view text);
  std::string ActOn(LinePiece piece);
  bool PageStops(bool canPause);

  platform::DosFile& file_;
  DisplayOutput& output_;
  const bool paged_;
  const uint8_t fileColor_;
  const uint8_t promptColor_;
  // Ctrl-E turns the pauses off until Ctrl-D.
  bool noPause_ = false;
  int pageLines_ = TerminalState.ScreenLines;
  // The caller's screen as the text gathered so far leaves it.
  CallerScreen shown_ = TerminalState.CallerShown;
  int pageStart_ = 0;
  int pageRows_ = 0;
};

Showing::Showing(platform::DosFile& file, DisplayOutput& output, bool paged, uint8_t fileColor,
                 uint8_t promptColor)
    : file_(file),
      output_(output),
      paged_(paged),
      fileColor_(fileColor),
      promptColor_(promptColor) {
  if (!paged_) return;
  if (platform::Line* callerLine = platform::Sys().CallerLine) {
    TerminalState.CallerRows = callerLine->Terminal().Rows;
  }
  if (TerminalState.CallerRows >= 2)
    pageLines_ = std::min(pageLines_, TerminalState.CallerRows - 1);
  int above = shown_.Rows() <= pageLines_ / 2 ? shown_.Rows() : 0;
  pageStart_ = shown_.Rows();
  pageRows_ = pageLines_ - above;
}

// Gather TEXT to go to the caller.
void Showing::Add(std::string_view text) {
  output_.Add(text);
  if (paged_) shown_.Feed(text);
}

// The caller's screen as it stands, a new page after a clear.
void Showing::SentSoFar() {
  if (!paged_) return;
  shown_ = TerminalState.CallerShown;
  if (shown_.Rows() < pageStart_) {
    pageStart_ = shown_.Rows();
    pageRows_ = pageLines_;
  }
}

// Act on the code PIECE; what it shows.
std::string Showing::ActOn(LinePiece piece) {
  switch (piece.Code) {
    case DisplayCode::Text:
      return std::string(piece.Bytes);
    case DisplayCode::WaitForEnter:
      output_.Settle();
      WaitForEnter();
      SentSoFar();
      return {};
    case DisplayCode::Nothing:
      return {};
    case DisplayCode::PausesOn:
      noPause_ = false;
      return {};
    case DisplayCode::PausesOff:
      noPause_ = true;
      return {};
    case DisplayCode::ClearScreen:
      output_.Settle();
      ClearScreen();
      SentSoFar();
      return {};
    case DisplayCode::PauseSecond:
      // The pause ends early when the caller hangs up, and the call ends with it.
      output_.Settle();
      Delay(1000);
      CheckSession();
      SentSoFar();
      return {};
    case DisplayCode::CallerFact:
    case DisplayCode::SessionFact:
    case DisplayCode::NoLetter:
      return DisplayCodeValue(piece);
  }
  return {};
}

// A line's text goes out in runs between its codes; the line end is held, with what the line's
// last code shows, to the limit of one code's text. An empty line never asks "More?".
bool Showing::ShowLine(std::string_view line) {
  if (line.empty()) {
    Add("\r\n");
    PageStops(false);
    return false;
  }
  size_t lastCodeText = 0;
  for (size_t at = 0; at < line.size();) {
    LinePiece piece = FirstPiece(line.substr(at));
    at += piece.Bytes.size();
    if (piece.Code == DisplayCode::Text) {
      Add(piece.Bytes);
      lastCodeText = 0;
      continue;
    }
    std::string value = ActOn(piece);
    Add(value);
    lastCodeText = value.size();
  }
  Add(LineEndAfterCode(lastCodeText));
  return PageStops(true);
}

// At a line's end, when paging is asked for: whether the caller answers N to "More?". An empty
// line (CAN_PAUSE false) never asks: the page ends after the next line that is not empty. A page
// that ends while pauses are off runs on to the next page end.
bool Showing::PageStops(bool canPause) {
  if (!paged_ || !canPause || shown_.Rows() - pageStart_ < pageRows_) return false;
  // The last line needs no "More?": what follows the file is shown in the row it leaves.
  if (file_.AtEnd()) return false;
  if (noPause_) {
    pageStart_ += pageRows_;
    pageRows_ = pageLines_;
    return false;
  }
  output_.Settle();
  bool stops = !PageGoesOn(fileColor_, promptColor_);
  shown_ = TerminalState.CallerShown;
  pageStart_ = shown_.Rows();
  pageRows_ = pageLines_;
  return stops;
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
FileShown ShowFile(uint8_t fileColor, uint8_t pauseMode, uint8_t promptColor,
                   std::string_view fileName, std::string_view dir) {
  if (TerminalState.StatusLineOn) DrawStatusLine();
  if (fileColor > 15) fileColor = 0;
  if (promptColor > 15) promptColor = 0;
  std::string path = ChosenPath(fileName, dir, fileColor, pauseMode, promptColor);

  platform::DosFile file;
  if (!file.TryOpenForReading(path)) {
    DisplayText(Blue, "ShowFile Error: missing file: ");
    DisplayLine(Magenta, path);
    return FileShown{.Whole = false};
  }
  file.TakeUtf8Text();
  if (fileColor != 0) SetColor(Color{.Fore = fileColor});

  // The text of the lines is gathered and goes out in runs: before anything else reaches the
  // caller or the screen, before a read that could fail, and at the end.
  DisplayOutput output(file);
  // Without paging no line can stop the file, so a line that goes out as it stands in the file
  // is taken straight from the read buffer.
  const bool paged = promptColor != 0 && TerminalState.ScreenLines != 0 && pauseMode == 2;
  Showing showing(file, output, paged, fileColor, promptColor);
  std::string line;
  uint64_t lookedAt = 0;
  for (;;) {
    PlainLine asItStands = paged ? PlainLine{} : PlainLineAhead(file.Buffered());
    // A line of a UTF-8 file with letters beyond ASCII is converted by the text reader.
    if (asItStands.Taken != 0 && !file.ReadsAsStored(file.Buffered().substr(0, asItStands.Text)))
      asItStands = {};
    // A plain line is at hand with the byte after it, so it is neither the end nor a read.
    if (output.PendingFull() || (asItStands.Taken == 0 && !LineAtHand(file))) output.Send();
    if (asItStands.Taken == 0 && file.AtEnd()) break;
    // The session check, and the sysop's hot keys, once a line: a long file, or one that pauses
    // often, must not outlast the caller, the time limit or Alt-X.
    if (LookDue(lookedAt)) {
      output.Settle();
      CheckSession();
      CheckSysopKeys();
      showing.SentSoFar();
    }
    if (asItStands.Taken != 0) {
      output.AddLine(file.Position(), asItStands.Taken, file.Buffered().substr(0, asItStands.Text));
      file.TakeLine(asItStands.Taken);
      continue;
    }
    file.CheckedReadLine(line, 255);
    if (showing.ShowLine(line)) {
      uint64_t stoppedAt = file.Position();
      file.CheckedClose();
      return FileShown{.Whole = false, .StoppedAt = stoppedAt};
    }
  }
  output.Finish();
  file.CheckedClose();
  if (TerminalState.StatusLineOn) DrawStatusLine();
  return {};
}

// Whether any directory entry (file, directory, hidden or not) answers to PATH.
bool FileExists(std::string_view path) {
  return platform::DirectoryEntryExists(CutText(path, 79));
}

}  // namespace cordavel
