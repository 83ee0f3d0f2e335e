#include "terminal/display_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/video.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "terminal/caller_screen.h"
#include "terminal/date_time.h"
#include "terminal/keys.h"
#include "terminal/line_input.h"
#include "terminal/output.h"
#include "terminal/screen_blocks.h"
#include "terminal/session_info.h"
#include "terminal/status_line.h"
#include "terminal/terminal_state.h"
#include "terminal/text_case.h"
#include "terminal/text_util.h"
#include "terminal/transmit.h"
#include "text/text_scan.h"

namespace cordavel {

namespace {

// What one character of a display file produces is held to this many characters.
constexpr size_t OutLimit = 80;
// The text of a display file gathered before it goes to the caller and the screen in one run.
constexpr size_t PendingLimit = 4096;
// The text that the caller has been sent and the local console has still to show, at the most:
// the caller gets a file of up to this size (or up to its first code, wait or question) before
// the console catches up with it.
constexpr size_t BacklogLimit = 131072;

constexpr uint8_t CtrlA = 1;
constexpr uint8_t CtrlB = 2;
constexpr uint8_t CtrlC = 3;
constexpr uint8_t CtrlD = 4;
constexpr uint8_t CtrlE = 5;
constexpr uint8_t CtrlF = 6;
constexpr uint8_t CtrlK = 11;
constexpr uint8_t CtrlL = 12;
constexpr uint8_t CtrlW = 23;
constexpr uint8_t EndOfText = 26;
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

// Write TEXT to the local console, keeping the console above the status area when it is on: the
// lines above it scroll in CONSOLE, which is settled before the screen is written any other way.
void ShowOnConsole(platform::ConsoleAbove* console, std::string_view text) {
  if (!TerminalState.StatusLineOn || !console) {
    if (console) console->Settle();
    ConsoleWrite(text);
    return;
  }
  console->Write(text);
}

// The text of a display file gathered to go to the caller in one run. The runs of it that are
// lines of the file as they stand there are noted with where they stand.
struct Pending {
  struct FromFile {
    size_t At;        // where in Text
    size_t Size;      // how much of Text
    uint64_t Start;   // where in the file
    size_t FileSize;  // how much of the file (a lone LF is sent as CR LF)
  };
  std::string Text;
  std::vector<FromFile> Lines;

  // Add the line of the file at START, taking TAKEN bytes there, whose characters are TEXT.
  void AddLine(uint64_t start, size_t taken, std::string_view text) {
    size_t sent = text.size() + 2;
    if (!Lines.empty() && Lines.back().At + Lines.back().Size == Text.size() &&
        Lines.back().Start + Lines.back().FileSize == start) {
      Lines.back().Size += sent;
      Lines.back().FileSize += taken;
    } else {
      Lines.push_back({Text.size(), sent, start, taken});
    }
    Text += text;
    Text += "\r\n";
  }
  void Clear() {
    Text.clear();
    Lines.clear();
  }
};

// What the caller has been sent of a display file and the local console has still to show. The
// lines that went out as they stand in the file are kept as where they stand, and the console
// reads them again from the file when it catches up: the file's pages are in memory already,
// where a copy would take fresh pages of the door's own while the caller waits (16 page faults
// for a 64 KiB file). Everything else is kept as text.
class Backlog {
 public:
  Backlog() { pieces_.reserve(MaxPieces); }
  // Text that the file does not hold as it was sent (codes' values, other line ends).
  void AddText(std::string_view text) {
    if (text.empty()) return;
    text_ += text;
    Add(false, 0, text.size(), text.size());
  }
  // SENT bytes that were the file's FILESIZE bytes at START, lines as they stand.
  void AddLines(uint64_t start, size_t fileSize, size_t sent) { Add(true, start, fileSize, sent); }
  // Bring the console up to the caller: show it all, reading FILE's lines again. AFTER (when
  // given) runs after every piece (the lines of one read buffer, or the text between them) and
  // may stop the showing there by answering true, the rest being kept; whether it did.
  bool Show(platform::ConsoleAbove* console, platform::DosFile& file,
            const std::function<bool()>& after = nullptr);
  // What the caller was sent, in all.
  size_t Size() const { return size_; }
  // Whether the console must catch up before more joins it.
  bool Full() const { return size_ >= BacklogLimit || pieces_.size() >= MaxPieces; }

 private:
  // Runs from the file are 1 KiB at least, so 128 KiB holds about 128 of them and the text
  // between them.
  static constexpr size_t MaxPieces = 256;
  struct Piece {
    bool InFile;
    uint64_t Start;  // in the file, or in the text
    size_t Size;     // of the file, or of the text
    size_t Sent;     // what the caller was sent of it
  };
  void Add(bool inFile, uint64_t start, size_t size, size_t sent);
  std::vector<Piece> pieces_;
  std::string text_;
  size_t size_ = 0;
};

void Backlog::Add(bool inFile, uint64_t start, size_t size, size_t sent) {
  bool joins = !pieces_.empty() && pieces_.back().InFile == inFile &&
               (!inFile || pieces_.back().Start + pieces_.back().Size == start);
  if (joins) {
    pieces_.back().Size += size;
    pieces_.back().Sent += sent;
  } else {
    pieces_.push_back({inFile, inFile ? start : text_.size() - size, size, sent});
  }
  size_ += sent;
}

// Show on the console SIZE bytes of FILE at START again: lines that went out as they stand,
// a lone LF as CR LF. What can no longer be read is missed on the screen alone.
void ShowLinesAgain(platform::ConsoleAbove* console, platform::DosFile& file, uint64_t start,
                    size_t size) {
  char chunk[4096];
  bool afterCr = false;
  while (size > 0) {
    size_t got = file.ReadAgainAt(start, chunk, std::min(size, sizeof chunk));
    if (got == 0) return;
    std::string_view text(chunk, got);
    size_t from = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
      if (at > 0 ? text[at - 1] == '\r' : afterCr) continue;
      ShowOnConsole(console, text.substr(from, at - from));
      ShowOnConsole(console, "\r\n");
      from = at + 1;
    }
    ShowOnConsole(console, text.substr(from));
    afterCr = text.back() == '\r';
    start += got;
    size -= got;
  }
}

bool Backlog::Show(platform::ConsoleAbove* console, platform::DosFile& file,
                   const std::function<bool()>& after) {
  for (size_t done = 0; done < pieces_.size();) {
    const Piece& piece = pieces_[done];
    if (piece.InFile) {
      ShowLinesAgain(console, file, piece.Start, piece.Size);
    } else {
      // A piece of the text starts within text_, so its start fits a size_t on every host.
      ShowOnConsole(console,
                    std::string_view(text_).substr(static_cast<size_t>(piece.Start), piece.Size));
    }
    size_ -= piece.Sent;
    ++done;
    if (done < pieces_.size() && after && after()) {
      pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(done));
      return true;
    }
  }
  pieces_.clear();
  text_.clear();
  size_ = 0;
  return false;
}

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

// Send PENDING to the caller. The console shows each character once the line has taken it:
// before the door waits for the line (when hot keys may run) it is brought up to what was taken
// and settled; what the line took without a wait joins BACKLOG, what the console has still to
// show.
void SendFileText(platform::ConsoleAbove* console, const Pending& pending, Backlog& backlog,
                  platform::DosFile& file) {
  std::string_view out = pending.Text;
  size_t shown = 0;
  platform::Line* line = platform::Sys().CallerLine;
  // A caller who takes the text more slowly than the line sends it (a pseudo-terminal) is offered
  // the rest after every piece that the console catches up with; once the line has room again
  // there is no wait, and the console stays where it got to.
  std::function<bool()> offerRest;
  if (line && !line->PacedByLineSpeed()) {
    offerRest = [line] {
      line->Flush();
      return line->RoomInOutput();
    };
  }
  auto showUpTo = [&](size_t upTo) {
    backlog.AddText(out.substr(shown, upTo - shown));
    shown = upTo;
    if (!backlog.Show(console, file, offerRest) && console) console->Settle();
  };
  if (!TerminalState.LocalMode) SendBytes(out, showUpTo);
  if (shown != 0) {
    backlog.AddText(out.substr(shown));
    return;
  }
  // A run of lines shorter than this is kept as text with what surrounds it, so that a file
  // whose plain lines alternate with coded ones does not fill the backlog with pieces.
  constexpr size_t ShortRun = 1024;
  size_t at = 0;
  for (const Pending::FromFile& lines : pending.Lines) {
    if (lines.Size < ShortRun) continue;
    backlog.AddText(out.substr(at, lines.At - at));
    backlog.AddLines(lines.Start, lines.FileSize, lines.Size);
    at = lines.At + lines.Size;
  }
  backlog.AddText(out.substr(at));
}

// Whether the byte at AT of TEXT is a code that the door acts on (an escape only when it clears
// the screen).
bool ActsOnCodeAt(std::string_view text, size_t at) {
  auto c = static_cast<uint8_t>(text[at]);
  return c == Escape ? text.substr(at + 1, 3) == "[2J" : IsFileCode(c);
}

// Whether LINE holds no code that the door acts on, so that it goes out as it stands.
bool HoldsNoCode(std::string_view line) {
  for (size_t at = platform::ControlFreeRun(line); at < line.size();
       at += 1 + platform::ControlFreeRun(line.substr(at + 1))) {
    if (ActsOnCodeAt(line, at)) return false;
  }
  return true;
}

// The line that AHEAD (a file's read buffer) starts with, when it goes out as it stands: ended
// by CR LF or a lone LF, with the next byte in AHEAD too, at most 255 characters, and holding no
// code that the door acts on (nor an end-of-text mark or a lone CR).
struct PlainLine {
  size_t Text = 0;   // the characters before the line end
  size_t Taken = 0;  // with the line end: 0 for any other line
};
PlainLine PlainLineAhead(std::string_view ahead) {
  constexpr size_t MaxLine = 255;
  std::string_view scanned = ahead.substr(0, MaxLine + 1);
  size_t at = platform::ControlFreeRun(scanned);
  while (at < scanned.size() && ahead[at] != '\r' && ahead[at] != '\n') {
    if (ahead[at] == EndOfText || ActsOnCodeAt(ahead, at)) return {};
    at += 1 + platform::ControlFreeRun(scanned.substr(at + 1));
  }
  // The same test as LineAtHand's: the line end and two bytes more are at hand.
  if (at == scanned.size() || at + 2 >= ahead.size()) return {};
  if (ahead[at] == '\n') return {at, at + 1};
  if (ahead[at + 1] != '\n') return {};
  return {at, at + 2};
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
    return FileShown{.Whole = false};
  }
  file.TakeUtf8Text();
  if (fileColor != 0) SetColor(Color{.Fore = fileColor});

  bool noPause = false;
  const uint8_t screenLines = TerminalState.ScreenLines;
  std::optional<platform::ConsoleAbove> scrolling;
  if (platform::Sys().Video) scrolling.emplace(*platform::Sys().Video, 23);
  platform::ConsoleAbove* console = scrolling ? &*scrolling : nullptr;
  // The text of the lines is gathered and goes out in runs: before anything else reaches the
  // caller or the screen, before a read that could fail, and at the end.
  Pending pending;
  pending.Text.reserve(PendingLimit + OutLimit);
  // The backlog keeps its room from file to file.
  static Backlog backlog;
  auto catchUp = [&] { backlog.Show(console, file); };
  // However the showing ends (an ending thrown included), the console shows all that the caller
  // was sent, before anything else is written.
  struct CatchUpAtEnd {
    decltype(catchUp)& Show;
    ~CatchUpAtEnd() { Show(); }
  } catchUpAtEnd{catchUp};
  auto emit = [&] {
    SendFileText(console, pending, backlog, file);
    pending.Clear();
    if (backlog.Full()) catchUp();
  };
  // The text sent and the screen settled, before anything but the file's text reaches them.
  auto settle = [&] {
    emit();
    catchUp();
    if (console) console->Settle();
  };
  // Without paging no line can stop the file, so a line that goes out as it stands in the file
  // is taken straight from the read buffer.
  const bool paged = promptColor != 0 && screenLines != 0 && pauseMode == 2;
  // Pages are counted in the rows the caller's screen shows (a line longer than the screen is
  // wide takes more than one), and hold as many as the caller's window has above its last row,
  // where "More?" stands: the page length, or fewer rows when the caller's telnet client
  // reports a smaller window. The first page leaves in view what the screen shows above the
  // file since it was cleared (up to half a page). SHOWN is the caller's screen as the text
  // gathered so far leaves it.
  int pageLines = screenLines;
  CallerScreen shown = TerminalState.CallerShown;
  int pageStart = 0;
  int pageRows = 0;
  if (paged) {
    if (platform::Line* callerLine = platform::Sys().CallerLine) {
      TerminalState.CallerRows = callerLine->Terminal().Rows;
    }
    if (TerminalState.CallerRows >= 2)
      pageLines = std::min(pageLines, TerminalState.CallerRows - 1);
    int above = shown.Rows() <= pageLines / 2 ? shown.Rows() : 0;
    pageStart = shown.Rows();
    pageRows = pageLines - above;
  }
  // Gather TEXT to go to the caller.
  auto add = [&](std::string_view text) {
    pending.Text += text;
    if (paged) shown.Feed(text);
  };
  // After the door acted on a code (the text gathered has gone out): the caller's screen as it
  // stands, a new page after a clear.
  auto sentSoFar = [&] {
    if (!paged) return;
    shown = TerminalState.CallerShown;
    if (shown.Rows() < pageStart) {
      pageStart = shown.Rows();
      pageRows = pageLines;
    }
  };
  // At a line's end, when paging is asked for: whether the caller answers N to "More?". An
  // empty line (CAN_PAUSE false) never asks: the page ends after the next line that is not
  // empty. A page that ends while pauses are off runs on to the next page end.
  auto pageStops = [&](bool canPause) {
    if (!paged || !canPause || shown.Rows() - pageStart < pageRows) return false;
    // The last line needs no "More?": what follows the file is shown in the row it leaves.
    if (file.AtEnd()) return false;
    if (noPause) {
      pageStart += pageRows;
      pageRows = pageLines;
      return false;
    }
    settle();
    bool stops = !PageGoesOn(fileColor, promptColor);
    shown = TerminalState.CallerShown;
    pageStart = shown.Rows();
    pageRows = pageLines;
    return stops;
  };
  std::string line;
  uint64_t lookedAt = 0;
  for (;;) {
    PlainLine asItStands = paged ? PlainLine{} : PlainLineAhead(file.Buffered());
    // A line of a UTF-8 file with letters beyond ASCII is converted by the text reader.
    if (asItStands.Taken != 0 && !file.ReadsAsStored(file.Buffered().substr(0, asItStands.Text)))
      asItStands = {};
    // A plain line is at hand with the byte after it, so it is neither the end nor a read.
    if (pending.Text.size() >= PendingLimit || (asItStands.Taken == 0 && !LineAtHand(file))) emit();
    if (asItStands.Taken == 0 && file.AtEnd()) break;
    // The session check, and the sysop's hot keys, once a line: a long file, or one that pauses
    // often, must not outlast the caller, the time limit or Alt-X.
    if (LookDue(lookedAt)) {
      settle();
      CheckSession();
      CheckSysopKeys();
      sentSoFar();
    }
    if (asItStands.Taken != 0) {
      pending.AddLine(file.Position(), asItStands.Taken,
                      file.Buffered().substr(0, asItStands.Text));
      file.TakeLine(asItStands.Taken);
      continue;
    }
    file.CheckedReadLine(line, 255);
    if (line.empty()) {
      add("\r\n");
      pageStops(false);
      continue;
    }
    if (HoldsNoCode(line)) {
      add(line);
      add("\r\n");
      if (pageStops(true)) {
        uint64_t stoppedAt = file.Position();
        file.CheckedClose();
        return FileShown{.Whole = false, .StoppedAt = stoppedAt};
      }
      continue;
    }
    for (size_t j = 0; j < line.size(); ++j) {
      // Characters that stand for themselves go out together, up to the line's last one.
      size_t plain = j;
      while (plain + 1 < line.size()) {
        plain +=
            platform::ControlFreeRun(std::string_view(line).substr(plain, line.size() - 1 - plain));
        if (plain + 1 == line.size() || IsFileCode(static_cast<uint8_t>(line[plain]))) break;
        ++plain;
      }
      if (plain > j) {
        add(std::string_view(line).substr(j, plain - j));
        j = plain - 1;
        continue;
      }
      auto c = static_cast<uint8_t>(line[j]);
      char one = line[j];
      std::string_view out(&one, 1);
      std::string value;
      switch (c) {
        case CtrlA:
          settle();
          WaitForEnter();
          sentSoFar();
          out = {};
          break;
        case CtrlB:
        case CtrlC:
          out = {};
          break;
        case CtrlD:
          noPause = false;
          out = {};
          break;
        case CtrlE:
          noPause = true;
          out = {};
          break;
        case CtrlL:
          settle();
          ClearScreen();
          sentSoFar();
          out = {};
          break;
        case CtrlF:
        case CtrlK:
          if (j + 1 < line.size()) {
            ++j;
            value = CutText(c == CtrlF ? FileCodeValue(line[j]) : KeyCodeValue(line[j]), OutLimit);
          } else {
            value = "N/A";
          }
          out = value;
          break;
        case Escape:
          if (line.compare(j + 1, 3, "[2J") == 0) {
            settle();
            ClearScreen();
            sentSoFar();
            j += 3;
            out = {};
          }
          break;
        case CtrlW:
          // The pause ends early when the caller hangs up, and the call ends with it.
          settle();
          Delay(1000);
          CheckSession();
          sentSoFar();
          out = {};
          break;
        default:
          break;
      }
      bool lastOfLine = j + 1 == line.size();
      if (lastOfLine) {
        // The line end too is held to the limit of one character's text.
        std::string_view lineEnd = "\r\n";
        add(out.substr(0, OutLimit));
        add(lineEnd.substr(0, OutLimit - std::min(out.size(), OutLimit)));
      } else {
        add(out);
      }
      if (lastOfLine && pageStops(true)) {
        uint64_t stoppedAt = file.Position();
        file.CheckedClose();
        return FileShown{.Whole = false, .StoppedAt = stoppedAt};
      }
    }
  }
  emit();
  // The caller gets a long file's last bytes before the console catches up with them (a short
  // one's go with the next flush point, as every screen's do). What a caller has not taken yet
  // is offered again after every piece that the console catches up with, so the caller's line
  // does not stand idle while the console draws.
  platform::Line* callerLine = platform::Sys().CallerLine;
  if (backlog.Size() > PendingLimit && !TerminalState.LocalMode && callerLine) {
    callerLine->Flush();
    if (callerLine->OutputWaitDescriptor() >= 0) {
      backlog.Show(console, file, [callerLine] {
        if (callerLine->OutputWaitDescriptor() >= 0) callerLine->Flush();
        return false;
      });
    }
  }
  settle();
  file.CheckedClose();
  if (TerminalState.StatusLineOn) DrawStatusLine();
  return {};
}

// Whether any directory entry (file, directory, hidden or not) answers to PATH.
bool FileExists(std::string_view path) {
  return platform::DirectoryEntryExists(CutText(path, 79));
}

}  // namespace cordavel
