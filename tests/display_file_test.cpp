#include "terminal/display_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "display_test_support.h"
#include "terminal/date_time.h"
#include "terminal/ending.h"
#include "terminal/output.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"

namespace cordavel {
namespace {

using testing::DoorTest;
using testing::OnBlack;
using testing::Rubbed;
using testing::TempDir;
using testing::Upper;

const std::string MorePrompt = "More? (Y,n) ";

class ShowFileTest : public DoorTest {
 protected:
  TempDir dir;
};

// A display file of LINES lines "L1".."Ln"; SPECIAL replaces some of them.
std::string NumberedFile(int lines, const std::map<int, std::string>& special = {}) {
  std::string file;
  for (int i = 1; i <= lines; ++i) {
    auto it = special.find(i);
    file += it != special.end() ? it->second : "L" + std::to_string(i);
    file += "\r\n";
  }
  return file;
}

TEST_F(ShowFileTest, PagesEveryTwentyFourLinesButNeverOnAnEmptyLine) {
  struct Case {
    const char* name;
    int lines;
    std::map<int, std::string> content;  // lines that are not "Ln": what the file holds
    std::map<int, std::string> shown;    // and what the caller sees of them
    const char* keys;
    std::set<int> promptsAfter;
    int lastShown;
  } cases[] = {
      {"enter continues", 30, {}, {}, "\r", {24}, 30},
      {"y continues", 30, {}, {}, "y", {24}, 30},
      {"other keys are ignored", 30, {}, {}, "xq5 \x1bY", {24}, 30},
      {"n stops at once", 60, {}, {}, "n", {24}, 24},
      {"exactly one page asks nothing at the end", 24, {}, {}, "", {}, 24},
      {"a page and an empty last line", 25, {{25, ""}}, {{25, ""}}, "\r", {24}, 25},
      {"two pages", 50, {}, {}, "\r\r", {24, 48}, 50},
      {"empty 24th line: the prompt after the next",
       50,
       {{24, ""}},
       {{24, ""}},
       "\r\r",
       {25, 49},
       50},
      {"empty 24th and 25th lines", 50, {{24, ""}, {25, ""}}, {{24, ""}, {25, ""}}, "\r", {26}, 50},
      {"empty 48th line", 50, {{48, ""}}, {{48, ""}}, "\r\r", {24, 49}, 50},
      {"ctrl-e stops all pauses", 75, {{1, "\x05L1"}}, {{1, "L1"}}, "", {}, 75},
      {"ctrl-d turns them on again",
       75,
       {{1, "\x05L1"},
        {30,
         "L\x04"
         "30"}},
       {{1, "L1"}, {30, "L30"}},
       "\r\r",
       {48, 72},
       75},
      {"ctrl-e on the page's last line", 50, {{24, "L24\x05"}}, {{24, "L24"}}, "", {}, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.line.Sent.clear();
    fake.line.Incoming.clear();
    dir.Write("PAGED.TXT", NumberedFile(c.lines, c.content));
    CallerTypes(c.keys);
    ShowFile(10, 2, 12, "PAGED.TXT", dir.Path());

    std::string want;
    for (int i = 1; i <= c.lastShown; ++i) {
      auto it = c.shown.find(i);
      want += (it != c.shown.end() ? it->second : "L" + std::to_string(i)) + "\r\n";
      if (c.promptsAfter.count(i)) want += MorePrompt + Rubbed(12);
    }
    EXPECT_EQ(fake.line.Sent, want);
    EXPECT_TRUE(fake.line.Incoming.empty());
  }
}

// Pages are counted in the caller's rows: a line wider than the screen takes two, a line of
// exactly 80 columns one (its line end is not sent), the rows above the file since the clear stay
// in view, and a window the caller's client reports smaller than the page sets its length.
TEST_F(ShowFileTest, PagesFillTheRowsTheCallersScreenShows) {
  struct Case {
    const char* name;
    int reportedRows;
    bool headerAbove;
    int promptAfter;
  } cases[] = {
      {"25 rows, nothing above", 0, false, 23},  // 4 rows, 2, 1 and 17: 24
      {"25 rows, a header above", 0, true, 22},  // the header's row and 23 rows
      {"a window of 24 rows", 24, false, 22},    // 23 rows and the prompt
      {"24 rows and a header", 24, true, 21},    // the header, 22 rows and the prompt
      {"a window larger than the page", 50, false, 23},
  };
  std::map<int, std::string> wide = {{5, std::string(100, 'w')}, {6, std::string(80, '=')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.line.Sent.clear();
    fake.line.Reported.Rows = c.reportedRows;
    ClearScreen();
    if (c.headerAbove) DisplayLine(LightGreen, "Here is the file.");
    dir.Write("PAGED.TXT", NumberedFile(40, wide));
    CallerTypes("n");
    ShowFile(10, 2, 12, "PAGED.TXT", dir.Path());
    std::string sent = fake.line.Sent;
    std::string last = "L" + std::to_string(c.promptAfter) + "\r\n";
    EXPECT_TRUE(sent.ends_with(last + MorePrompt + Rubbed(12))) << sent;
    EXPECT_NE(sent.find(std::string(80, '=') + "L7\r\n"), std::string::npos);
  }
}

TEST_F(ShowFileTest, PromptIsLightRedAndTheFileColourReturnsAfterIt) {
  TerminalState.Graphics = 1;
  dir.Write("RECAP.TXT", NumberedFile(25));
  CallerTypes("\r");
  ShowFile(10, 2, 12, "RECAP.TXT", dir.Path());

  std::string want = OnBlack[10];
  for (int i = 1; i <= 24; ++i) want += "L" + std::to_string(i) + "\r\n";
  // The prompt's colour is selected, then the prompt is shown in it as a display of its own.
  want += OnBlack[12] + OnBlack[12] + MorePrompt + Rubbed(12) + OnBlack[10] + "L25\r\n";
  EXPECT_EQ(fake.line.Sent, want);
}

TEST_F(ShowFileTest, OutOfRangeColoursCountAsZero) {
  struct Case {
    uint8_t fileColor;
    uint8_t promptColor;
    bool wantFileColour;  // the file colour is selected before the first line
    bool wantPrompt;
  } cases[] = {
      {3, 12, true, true},  {16, 12, false, true}, {255, 12, false, true},
      {3, 16, true, false}, {3, 0, true, false},   {0, 12, false, true},
  };
  TerminalState.Graphics = 1;
  dir.Write("LIST.TXT", NumberedFile(25));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.fileColor) << "/" << int(c.promptColor));
    fake.line.Sent.clear();
    TerminalState.CurrentFore = 15;
    if (c.wantPrompt) CallerTypes("\r");
    ShowFile(c.fileColor, 2, c.promptColor, "LIST.TXT", dir.Path());
    const std::string& sent = fake.line.Sent;
    std::string wantStart = (c.wantFileColour ? OnBlack[c.fileColor] : "") + "L1\r\n";
    EXPECT_EQ(sent.substr(0, wantStart.size()), wantStart);
    EXPECT_EQ(sent.find(MorePrompt) != std::string::npos, c.wantPrompt);
    EXPECT_NE(sent.find("L25\r\n"), std::string::npos);
  }
}

TEST_F(ShowFileTest, FileColourStaysSelectedWithoutBecomingTheCurrentColour) {
  TerminalState.Graphics = 1;
  dir.Write("MENU.ASC", "Menu\r\n");
  ShowFile(3, 0, 0, "MENU.ASC", dir.Path());
  EXPECT_EQ(fake.line.Sent, OnBlack[3] + "Menu\r\n");
  EXPECT_EQ(TerminalState.CurrentFore, 15);

  // The colours Display had selected are still current, so no sequence goes out: the caller's
  // terminal keeps showing cyan.
  fake.line.Sent.clear();
  DisplayLine(White, "after");
  EXPECT_EQ(fake.line.Sent, "after\r\n");
}

TEST_F(ShowFileTest, CodeLettersInsertTheCallersFacts) {
  SessionInfo.UserName = "JOHN SMITH-JONES";
  SessionInfo.UserFirstName = "JOHN";
  SessionInfo.Location = "SPRINGFIELD, IL";
  SessionInfo.BaudText = "14400 BPS";
  TerminalState.TimeLeft = 45;
  fake.clock.Set(2026, 12, 22, 9, 5, 3);
  TerminalState.LastMinute = 9 * 60 + 5;

  for (uint8_t graphics : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "graphics " << int(graphics));
    TerminalState.Graphics = graphics;
    const std::string yesNo = graphics ? "YES" : "NO";
    const std::map<char, std::string> fileCodes = {
        {'A', "John Smith-Jones"},
        {'B', "Springfield, Il"},
        {'C', "Hidden"},
        {'W', "John"},
        {'X', yesNo},
    };
    const std::map<char, std::string> keyCodes = {
        {'I', "09:05:03"}, {'J', "12-22-26"}, {'L', "0"},    {'N', "0"},   {'P', "0"},
        {'O', "45"},       {'R', "14400"},    {'W', "JOHN"}, {'X', yesNo},
    };
    struct Table {
      char control;
      const std::map<char, std::string>& values;
    } tables[] = {{'\x06', fileCodes}, {'\x0b', keyCodes}};
    for (const auto& table : tables) {
      std::string file;
      std::string want;
      for (int letter = 32; letter < 256; ++letter) {
        if (letter == 127) continue;
        file += std::string("[") + table.control + static_cast<char>(letter) + "]\r\n";
        auto it = table.values.find(static_cast<char>(letter));
        want += "[" + (it != table.values.end() ? it->second : std::string("N/A")) + "]\r\n";
      }
      dir.Write("CODES.TXT", file);
      fake.line.Sent.clear();
      ShowFile(0, 0, 0, "CODES.TXT", dir.Path());
      EXPECT_EQ(fake.line.Sent, want) << "control " << int(table.control);
    }
  }
}

TEST_F(ShowFileTest, SpeedCodeIsTheSpeedTextUpToItsFirstSpace) {
  struct Case {
    const char* baudText;
    const char* want;
  } cases[] = {
      {"14400 BPS", "14400"}, {"300 BAUD 8N1", "300"}, {"14400", ""}, {"", ""}, {" 2400", ""},
  };
  dir.Write("SPEED.TXT", "at \x0bR!\r\n");
  for (const auto& c : cases) {
    SessionInfo.BaudText = c.baudText;
    fake.line.Sent.clear();
    ShowFile(0, 0, 0, "SPEED.TXT", dir.Path());
    EXPECT_EQ(fake.line.Sent, std::string("at ") + c.want + "!\r\n") << c.baudText;
  }
}

TEST_F(ShowFileTest, ControlCharactersActAndShowNothing) {
  struct Case {
    const char* name;
    std::string file;
    const char* keys;
    std::string want;
    long long wantPausedMs;
    size_t wantKeysLeft;
  } cases[] = {
      {"ctrl-b and ctrl-c vanish",
       "a\x02"
       "b\x03"
       "c\r\n",
       "", "abc\r\n", 0, 0},
      {"ctrl-a waits for enter",
       "a\x01"
       "b\r\n",
       "xy\rz", "ab\r\n", 0, 1},
      {"ctrl-w pauses a second each",
       "a\x17"
       "b\x17\r\n",
       "", "ab\r\n", 2000, 0},
      {"ctrl-l clears the screen",
       "a\x0c"
       "b\r\n",
       "", "a\fb\r\n", 0, 0},
      {"esc [2J at the top clears", "\x1b[2JHello\r\n", "", "\fHello\r\n", 0, 0},
      {"esc [2J ending a line", "Hi\x1b[2J\r\nnext\r\n", "", "Hi\f\r\nnext\r\n", 0, 0},
      {"other escapes pass", "\x1b[1mX\r\n", "", "\x1b[1mX\r\n", 0, 0},
      {"half a clear passes", "\x1b[2\r\n", "", "\x1b[2\r\n", 0, 0},
      {"esc ending a line", "end\x1b\r\n", "", "end\x1b\r\n", 0, 0},
      {"code at the end of a line", "ab\x06\r\nA\r\n", "", "abN/A\r\nA\r\n", 0, 0},
      {"ctrl-k alone", "\x0b\r\n", "", "N/A\r\n", 0, 0},
      {"bell and high characters pass", "\a\xdb\xb1\r\n", "", "\a\xdb\xb1\r\n", 0, 0},
      {"a lone lf reaches the caller as cr lf", "a\nb\r\n\n", "", "a\r\nb\r\n\r\n", 0, 0},
      {"ctrl-z ends the file", "one\r\n\x1atwo\r\n", "", "one\r\n", 0, 0},
      {"a last line without its end", "one\r\ntwo", "", "one\r\ntwo\r\n", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.line.Sent.clear();
    fake.line.Incoming.clear();
    fake.waiter.PausedMs = 0;
    dir.Write("CODES.ASC", c.file);
    CallerTypes(c.keys);
    ShowFile(0, 0, 0, "CODES.ASC", dir.Path());
    EXPECT_EQ(fake.line.Sent, c.want);
    EXPECT_EQ(fake.waiter.PausedMs, c.wantPausedMs);
    EXPECT_EQ(fake.line.Incoming.size(), c.wantKeysLeft);
  }
}

TEST_F(ShowFileTest, ALongFileEndsWithTheCallAtTheNextLine) {
  // 18,000 lines, each with a one-second pause: the caller hangs up, the time runs out, or the
  // sysop presses Alt-X, and the file stops at the next line with the call.
  dir.Write("LONG.ASC", NumberedFile(18000, {{1, "L1\x17"}, {2, "L2\x17"}, {3, "L3\x17"}}));
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int wantReason;
  } cases[] = {
      {"carrier gone", [this] { fake.line.Carrier = false; }, 1},
      {"time used up",
       [] {
         TerminalState.TimeLeft = 1;
         TerminalState.LastMinute = 0;
       },
       2},
      {"Alt-X",
       [this] {
         TerminalState.SysopKeysOn = true;
         TerminalState.SysopKeyCodes[1] = std::string{'\0', 0x2D};
         TerminalState.SysopKeyProcs[1] = [] { EndProgram(0); };
         fake.keyboard.Press(0x2D);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.line.Sent.clear();
    fake.line.Carrier = true;
    TerminalState.TimeLeft = 100;
    TerminalState.LastMinute = 10 * 60;
    c.arrange();
    int reason = -1;
    try {
      ShowFile(0, 0, 0, "LONG.ASC", dir.Path());
    } catch (const ExitReason& ending) {
      reason = ending.Reason;
    }
    EXPECT_EQ(reason, c.wantReason);
    EXPECT_EQ(fake.line.Sent.find("L2"), std::string::npos);
    EXPECT_LE(fake.waiter.PausedMs, 1000);
  }
}

TEST_F(ShowFileTest, OneCharactersTextIsHeldToEightyCharacters) {
  SessionInfo.Location = std::string(100, 'x');
  const std::string shown = "X" + std::string(79, 'x');
  struct Case {
    const char* file;
    std::string want;
  } cases[] = {
      // Inside a line the value is cut; at the end of a line there is no room for its end.
      {"[\x06"
       "B]\r\n",
       "[" + shown + "]\r\n"},
      {"[\x06"
       "B\r\nnext\r\n",
       "[" + shown + "next\r\n"},
  };
  for (const auto& c : cases) {
    fake.line.Sent.clear();
    dir.Write("WIDE.TXT", c.file);
    ShowFile(0, 0, 0, "WIDE.TXT", dir.Path());
    EXPECT_EQ(fake.line.Sent, c.want);
  }
}

TEST_F(ShowFileTest, LongLineShowsItsFirst255Characters) {
  dir.Write("LONG.TXT", std::string(300, 'x') + "\r\nnext\r\n");
  ShowFile(0, 0, 0, "LONG.TXT", dir.Path());
  EXPECT_EQ(fake.line.Sent, std::string(255, 'x') + "\r\nnext\r\n");
}

TEST_F(ShowFileTest, NameWithoutExtensionChoosesAnsiOrAscii) {
  struct Case {
    const char* name;
    uint8_t graphics;
    std::vector<const char*> files;
    const char* fileName;
    char wantShown;  // first letter of the lines of the file shown
    bool wantRaw;    // no colour, no paging
  } cases[] = {
      {"ansi caller gets the ansi file raw", 1, {"MENU.ANS", "MENU.ASC"}, "MENU", 'A', true},
      {"found in any case", 1, {"menu.ans", "menu.asc"}, "menu", 'A', true},
      {"no ansi file: ascii with the arguments", 1, {"MENU.ASC"}, "MENU", 'S', false},
      {"plain caller gets the ascii file", 0, {"MENU.ANS", "MENU.ASC"}, "MENU", 'S', false},
      {"an extension is used as given", 1, {"MENU.ANS", "MENU.ASC"}, "MENU.ASC", 'S', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir text;
    for (const char* file : c.files) {
      char letter = Upper(file).ends_with(".ANS") ? 'A' : 'S';
      std::string body;
      for (int i = 1; i <= 30; ++i) body += letter + std::to_string(i) + "\r\n";
      text.Write(file, body);
    }
    TerminalState.Graphics = c.graphics;
    fake.line.Sent.clear();
    fake.line.Incoming.clear();
    if (!c.wantRaw) CallerTypes("\r");
    ShowFile(3, 2, 12, c.fileName, text.Path());

    std::string want = c.wantRaw || c.graphics == 0 ? "" : OnBlack[3];
    for (int i = 1; i <= 30; ++i) {
      want += c.wantShown + std::to_string(i) + "\r\n";
      if (i == 24 && !c.wantRaw) {
        want += (c.graphics ? OnBlack[12] + OnBlack[12] : "") + MorePrompt + Rubbed(12) +
                (c.graphics ? OnBlack[3] : "");
      }
    }
    EXPECT_EQ(fake.line.Sent, want);
    TerminalState.CurrentFore = 15;
  }
}

TEST_F(ShowFileTest, MissingFileIsReportedInBlueAndMagenta) {
  struct Case {
    const char* name;
    std::vector<const char*> files;
    const char* dirName;  // below the temporary directory
    const char* fileName;
    const char* wantTail;  // of the upper-cased path; empty when the file is shown
  } cases[] = {
      {"missing ascii file", {}, "text", "nope", "\\NOPE.ASC"},
      {"missing file with extension", {"MENU.ASC"}, "text", "menu.ans", "\\MENU.ANS"},
      {"dot in the directory adds no extension", {"MENU.ASC"}, "bbs.dir", "menu", "\\MENU"},
      {"dot in the directory, exact name there", {"MENU"}, "bbs.dir", "MENU", ""},
  };
  TerminalState.Graphics = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir text;
    std::string dirPath = text.Path() + "/" + c.dirName;
    std::filesystem::create_directories(dirPath);
    for (const char* file : c.files) text.Write(std::string(c.dirName) + "/" + file, "shown\r\n");
    fake.line.Sent.clear();
    TerminalState.CurrentFore = 15;
    ShowFile(3, 0, 0, c.fileName, dirPath);
    if (*c.wantTail == '\0') {
      EXPECT_EQ(fake.line.Sent, OnBlack[3] + "shown\r\n");
    } else {
      EXPECT_EQ(fake.line.Sent, OnBlack[1] + "ShowFile Error: missing file: " + OnBlack[5] +
                                    Upper(dirPath) + c.wantTail + "\r\n");
    }
  }
}

TEST_F(ShowFileTest, DirectoryGetsOneSeparatorBeforeTheName) {
  struct Case {
    std::string dir;
    const char* want;
  } cases[] = {
      {"", "MENU.ASC"},
      {"TEXT", "TEXT\\MENU.ASC"},
      {"TEXT\\", "TEXT\\MENU.ASC"},
      {"TEXT/", "TEXT/MENU.ASC"},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayFilePath("MENU.ASC", c.dir), c.want) << c.dir;

  // An empty directory means the working directory: a missing file is named as given.
  ShowFile(0, 0, 0, "no-such-display-file", "");
  EXPECT_EQ(fake.line.Sent, "ShowFile Error: missing file: NO-SUCH-DISPLAY-FILE.ASC\r\n");
}

TEST_F(ShowFileTest, LocalModeShowsTheFileOnTheScreenOnly) {
  TerminalState.LocalMode = true;
  dir.Write("MENU.ASC",
            "one\r\n\r\nthree \x06"
            "C\r\n");
  ShowFile(3, 0, 0, "MENU.ASC", dir.Path());
  EXPECT_EQ(fake.line.Sent, "");
  EXPECT_EQ(fake.ScreenLine(1), "one");
  EXPECT_EQ(fake.ScreenLine(2), "");
  EXPECT_EQ(fake.ScreenLine(3), "three Hidden");
  EXPECT_EQ(fake.video.CursorLine, 4);
}

TEST_F(ShowFileTest, LongFileScrollsAboveTheRepaintedStatusArea) {
  SessionInfo.UserName = "JOHN SMITH";
  SessionInfo.Location = "SPRINGFIELD";
  SessionInfo.BaudText = "300 BAUD";
  TerminalState.StatusLineOn = true;
  // Text written into the status area before the file must not survive it.
  fake.video.SetCursor(1, 24);
  fake.video.ConsoleWrite("garbage");
  fake.video.SetCursor(1, 1);
  dir.Write("LONG.ASC", NumberedFile(40));
  ShowFile(0, 0, 0, "LONG.ASC", dir.Path());

  EXPECT_EQ(fake.ScreenLine(24).rfind("John Smith of Springfield at 300 baud", 0), 0u);
  EXPECT_EQ(fake.ScreenLine(25).find("L"), std::string::npos);
  EXPECT_LE(fake.video.CursorLine, 23);
  EXPECT_EQ(fake.video.CursorColumn, 1);
  // The last line stands just above the cursor's empty line; the ones before it above that.
  int last = fake.video.CursorLine - 1;
  EXPECT_EQ(fake.ScreenLine(last), "L40");
  EXPECT_EQ(fake.ScreenLine(last - 1), "L39");
}

TEST_F(ShowFileTest, StatusAreaIsRepaintedBeforeAMissingFileIsReported) {
  SessionInfo.UserName = "JOHN SMITH";
  TerminalState.StatusLineOn = true;
  ShowFile(0, 0, 0, "NOPE", dir.Path());
  EXPECT_EQ(fake.ScreenLine(24).rfind("John Smith of", 0), 0u);
  EXPECT_NE(fake.ScreenText().find("ShowFile Error: missing file:"), std::string::npos);
}

// The fake clock, with a hook on every reading of it (once a line, while a file is shown).
class HookedClock : public platform::Clock {
 public:
  explicit HookedClock(testing::FakeClock& clock) : clock_(clock) {}
  platform::DateTime Now() override {
    ++Readings;
    if (OnReading) OnReading(Readings);
    return clock_.Now();
  }
  // A clock that stands STILL gives one tick throughout; the hook sees every look at the tick.
  uint64_t Tick() override {
    ++Ticks;
    if (OnTick) OnTick(Ticks);
    return Still ? 1 : static_cast<uint64_t>(Ticks);
  }
  int Readings = 0;
  std::function<void(int)> OnReading;
  bool Still = false;
  int Ticks = 0;
  std::function<void(int)> OnTick;

 private:
  testing::FakeClock& clock_;
};

// What the hot key of the next test does; a hot key is a plain procedure.
std::function<void()> HotKeyAction;
void RunHotKeyAction() {
  HotKeyAction();
}

// The last line of TEXT that has ended (without its line end); empty when none has.
std::string LastEndedLine(const std::string& text) {
  size_t end = text.rfind("\r\n");
  if (end == std::string::npos) return "";
  size_t start = text.rfind("\r\n", end == 0 ? 0 : end - 1);
  start = start == std::string::npos || start == end ? 0 : start + 2;
  return text.substr(start, end - start);
}

TEST_F(ShowFileTest, WhatInterruptsAFileComesAfterItsLinesOnBothScreens) {
  // Whatever happens between two lines (a hot key, the carrier lost, a caller who stops taking
  // bytes) finds the lines before it with the caller and on the local screen, and nothing after.
  TerminalState.StatusLineOn = true;
  dir.Write("LONG.ASC", NumberedFile(150, {{40, std::string(5000, 'w')}}));
  HookedClock clock(fake.clock);
  fake.services.SystemClock = &clock;
  ShowFile(0, 0, 0, "LONG.ASC", dir.Path());
  const std::string whole = fake.line.Sent;
  ASSERT_NE(whole.find(std::string(255, 'w') + "\r\nL41\r\n"), std::string::npos);

  struct Seen {
    std::string sent;
    std::string lineAboveCursor;
    int cursorColumn = 0;
  };
  auto look = [this] {
    return Seen{fake.line.Sent, fake.ScreenLine(fake.video.CursorLine - 1),
                fake.video.CursorColumn};
  };
  struct Case {
    const char* name;
    int atReading;
    std::function<void(Seen&)> arrange;  // at that reading of the clock; SEEN for a later look
    int wantReason;                      // -1: the file ends of itself
  };
  // The sysop presses the hot key SCAN, whose action takes the look into SEEN, then does THEN.
  auto hotKey = [&](uint8_t scan, std::function<void()> then) {
    return [&, scan, then](Seen& seen) {
      TerminalState.SysopKeysOn = true;
      TerminalState.SysopKeyCodes[1] = std::string{'\0', static_cast<char>(scan)};
      TerminalState.SysopKeyProcs[1] = RunHotKeyAction;
      HotKeyAction = [&seen, &look, then] {
        seen = look();
        then();
      };
      fake.keyboard.Press(scan);
    };
  };
  Case cases[] = {
      {"a hot key", 30, hotKey(0x3B, [] { DisplayText(CurrentColor(), "[hot]"); }), -1},
      {"Alt-X", 120, hotKey(0x2D, [] { EndProgram(0); }), 0},
      {"the carrier lost", 75,
       [&](Seen& seen) {
         fake.line.Carrier = false;
         fake.OnIdle = nullptr;
         seen = {};
       },
       1},
      {"a caller who stops reading", 100,
       [&](Seen& seen) {
         fake.line.SetRoom(false);
         fake.OnIdle = [&](testing::FakePlatform&) {
           seen = look();
           fake.line.SetRoom(true);
           fake.OnIdle = nullptr;
         };
       },
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.line.Sent.clear();
    fake.line.Carrier = true;
    fake.video = platform::VideoScreen();
    TerminalState.SysopKeysOn = false;
    Seen seen;
    clock.Readings = 0;
    clock.OnReading = [&](int reading) {
      if (reading == c.atReading) c.arrange(seen);
    };
    int reason = -1;
    try {
      ShowFile(0, 0, 0, "LONG.ASC", dir.Path());
    } catch (const ExitReason& ending) {
      reason = ending.Reason;
    }
    clock.OnReading = nullptr;
    EXPECT_EQ(reason, c.wantReason);
    if (reason == 1) {
      // The lines shown before the hang-up was seen, on both sides, and no line after them.
      std::string last = LastEndedLine(fake.line.Sent);
      EXPECT_EQ(whole.rfind(fake.line.Sent, 0), 0u);
      EXPECT_EQ(fake.ScreenLine(fake.video.CursorLine - 1), last);
      EXPECT_EQ(last, "L" + std::to_string(c.atReading - 1));
      continue;
    }
    ASSERT_FALSE(seen.sent.empty());
    // The caller has every line before the interruption and the local screen shows the last.
    EXPECT_EQ(whole.rfind(seen.sent, 0), 0u);
    EXPECT_EQ(seen.lineAboveCursor, LastEndedLine(seen.sent));
    EXPECT_EQ(seen.cursorColumn, 1);
    if (reason == 0) {
      EXPECT_EQ(seen.sent, fake.line.Sent);
      EXPECT_EQ(LastEndedLine(seen.sent), "L" + std::to_string(c.atReading - 1));
    } else {
      // And the rest follows the interruption's own output.
      std::string hot = c.wantReason == -1 && fake.line.Sent.size() > whole.size() ? "[hot]" : "";
      EXPECT_EQ(fake.line.Sent, seen.sent + hot + whole.substr(seen.sent.size()));
    }
  }
}

TEST_F(ShowFileTest, AHangUpStopsAFileAtTheNextLineWhileTheClockStandsStill) {
  // Within one tick of the clock the minute and the sysop's keys are not looked at again, but a
  // caller who hangs up is: no line after it reaches the local screen.
  dir.Write("LONG.ASC", NumberedFile(150, {}));
  HookedClock clock(fake.clock);
  fake.services.SystemClock = &clock;
  clock.Still = true;
  clock.OnTick = [this](int tick) {
    if (tick == 75) fake.line.Carrier = false;
  };
  int reason = -1;
  try {
    ShowFile(0, 0, 0, "LONG.ASC", dir.Path());
  } catch (const ExitReason& ending) {
    reason = ending.Reason;
  }
  EXPECT_EQ(reason, 1);
  EXPECT_EQ(LastEndedLine(fake.line.Sent), "L74");
  EXPECT_EQ(fake.ScreenLine(fake.video.CursorLine - 1), "L74");
}

TEST_F(ShowFileTest, AFileCutShortWhileShownStillReachesTheCallerWhole) {
  // The local screen reads the lines it has still to show again from the file; a file that the
  // sysop empties meanwhile leaves them off the screen alone, never the caller's text.
  TerminalState.StatusLineOn = true;
  fake.line.SetPaced(false);                   // a socket: the screen catches up at the end
  const std::string text = NumberedFile(700);  // within 4 KiB: read whole at the first line
  dir.Write("CUT.ASC", text);
  HookedClock clock(fake.clock);
  fake.services.SystemClock = &clock;
  clock.OnReading = [&](int reading) {
    if (reading == 600) std::filesystem::resize_file(dir.Path() + "/CUT.ASC", 0);
  };
  ShowFile(0, 0, 0, "CUT.ASC", dir.Path());
  clock.OnReading = nullptr;
  EXPECT_EQ(fake.line.Sent, text);
  // The screen shows lines of the file or nothing, never a torn one.
  for (int row = 1; row < fake.video.CursorLine; ++row) {
    std::string shown = fake.ScreenLine(row);
    EXPECT_TRUE(shown.empty() || ("\r\n" + text).find("\r\n" + shown + "\r\n") != std::string::npos)
        << row << ": " << shown;
  }
}

TEST_F(ShowFileTest, ACallerBehindTheScreenIsOfferedTheRestAsTheScreenCatchesUp) {
  // A long file that the caller has not taken whole when it ends: the line is flushed again after
  // every piece of up to 4 KiB that the local screen catches up with, not only at the next wait,
  // and both sides get what they would get from a caller who keeps up.
  TerminalState.StatusLineOn = true;
  fake.line.SetPaced(false);  // a socket or pseudo-terminal, whose text goes out in runs
  dir.Write("LONG.ASC", NumberedFile(3000));  // about 20 KiB
  auto show = [&](bool behind) {
    fake.line.Sent.clear();
    fake.line.Flushes = 0;
    fake.line.OutputWaiting = behind;
    fake.video = platform::VideoScreen();
    ShowFile(0, 0, 0, "LONG.ASC", dir.Path());
    fake.line.OutputWaiting = false;
    return std::tuple{fake.line.Sent, fake.video.Cells, fake.line.Flushes};
  };
  auto [keptUp, keptUpScreen, keptUpFlushes] = show(false);
  auto [behind, behindScreen, behindFlushes] = show(true);
  EXPECT_EQ(behind, keptUp);
  EXPECT_TRUE(behindScreen == keptUpScreen);
  EXPECT_GE(behindFlushes - keptUpFlushes, 5);
}

TEST_F(ShowFileTest, ACallerWhoTakesTheRestWhileTheScreenCatchesUpCostsNoWait) {
  // Mid-file the line fills (a caller slower than the door); the screen catches up before the
  // door would wait, offering the caller the rest after every piece. The caller takes it at the
  // first offer: no wait runs, and both sides end as with a caller who kept up.
  TerminalState.StatusLineOn = true;
  fake.line.SetPaced(false);
  dir.Write("LONG.ASC", NumberedFile(3000));
  HookedClock clock(fake.clock);
  fake.services.SystemClock = &clock;
  auto show = [&](bool fills) {
    fake.line.Sent.clear();
    fake.video = platform::VideoScreen();
    fake.waiter.Waits = 0;
    clock.Readings = 0;
    clock.OnReading = [&](int reading) {
      if (fills && reading == 2000) fake.line.SetRoom(false);
    };
    fake.line.OnFlush = [&] { fake.line.SetRoom(true); };
    ShowFile(0, 0, 0, "LONG.ASC", dir.Path());
    clock.OnReading = nullptr;
    fake.line.OnFlush = nullptr;
    return std::tuple{fake.line.Sent, fake.video.Cells, fake.waiter.Waits};
  };
  auto [keptUp, keptUpScreen, keptUpWaits] = show(false);
  auto [filled, filledScreen, filledWaits] = show(true);
  EXPECT_EQ(filled, keptUp);
  EXPECT_TRUE(filledScreen == keptUpScreen);
  EXPECT_EQ(filledWaits, keptUpWaits);
}

TEST_F(ShowFileTest, AFileReachesTheCallerBeforeTheScreenDrawsItWhateverItsLinesHold) {
  // Up to 128 KiB of a file go to the caller before the local screen catches up, also when its
  // plain lines alternate with lines that hold codes (each plain line a run of its own).
  TerminalState.StatusLineOn = true;
  fake.line.SetPaced(false);
  std::map<int, std::string> coded;
  for (int i = 2; i <= 1000; i += 2) coded[i] = "L" + std::to_string(i) + " holds\x02 a code";
  dir.Write("MIXED.ASC", NumberedFile(1000, coded));
  HookedClock clock(fake.clock);
  fake.services.SystemClock = &clock;
  std::string drawnMidway;
  clock.OnReading = [&](int reading) {
    if (reading != 900) return;
    for (int row = 1; row <= 23; ++row) drawnMidway += fake.ScreenLine(row);
  };
  ShowFile(0, 0, 0, "MIXED.ASC", dir.Path());
  clock.OnReading = nullptr;
  EXPECT_NE(fake.line.Sent.find("L899\r\n"), std::string::npos);
  EXPECT_EQ(drawnMidway, "");
  EXPECT_EQ(fake.ScreenLine(fake.video.CursorLine - 1), "L1000 holds a code");
}

TEST_F(ShowFileTest, ALineWithoutCodesGoesOutAsTheCodeByCodeWayGivesIt) {
  // A Ctrl-B shows nothing, so a line with one at its end takes the code-by-code way and must
  // give the caller and the screen what the same line without it gives.
  TerminalState.StatusLineOn = true;
  const std::string lines[] = {
      "plain",
      "x",
      "\x1b[1;31mred\x1b[0m",
      "ends in an escape \x1b",
      "\x1b[2 is no clear",
      "tab\tbell\x07 back\b unit\x1f del\x7f high\xb3\xff",
      std::string(79, 'a'),
      std::string(80, 'b'),
      std::string(81, 'c'),
      std::string(255, 'd'),
      std::string(300, 'e'),
      "\x1b[5;10Hmoved\x1b[K\x1b[s\x1b[u",
      "clears\x1b[2Jthe screen",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::string file;
    for (int i = 0; i < 30; ++i) file += line + "\r\n";
    std::string withCode;
    for (int i = 0; i < 30; ++i) withCode += line.substr(0, 254) + "\x02\r\n";
    std::string plainFile = file;
    if (line.size() >= 255) {
      // The code must stay within the 255 characters read: compare with the cut line.
      plainFile.clear();
      for (int i = 0; i < 30; ++i) plainFile += line.substr(0, 254) + "\r\n";
    }
    dir.Write("PLAIN.ASC", plainFile);
    dir.Write("CODED.ASC", withCode);
    auto show = [&](const char* name) {
      fake.line.Sent.clear();
      fake.video = platform::VideoScreen();
      ShowFile(0, 0, 0, name, dir.Path());
      return std::pair{fake.line.Sent, fake.video.Cells};
    };
    auto plain = show("PLAIN.ASC");
    auto coded = show("CODED.ASC");
    EXPECT_EQ(plain.first, coded.first);
    EXPECT_TRUE(plain.second == coded.second);
  }
}

TEST_F(ShowFileTest, ALineTakenFromTheReadBufferGoesOutAsTheLineReaderGivesIt) {
  // Unpaged, a line that goes out as it stands is taken straight from the 4096-byte read buffer;
  // paged (with no page end reached) every line goes through the line reader. Both must give the
  // caller and the screen the same, whatever the line ends and wherever the buffer ends.
  TerminalState.StatusLineOn = true;
  TerminalState.ScreenLines = 255;
  const std::string endings[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
  // Each text is long enough for the lines that cross the buffer's end to stay within a page.
  const std::string line = "a line of the display file, long enough: ";
  const std::string texts[] = {
      line + "plain",
      line + "\x1b[1;31min red\x1b[0m",
      line + "tab\tbell\x07 high\xb3\xff",
      std::string(254, 'a'),
      std::string(255, 'b'),
      std::string(256, 'c'),
      line + "\x1a that ends it",
      line + "that \x1b[2Jclears",
      line + "with\x02 a code",
  };

  // Paced (a serial line: the screen follows byte by byte) and not (a socket: the screen catches
  // up at the end, reading the lines taken from the buffer again from the file).
  for (bool paced : {true, false}) {
    fake.line.SetPaced(paced);
    for (const std::string& ending : endings) {
      for (const std::string& text : texts) {
        const size_t unit = text.size() + ending.size();
        // Enough lines to cross the buffer's end once, which the filler line moves along them.
        const size_t lines = 4096 / unit + 3;
        ASSERT_LT(lines * 2 + 2, 255u);
        for (size_t shift : {size_t{0}, size_t{1}, size_t{2}, unit / 2, unit - 2, unit - 1}) {
          SCOPED_TRACE(::testing::PrintToString(ending) + " " + ::testing::PrintToString(text) +
                       " " + std::to_string(shift) + (paced ? " paced" : ""));
          std::string file = std::string(shift, 'f') + ending;
          for (size_t i = 0; i < lines; ++i) file += text + ending;
          file += "the last line" + ending;
          dir.Write("LINES.ASC", file);
          auto show = [&](uint8_t pauseMode, uint8_t promptColor) {
            fake.line.Sent.clear();
            fake.video = platform::VideoScreen();
            ShowFile(0, pauseMode, promptColor, "LINES.ASC", dir.Path());
            return std::pair{fake.line.Sent, fake.video.Cells};
          };
          auto taken = show(0, 0);
          auto read = show(2, 12);
          EXPECT_EQ(taken.first, read.first);
          EXPECT_TRUE(taken.second == read.second);
        }
      }
    }
  }
}

TEST_F(ShowFileTest, AUtf8FileShowsAsItsCp437FormWould) {
  // Lines of ASCII and of accents, box parts and a shade, crossing the read buffer's end; once in
  // UTF-8 and once in CP437: the caller and the screen get the same from both, taken from the
  // read buffer (unpaged) or through the line reader (paged), paced or not.
  TerminalState.StatusLineOn = true;
  TerminalState.ScreenLines = 255;
  const std::string utf8Line =
      "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x96\x92";
  const std::string cp437Line = "Caf\x82 cr\x8Ame \xC9\xCD\xBB \xB1";
  const std::string plain(60, 'p');
  std::string utf8File;
  std::string cp437File;
  for (int i = 0; i < 120; ++i) {
    bool accented = i % 3 == 1;
    utf8File += (accented ? utf8Line : plain) + "\r\n";
    cp437File += (accented ? cp437Line : plain) + "\r\n";
  }
  for (bool paced : {true, false}) {
    fake.line.SetPaced(paced);
    for (auto [pauseMode, promptColor] : {std::pair<uint8_t, uint8_t>{0, 0}, {2, 12}}) {
      SCOPED_TRACE(std::to_string(pauseMode) + (paced ? " paced" : ""));
      auto show = [&](const std::string& file) {
        dir.Write("ART.ASC", file);
        fake.line.Sent.clear();
        fake.video = platform::VideoScreen();
        ShowFile(0, pauseMode, promptColor, "ART.ASC", dir.Path());
        return std::pair{fake.line.Sent, fake.video.Cells};
      };
      auto fromCp437 = show(cp437File);
      auto fromUtf8 = show(utf8File);
      EXPECT_EQ(fromUtf8.first, fromCp437.first);
      EXPECT_TRUE(fromUtf8.second == fromCp437.second);
      EXPECT_NE(fromCp437.first.find(cp437Line), std::string::npos);
    }
  }
}

TEST(FileExists, FindsAnyEntryAndCutsThePathTo79Characters) {
  testing::FakePlatform fake;
  TempDir dir;
  dir.Write("Catalog.dat", "x");
  dir.Write(".hidden", "x");
  std::filesystem::create_directories(dir.Path() + "/SUBDIR");
  const std::string base = dir.Path() + "/";
  std::string longName;
  if (base.size() < 70) {
    longName = std::string(79 - base.size(), 'n');
    dir.Write(longName, "x");
  }
  struct Case {
    std::string path;
    bool want;
  } cases[] = {
      {base + "Catalog.dat", true},
      {base + "CATALOG.DAT", true},
      {base + "catalog.dat", true},
      {base + ".hidden", true},
      {base + "SUBDIR", true},
      {base + "subdir", true},
      {dir.Path(), true},
      {base + "MISSING.DAT", false},
      {base + "NOSUCH/Catalog.dat", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.path), c.want) << c.path;
  if (!longName.empty()) {
    EXPECT_TRUE(FileExists(base + longName + "-and-more-beyond-79"));
    EXPECT_FALSE(FileExists(base + longName.substr(1) + "-"));
  }
}

TEST(ClockTexts, DateIsMonthDayYearAndTimeIsHoursMinutesSeconds) {
  testing::FakePlatform fake;
  struct Case {
    int year, month, day, hour, minute, second;
    const char* wantDate;
    const char* wantTime;
  } cases[] = {
      {1991, 6, 2, 9, 5, 3, "06-02-91", "09:05:03"},
      {2000, 1, 31, 0, 0, 0, "01-31-00", "00:00:00"},
      {1999, 12, 31, 23, 59, 59, "12-31-99", "23:59:59"},
      {2026, 10, 9, 12, 30, 7, "10-09-26", "12:30:07"},
  };
  for (const auto& c : cases) {
    fake.clock.Set(c.year, c.month, c.day, c.hour, c.minute, c.second);
    fake.clock.AdvanceMs(990);  // hundredths are not shown
    EXPECT_EQ(DateText(), c.wantDate);
    EXPECT_EQ(TimeText(), c.wantTime);
  }
}

}  // namespace
}  // namespace cordavel
