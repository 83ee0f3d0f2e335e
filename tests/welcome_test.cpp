/*
 * Plays the opening screens to a fake caller and compares the bytes sent with the wanted ones: the
 * title, the start-up file, the instructions, and a chat begun at the title prompt. Keys are
 * queued before a screen is shown, and the queue is checked afterwards to see how many prompts
 * were answered. Configuration and terminal state are shared globals, so the table loops set
 * graphics, colour, text directory and both line buffers anew for each case.
 */
#include "shell/welcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "display_test_support.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "shell/chat.h"
#include "terminal/ending.h"
#include "terminal/output.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"

namespace cordavel {
namespace {

using testing::DoorTest;
using testing::OnBlack;
using testing::Rubbed;
using testing::ScriptStep;
using testing::TempDir;
using testing::Upper;

// The two prompts differ only by the full stop. A search for the title's prompt must include it,
// since the shorter text is also the beginning of the longer.
const std::string TitlePrompt = "Hit any key to continue.";
const std::string Prompt = "Hit any key to continue";

class WelcomeTest : public DoorTest {
 protected:
  // The text directory is a new, empty one, so a test finds only the files it writes. The member
  // is built before this body runs, although it is declared below.
  WelcomeTest() { Config.TextPath = dir.Path(); }
  TempDir dir;
};

// One line the caller received: its text without colour sequences, and the colour sequence in
// force when the line ended.
struct SentLine {
  std::string text;
  std::string colour;
};

// Split what the caller received into lines; REST gets what follows the last line end.
std::vector<SentLine> SplitLines(const std::string& sent, std::string& rest) {
  // The colour is not cleared at a line end, so a line without a sequence of its own reports the
  // one carried over from before. Everything from ESC [ to the next 'm' is taken as one colour
  // sequence, so this suits only text without other escape sequences.
  std::vector<SentLine> lines;
  std::string colour;
  std::string text;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1b' && i + 1 < sent.size() && sent[i + 1] == '[') {
      size_t end = sent.find('m', i);
      if (end != std::string::npos) {
        colour = sent.substr(i, end - i + 1);
        // Stops on the 'm'; the loop's own step then moves past it.
        i = end;
        continue;
      }
    }
    if (sent.compare(i, 2, "\r\n") == 0) {
      lines.push_back({text, colour});
      text.clear();
      // Skips the first byte of the line end, and the loop's step skips the second.
      ++i;
      continue;
    }
    text += sent[i];
  }
  rest = text;
  return lines;
}

TEST(TitleBanner, FiveLinesOf66BlocksShadesAndBlanks) {
  std::array<std::string, 5> banner = BannerLines();
  bool anyShade = false;
  for (const std::string& line : banner) {
    EXPECT_EQ(line.size(), 66u);
    EXPECT_EQ(line.find_first_not_of(std::string(" \xDB\xB1")), std::string::npos) << line;
    EXPECT_NE(line.find('\xDB'), std::string::npos);
    // A line may lack shades, so they are gathered over the whole banner, whereas the full block
    // is demanded of each line.
    anyShade = anyShade || line.find('\xB1') != std::string::npos;
  }
  EXPECT_TRUE(anyShade);
}

TEST_F(WelcomeTest, TitleScreenShowsItsLinesInTheirColours) {
  TerminalState.Graphics = 1;
  // One key answers the title's single prompt; the empty queue below shows that it was read.
  CallerTypes("x");
  ShowTitle();
  EXPECT_TRUE(fake.line.Incoming.empty());
  // The title starts where the cursor stands: no screen clear first.
  ASSERT_EQ(fake.line.Sent.substr(0, 2), "\r\n");

  std::string rest;
  std::vector<SentLine> lines = SplitLines(fake.line.Sent, rest);
  // One blank line, 5 of banner, 11 from the table below and a last blank one make 18. The prompt
  // has no line end, so it lands in the rest.
  ASSERT_EQ(lines.size(), 18u) << fake.line.Sent;
  std::array<std::string, 5> banner = BannerLines();
  const std::string black = OnBlack[0];
  struct Want {
    int line;
    const char* text;
    int colour;  // -1: a blank line in black
  };
  // The table keeps only a pointer into this string, so the string must outlive it.
  const std::string hostCredit = std::string("Cordavel 1.0 for ") + platform::HostName();
  const Want wants[] = {
      {6, "", -1},
      {7, "Cordavel Online Sales Door", 9},
      {8, "", -1},
      {9, "Version 1.00", 11},
      {10, "", -1},
      {11, "Written by:", 14},
      {12, "The Cordavel developers", 14},
      {13, "Free software under the MIT licence", 14},
      {14, hostCredit.c_str(), 14},
      {15, "", -1},
      {16, "Copyright (C) 2026 The Cordavel developers.  MIT licence: see LICENSE.", 10},
  };
  EXPECT_EQ(lines[0].text, "");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lines[1 + i].text, CenterText(banner[i], 80));
    EXPECT_EQ(lines[1 + i].colour, OnBlack[9]);
  }
  for (const auto& w : wants) {
    SCOPED_TRACE(w.line);
    const SentLine& got = lines[w.line];
    if (w.colour < 0) {
      EXPECT_EQ(got.text, "");
      EXPECT_EQ(got.colour, black);
      continue;
    }
    EXPECT_EQ(got.colour, OnBlack[w.colour]);
    EXPECT_EQ(got.text, CenterText(w.text, 80));
  }
  // A plain line end, then the prompt in light green, rubbed out after the key.
  EXPECT_EQ(lines[17].text, "");
  // The rubbing out is part of what is sent, so it follows the prompt in the rest.
  EXPECT_EQ(rest, TitlePrompt + Rubbed(TitlePrompt.size()));
  EXPECT_EQ(TerminalState.CurrentFore, 10);
}

// A caller gets only the file of their own kind: an ANSI caller with just STARTUP.ASC sees no
// start-up screen, and a plain caller with just STARTUP.ANS sees none either.
TEST_F(WelcomeTest, StartupScreenOfTheCallersKindFollowsTheTitle) {
  struct Case {
    const char* name;
    uint8_t graphics;
    std::vector<const char*> files;
    bool wantShown;
    const char* subdir = "";  // the text directory, under the temporary one
  } cases[] = {
      {"ansi caller, ansi file", 1, {"STARTUP.ANS", "STARTUP.ASC"}, true},
      {"ansi caller, ascii file only", 1, {"STARTUP.ASC"}, false},
      {"plain caller, ascii file", 0, {"STARTUP.ANS", "STARTUP.ASC"}, true},
      {"plain caller, ansi file only", 0, {"STARTUP.ANS"}, false},
      {"no start-up file", 0, {}, false},
      {"file name in another case", 0, {"startup.asc"}, true},
      {"directory in another case holds the file",
       0,
       {"TEXT/STARTUP.ASC", "text/OTHER.ASC"},
       true,
       "/text"},
#ifndef _WIN32  // a file system that tells the two directories apart
      {"only the directory as the sysop spelled it holds the file",
       0,
       {"text/STARTUP.ASC", "TEXT/OTHER.ASC"},
       false,
       "/text"},
#endif
  };
  SessionInfo.UserFirstName = "JOHN";
  const std::string content = "Welcome, John!\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case keeps the files of one from being found by the next.
    TempDir text;
    Config.TextPath = text.Path() + c.subdir;
    // The code 06h W in the file is replaced by the caller's first name, and JOHN comes out as
    // John.
    for (const char* file : c.files) text.Write(file, "Welcome, \x06W!\r\n");
    TerminalState.Graphics = c.graphics;
    TerminalState.CurrentFore = 15;
    fake.line.Sent.clear();
    fake.line.Incoming.clear();
    // The first key answers the title. The second is read only if a start-up screen brings its own
    // prompt, so a key left over means that no such prompt came.
    CallerTypes("ab");
    ShowWelcome(c.graphics);

    const std::string titleEnd = TitlePrompt + Rubbed(TitlePrompt.size());
    size_t at = fake.line.Sent.find(titleEnd);
    ASSERT_NE(at, std::string::npos);
    std::string tail = fake.line.Sent.substr(at + titleEnd.size());
    std::string want;
    if (c.graphics == 0) {
      // Without a file the two screen clears follow each other directly, with no prompt between
      // them.
      want = "\f" + (c.wantShown ? content + Prompt + Rubbed(Prompt.size()) : "") + "\f";
    } else {
      // The title prompt leaves colour 10 in force, so the wanted bytes begin with the change back
      // to 15, ahead of the clear.
      want =
          OnBlack[15] + "\x1b[H\x1b[2J" +
          (c.wantShown ? content + OnBlack[1] + Prompt + Rubbed(Prompt.size()) + OnBlack[15] : "") +
          "\x1b[H\x1b[2J";
    }
    EXPECT_EQ(tail, want);
    EXPECT_EQ(fake.line.Incoming.size(), c.wantShown ? 0u : 1u);
  }
}

TEST_F(WelcomeTest, InstructionsAreShownWholeOrReportedMissing) {
  std::string longText;
  // Sixty lines are more than a screen holds, yet the wanted bytes have no pause among them; the
  // only prompt comes after the last line.
  for (int i = 1; i <= 60; ++i) longText += "Step " + std::to_string(i) + "\r\n";
  struct Case {
    const char* name;
    uint8_t graphics;
    const char* file;  // nullptr: none
    const char* wantName;
  } cases[] = {
      {"ansi caller", 1, "INSTRUCT.ANS", "INSTRUCT.ANS"},
      {"plain caller", 0, "INSTRUCT.ASC", "INSTRUCT.ASC"},
      {"ansi caller, ascii file only", 1, "INSTRUCT.ASC", "INSTRUCT.ANS"},
      {"plain caller, no file", 0, nullptr, "INSTRUCT.ASC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir text;
    Config.TextPath = text.Path();
    if (c.file) text.Write(c.file, longText);
    TerminalState.Graphics = c.graphics;
    TerminalState.CurrentFore = 15;
    fake.line.Sent.clear();
    fake.line.Incoming.clear();
    CallerTypes("k");
    ShowInstructions();

    // The file counts as shown only if its name fits the caller's kind. An ANSI caller with
    // INSTRUCT.ASC gets a report that INSTRUCT.ANS is missing.
    bool shown = c.file && std::string(c.file) == c.wantName;
    // The report gives the directory in capitals and joins the file name with a backslash,
    // whatever the host's own separator.
    std::string body = shown
                           ? longText
                           : (c.graphics ? OnBlack[1] : "") +
                                 "ShowFile Error: missing file: " + (c.graphics ? OnBlack[5] : "") +
                                 Upper(text.Path()) + "\\" + c.wantName + "\r\n";
    std::string want;
    if (c.graphics == 0) {
      want = "\f" + body + Prompt + Rubbed(Prompt.size()) + "\f";
    } else {
      want = "\x1b[H\x1b[2J" + body + OnBlack[7] + Prompt + Rubbed(Prompt.size()) + OnBlack[15] +
             "\x1b[H\x1b[2J";
    }
    EXPECT_EQ(fake.line.Sent, want);
    // The key is used up in every case, because the prompt follows the error report as well as the
    // text.
    EXPECT_TRUE(fake.line.Incoming.empty());
  }
}

TEST_F(WelcomeTest, ChatAtTheTitlePromptSkipsTheStartupScreen) {
  // The file must exist and fit a plain caller; otherwise its absence from the output would prove
  // nothing about the chat.
  dir.Write("STARTUP.ASC", "the start-up screen\r\n");
  TerminalState.SysopKeysOn = true;
  // The length is given because the code starts with a zero byte, which would otherwise end the
  // string at once.
  TerminalState.SysopKeyCodes[0] = std::string("\0.", 2);
  TerminalState.SysopKeyProcs[0] = [] {
    // The sysop keys are switched off before the chat starts, so they are not in force while it
    // runs.
    TerminalState.SysopKeysOn = false;
    ChatMode();
  };
  fake.keyboard.Press(platform::scan::AltC);
  fake.Script({ScriptStep{"Chat--Mode", "\r\x1b", true}});
  // The end of the chat leaves ShowWelcome as an exception, so the steps after the title prompt
  // are never reached.
  EXPECT_THROW(ShowWelcome(0), ChatEnded);
  EXPECT_NE(fake.line.Sent.find("Chat--Mode"), std::string::npos);
  EXPECT_EQ(fake.line.Sent.find("start-up screen"), std::string::npos);
}

}  // namespace
}  // namespace cordavel
