#include "terminal/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "fake/fake_platform.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"
#include "terminal/text_util.h"

namespace cordavel {
namespace {

using testing::FakePlatform;

const std::string KeyHelp = "Alt-C Chat   Alt-X Throw out";

struct StatusLineTest : ::testing::Test {
  StatusLineTest() {
    TerminalState.LocalMode = false;
    TerminalState.StatusText2 = KeyHelp;
    // A cell that the drawing skips keeps its '#' and a colour other than 0x70, so the checks
    // notice it.
    for (auto& cell : fake.video.Cells) cell = platform::Cell{'#', 0x1E};
    fake.video.SetCursor(12, 7);
  }
  void ExpectStatusColours() {
    for (int line = 24; line <= 25; ++line) {
      for (int col = 1; col <= 80; ++col) {
        // ASSERT leaves only this helper at the first wrong cell, which spares up to 160 messages;
        // the calling test goes on.
        ASSERT_EQ(fake.video.At(col, line).Attr, 0x70) << col << "," << line;
      }
    }
  }
  void ExpectCursorKept() {
    EXPECT_EQ(fake.video.CursorColumn, 12);
    EXPECT_EQ(fake.video.CursorLine, 7);
  }
  FakePlatform fake;
};

TEST_F(StatusLineTest, ShowsTheCallerTheLineAndTheKeyHelp) {
  struct Case {
    const char* userName;
    const char* location;
    const char* baudText;
    char nodeChar;
    const char* want;  // line 24 up to column 69
  } cases[] = {
      {"JOHN SMITH", "SPRINGFIELD", "300", '1', "John Smith of Springfield at 300 baud"},
      {"john smith", "springfield", "", '1', "John Smith of Springfield at  baud"},
      {"ANN LEE-WU", "ST. PAUL, MN", "14400 ARQ/V32BIS", '3',
       "Ann Lee-Wu of St. Paul, Mn at 14400 baud"},
      {"X", "Y", "LOCAL", '2', "X of Y at Local baud"},
  };
  for (const auto& c : cases) {
    SessionInfo.UserName = c.userName;
    SessionInfo.Location = c.location;
    SessionInfo.BaudText = c.baudText;
    TerminalState.NodeChar = c.nodeChar;
    DrawStatusLine();
    std::string marker = std::string("[Line ") + c.nodeChar + "]";
    // 69 columns of text, 8 of marker and 3 blanks make 80. Only the first word of the rate is
    // shown, so "14400 ARQ/V32BIS" gives 14400, and an empty rate leaves two blanks before "baud".
    EXPECT_EQ(fake.video.Text(24), FitText(c.want, 69) + marker + "   ") << c.userName;
    EXPECT_EQ(fake.video.Text(25), " " + FitText(KeyHelp, 79)) << c.userName;
    ExpectStatusColours();
    ExpectCursorKept();
    EXPECT_EQ(fake.ScreenLine(23), std::string(80, '#'));
  }
  EXPECT_EQ(fake.line.Sent, "");  // the caller never sees the status area
}

TEST_F(StatusLineTest, AKnownNodeNumberIsTheLineMarker) {
  struct Case {
    int node;
    const char* want;  // columns 70 to 80
  } cases[] = {
      {3, "[Line 3]   "},
      {12, "[Line 12]  "},
      {9999, "[Line 9999]"},
  };
  for (const Case& c : cases) {
    SessionInfo.NodeNumber = c.node;
    TerminalState.NodeChar = '7';
    DrawStatusLine();
    EXPECT_EQ(fake.video.Text(24, 70, 80), c.want) << c.node;
  }
}

TEST_F(StatusLineTest, ALongLocationIsCoveredByTheMarkerAndRunsOnIntoLine25) {
  SessionInfo.UserName = "AL";
  SessionInfo.Location = std::string(120, 'Q');
  SessionInfo.BaudText = "2400";
  TerminalState.StatusText2 = std::string(78, '=');
  DrawStatusLine();
  std::string who = "Al of Q" + std::string(119, 'q') + " at 2400 baud";  // 139 characters
  EXPECT_EQ(fake.video.Text(24), who.substr(0, 69) + "[Line 1]" + who.substr(77, 3));
  // Character 81 of the text lands in column 1, the key help covers columns 2 to 79, and column 80
  // is blank because the text ended at character 139, in column 59.
  EXPECT_EQ(fake.video.Text(25), who.substr(80, 1) + std::string(78, '=') + " ");
  ExpectStatusColours();
  ExpectCursorKept();
}

TEST_F(StatusLineTest, ALineTooLongForTheScreenStopsAtItsLastCell) {
  SessionInfo.UserName = std::string(35, 'N');
  SessionInfo.Location = std::string(255, 'L');
  SessionInfo.BaudText = std::string(35, '9');
  TerminalState.StatusText2 = std::string(100, 'k');
  DrawStatusLine();
  std::string who = "N" + std::string(34, 'n') + " of L" + std::string(254, 'l');
  EXPECT_EQ(fake.video.Text(24), who.substr(0, 69) + "[Line 1]" + who.substr(77, 3));
  EXPECT_EQ(fake.video.Text(25), who.substr(80, 1) + std::string(78, 'k') + who.substr(159, 1));
  ExpectStatusColours();
  ExpectCursorKept();
  EXPECT_EQ(fake.video.TextAttr, 0x07);
}

TEST(FirstWords, TakesWordsUpToEachSpace) {
  struct Case {
    std::string text;
    int16_t count;
    std::string want;
  } cases[] = {
      {"9600 ARQ/V42", 1, "9600"},
      {"300", 1, "300"},
      {"", 1, ""},
      {"one two three", 2, "one two"},
      {"one two ", 3, "one two"},
      {"a b", 5, "a b"},
      {"a b", 0, ""},
      {" lead", 1, ""},
      {"a  b", 2, "a "},
  };
  // Blanks are not merged: a leading one ends an empty first word, and in "a  b" the second word
  // is empty, which leaves "a ".
  for (const auto& c : cases) {
    EXPECT_EQ(FirstWords(c.text, c.count), c.want) << "'" << c.text << "' " << c.count;
  }
}

}  // namespace
}  // namespace cordavel
