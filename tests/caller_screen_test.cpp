#include "terminal/caller_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cordavel {
namespace {

// A small terminal of 80 x 25: one that wraps the moment the last column is written (the PC
// console, SyncTERM: a form feed and ED 2 clear and home) or one that wraps on the next
// character (xterm: a form feed is a line feed, ED 2 leaves the cursor where it is).
class Terminal {
 public:
  explicit Terminal(bool wrapsAtOnce) : wrapsAtOnce_(wrapsAtOnce), rows_(25, std::string()) {}

  void Feed(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); ++at) {
      char c = bytes[at];
      if (c == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
        size_t end = bytes.find_first_of("mHJK", at + 2);
        std::string sequence = bytes.substr(at, end + 1 - at);
        if (sequence == "\x1b[H") Home();
        if (sequence == "\x1b[2J") {
          rows_.assign(25, std::string());
          if (wrapsAtOnce_) Home();
        }
        at = end;
      } else if (c == '\r') {
        column_ = 0;
        pending_ = false;
      } else if (c == '\n') {
        Down();
      } else if (c == '\b') {
        if (pending_) {
          pending_ = false;
        } else if (column_ > 0) {
          --column_;
        }
      } else if (c == '\f') {
        if (wrapsAtOnce_) {
          rows_.assign(25, std::string());
          Home();
        } else {
          Down();
        }
      } else if (static_cast<unsigned char>(c) >= 32) {
        Print(c);
      }
    }
  }

  // The rows with text, trailing blanks cut, down to the cursor's row; and the cursor's column.
  // A cursor waiting in the 80th column to wrap counts as at the next row's start.
  std::vector<std::string> Shown() const {
    int last = std::min(24, row_ + (pending_ ? 1 : 0));
    std::vector<std::string> shown(rows_.begin(), rows_.begin() + last + 1);
    for (std::string& row : shown) row.erase(row.find_last_not_of(' ') + 1);
    return shown;
  }
  int Column() const { return pending_ ? 0 : column_; }

 private:
  void Home() {
    row_ = column_ = 0;
    pending_ = false;
  }
  void Down() {
    if (row_ == 24) {
      rows_.erase(rows_.begin());
      rows_.emplace_back();
    } else {
      ++row_;
    }
  }
  void Print(char c) {
    if (pending_) {
      column_ = 0;
      pending_ = false;
      Down();
    }
    std::string& row = rows_[static_cast<size_t>(row_)];
    if (row.size() <= static_cast<size_t>(column_))
      row.resize(static_cast<size_t>(column_) + 1, ' ');
    row[static_cast<size_t>(column_)] = c;
    if (column_ < 79) {
      ++column_;
    } else if (wrapsAtOnce_) {
      column_ = 0;
      Down();
    } else {
      pending_ = true;
    }
  }

  bool wrapsAtOnce_;
  std::vector<std::string> rows_;
  int row_ = 0;
  int column_ = 0;
  bool pending_ = false;
};

// What the caller is sent of the door's TEXT, byte by byte.
std::string SentByteByByte(const std::string& text, CallerScreen& screen) {
  std::string sent;
  for (char c : text) {
    switch (screen.Take(static_cast<uint8_t>(c))) {
      case CallerScreen::Fate::Drop:
        continue;
      case CallerScreen::Fate::Settle:
        sent += " \r";
        break;
      case CallerScreen::Fate::Pass:
        break;
    }
    sent += c;
  }
  return sent;
}

// The same through runs that pass as they are.
std::string SentInRuns(const std::string& text) {
  CallerScreen screen;
  std::string sent;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t run = screen.PassRun(rest);
    sent += rest.substr(0, run);
    rest.remove_prefix(run);
    if (rest.empty()) break;
    sent += SentByteByByte(std::string(1, rest[0]), screen);
    rest.remove_prefix(1);
  }
  return sent;
}

const std::string Full(80, '=');
const std::string Colour = "\x1b[0;1;33;40m";

TEST(CallerScreen, BothKindsOfTerminalShowEveryLineOnItsOwnRowWithoutBlankRows) {
  struct Case {
    const char* name;
    std::string door;
    std::vector<std::string> shown;  // the rows down to the cursor's
    int column;                      // where the cursor stands
    int rows;                        // the rows gone down since the clear
  } cases[] = {
      {"a full line, then the next", Full + "\r\nnext", {Full, "next"}, 4, 1},
      {"a full line ended, then nothing", Full + "\r\n", {Full, ""}, 0, 1},
      {"an empty line after a full one keeps its row",
       Full + "\r\n\r\nafter",
       {Full, "", "after"},
       5,
       2},
      {"two empty lines", Full + "\r\n\r\n\r\nx", {Full, "", "", "x"}, 1, 3},
      {"a colour before the line end", Full + Colour + "\r\n" + Colour + "x", {Full, "x"}, 1, 1},
      {"a clear after a full line", Full + "\r\n\x1b[H\x1b[2Jtop", {"top"}, 3, 0},
      {"a lone CR after a full line", Full + "\rover", {Full, "over"}, 4, 1},
      {"a backspace after a full line", Full + "\r\n\bx", {Full, "x"}, 1, 1},
      {"81 columns wrap as before", Full + "+\r\nx", {Full, "+", "x"}, 1, 2},
      {"160 columns", Full + Full + "\r\nx", {Full, Full, "x"}, 1, 2},
      {"79 columns keep their line end", Full.substr(1) + "\r\nx", {Full.substr(1), "x"}, 1, 1},
      {"a prompt that fills the row", Full.substr(3) + "abc", {Full.substr(3) + "abc", ""}, 0, 1},
      {"typing after it", Full.substr(3) + "abc" + "de", {Full.substr(3) + "abc", "de"}, 2, 1},
  };
  for (const Case& c : cases) {
    CallerScreen screen;
    std::string sent = SentByteByByte(c.door, screen);
    EXPECT_EQ(SentInRuns(c.door), sent) << c.name;
    EXPECT_EQ(screen.Rows(), c.rows) << c.name;
    for (bool wrapsAtOnce : {true, false}) {
      Terminal terminal(wrapsAtOnce);
      terminal.Feed(sent);
      EXPECT_EQ(terminal.Shown(), c.shown) << c.name << (wrapsAtOnce ? ", at once" : ", later");
      EXPECT_EQ(terminal.Column(), c.column) << c.name;
    }
  }
}

TEST(CallerScreen, OnlyTheLineEndAfterAFullLineIsLeftOut) {
  CallerScreen screen;
  EXPECT_EQ(SentByteByByte(Full + "\r\nnext\r\n" + Full + "\r\n\r\n", screen),
            Full + "next\r\n" + Full + " \r\r\n");
}

TEST(CallerScreen, AtTheBottomRowBothTerminalsScrollAlike) {
  std::string door;
  for (int i = 0; i < 30; ++i) door += (i % 3 == 0 ? Full : "line " + std::to_string(i)) + "\r\n";
  door += "end";
  CallerScreen screen;
  std::string sent = SentByteByByte(door, screen);
  Terminal atOnce(true), later(false);
  atOnce.Feed(sent);
  later.Feed(sent);
  EXPECT_EQ(atOnce.Shown(), later.Shown());
  EXPECT_EQ(atOnce.Shown().front(), Full);
  EXPECT_EQ(atOnce.Shown().back(), "end");
  EXPECT_EQ(screen.Rows(), 30);
}

}  // namespace
}  // namespace cordavel
