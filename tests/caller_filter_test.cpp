/*
 * Drives the caller's filter through its LineFilter interface alone, with byte strings in and out
 * and no connection. The tests make a filter from settings and compare the door's bytes, the
 * replies and the wire's bytes. The filter keeps state, so the order of calls matters: a terminal
 * type must arrive before the output whose charset it decides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/line_filter.h"

namespace cordavel::platform {
namespace {

using namespace std::string_literals;

struct Wire {
  std::string door;
  std::string reply;
};

// Gives each chunk its own FromWire call, so a sequence split between two strings tests the state
// kept across reads; the door's bytes and the replies gather over all the chunks.
Wire In(LineFilter& filter, const std::vector<std::string>& chunks) {
  std::vector<uint8_t> door, reply;
  for (const std::string& chunk : chunks)
    filter.FromWire(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), door, reply);
  return {std::string(door.begin(), door.end()), std::string(reply.begin(), reply.end())};
}

std::string Out(LineFilter& filter, const std::string& door) {
  std::vector<uint8_t> wire;
  for (char c : door) filter.ToWire(static_cast<uint8_t>(c), wire);
  return std::string(wire.begin(), wire.end());
}

std::string First(LineFilter& filter) {
  std::vector<uint8_t> wire;
  filter.Opened(wire);
  return std::string(wire.begin(), wire.end());
}

std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

TEST(CallerFilter, APlainLineOnlyFoldsTheNewline) {
  auto filter = MakeCallerFilter({});
  EXPECT_TRUE(filter->PassesOutput());
  EXPECT_EQ(First(*filter), "");
  EXPECT_EQ(Out(*filter, AllBytes()), AllBytes());
  // The CR ends one read and its LF starts the next. The s suffix keeps the NUL, where a plain
  // literal would end.
  EXPECT_EQ(In(*filter, {"y\r", "\nn\r\0\xff\x1b[A"s}).door, "y\rn\r\xff\x1b[A");
}

TEST(CallerFilter, ATelnetLineStripsCommandsBeforeFoldingTheNewline) {
  CallerLineSettings settings;
  settings.Telnet = true;
  auto filter = MakeCallerFilter(settings);
  EXPECT_FALSE(filter->PassesOutput());
  EXPECT_EQ(First(*filter), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfe\x22\xff\xfd\x1f");
  // CR, a command, then the NUL of the CR NUL pair; IAC IAC is a typed 0xFF.
  Wire got = In(*filter, {"a\r\xff\xf1", "\0b\xff\xff\xff\xfd\x18"s});
  EXPECT_EQ(got.door, "a\rb\xff");
  // DO 18h asks the door itself to use the terminal type option, which it refuses with WONT.
  EXPECT_EQ(got.reply, "\xff\xfc\x18");
  EXPECT_EQ(Out(*filter, "\xdb\xff\x0c"), "\xdb\xff\xff\x0c");
}

TEST(CallerFilter, AUtf8CallerGetsUtf8AndXtermClears) {
  CallerLineSettings settings;
  settings.Utf8 = true;
  settings.AnsiClear = true;
  auto filter = MakeCallerFilter(settings);
  // The form feed goes out with its home first; the later ESC[2J has glyphs before it, not ESC[H,
  // so a home follows it.
  EXPECT_EQ(Out(*filter, "\x0c\xdb\xb1\x1b[2J\xff"),
            "\x1b[H\x1b[2J\xe2\x96\x88\xe2\x96\x92\x1b[2J\x1b[H\xc2\xa0");
  // C3 waits for A9 in the next read: 3 << 6 | 29h is E9h, which is 82h in CP437.
  EXPECT_EQ(In(*filter, {"caf\xc3", "\xa9\r\n"}).door, "caf\x82\r");
}

TEST(CallerFilter, UTF8OverTelnetNeedsNoDoubling) {
  CallerLineSettings settings;
  settings.Utf8 = true;
  settings.Telnet = true;
  auto filter = MakeCallerFilter(settings);
  EXPECT_EQ(Out(*filter, "\xff\x0c"), "\xc2\xa0\x0c");
  // IAC F1 sits inside the character; telnet strips it first, so the decoder sees C3 A9 unbroken.
  EXPECT_EQ(In(*filter, {"\xc3\xff\xf1\xa9"}).door, "\x82");
}

TEST(CallerFilter, TheAnsiClearAloneKeepsCp437) {
  CallerLineSettings settings;
  settings.AnsiClear = true;
  auto filter = MakeCallerFilter(settings);
  EXPECT_EQ(Out(*filter, "\x0c\xdb"), "\x1b[H\x1b[2J\xdb");
}

// A telnet client that names its terminal before the first screen: the xterm family gets
// UTF-8 and the xterm clear (unless a clear was given), any other keeps CP437 and its clears.
TEST(CallerFilter, TheClientsTerminalTypeDecidesTheCharsetWhenNoneIsGiven) {
  // The names cover any case, whole names and first parts. The name stxterm begins with st, but
  // neither a dash nor a dot follows, so it is of no known family.
  struct Case {
    const char* type;
    bool clearGiven;
    bool ansiClear;
    std::string out;  // what "\x0c\xdb" goes out as
    std::string in;   // what the caller's "caf\xc3\xa9" comes in as
  } cases[] = {
      {"XTERM", false, false, "\x1b[H\x1b[2J\xe2\x96\x88", "caf\x82"},
      {"xterm-256color", false, false, "\x1b[H\x1b[2J\xe2\x96\x88", "caf\x82"},
      {"screen.xterm-256color", false, false, "\x1b[H\x1b[2J\xe2\x96\x88", "caf\x82"},
      {"tmux-256color", false, false, "\x1b[H\x1b[2J\xe2\x96\x88", "caf\x82"},
      {"linux", false, false, "\x1b[H\x1b[2J\xe2\x96\x88", "caf\x82"},
      {"VT100", false, false, "\x1b[H\x1b[2J\xe2\x96\x88", "caf\x82"},
      {"xterm", true, false, "\x0c\xe2\x96\x88", "caf\x82"},
      {"ansi-bbs", false, false, "\x0c\xdb", "caf\xc3\xa9"},
      {"ANSI", false, false, "\x0c\xdb", "caf\xc3\xa9"},
      {"syncterm", false, false, "\x0c\xdb", "caf\xc3\xa9"},
      {"PCANSI", false, false, "\x0c\xdb", "caf\xc3\xa9"},
      {"cterm", false, false, "\x0c\xdb", "caf\xc3\xa9"},
      {"ansi-bbs", true, true, "\x1b[H\x1b[2J\xdb", "caf\xc3\xa9"},
      {"dumb", false, false, "\x0c\xdb", "caf\xc3\xa9"},
      {"", false, false, "\x0c\xdb", "caf\xc3\xa9"},
      {"stxterm", false, false, "\x0c\xdb", "caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    CallerLineSettings settings;
    settings.Telnet = true;
    settings.FindCharset = true;
    settings.ClearGiven = c.clearGiven;
    settings.AnsiClear = c.ansiClear;
    auto filter = MakeCallerFilter(settings);
    // Five offers of three bytes come first, so the terminal type request starts at offset 15.
    EXPECT_EQ(First(*filter).substr(15), "\xff\xfd\x18") << c.type;
    EXPECT_FALSE(filter->Terminal().Answered);
    // WILL terminal type, WONT window size, then the name: a refusal counts as an answer, so this
    // one read settles both questions.
    Wire got = In(*filter, {"\xff\xfb\x18\xff\xfc\x1f\xff\xfa\x18\x00"s + c.type + "\xff\xf0"});
    // Only the SEND question goes back; WILL and WONT here answer the door's own requests and get
    // no reply.
    EXPECT_EQ(got.reply, "\xff\xfa\x18\x01\xff\xf0") << c.type;
    EXPECT_TRUE(filter->Terminal().Answered) << c.type;
    EXPECT_EQ(filter->Terminal().Type, c.type);
    EXPECT_EQ(Out(*filter, "\x0c\xdb"), c.out) << c.type;
    EXPECT_EQ(In(*filter, {"caf\xc3\xa9"}).door, c.in) << c.type;
  }
}

TEST(CallerFilter, AGivenCharsetAsksNoTerminalType) {
  CallerLineSettings settings;
  settings.Telnet = true;
  auto filter = MakeCallerFilter(settings);
  EXPECT_EQ(First(*filter).find("\xff\xfd\x18"), std::string::npos);
  // The terminal type was not asked for, so its WILL is refused; the window size is 80 columns
  // (0050h) by 24 rows (0018h).
  Wire got = In(*filter, {"\xff\xfb\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s});
  EXPECT_EQ(got.reply, "\xff\xfe\x18");
  EXPECT_EQ(filter->Terminal().Rows, 24);
  EXPECT_TRUE(filter->Terminal().Answered);
  EXPECT_EQ(Out(*filter, "\x0c\xdb"), "\x0c\xdb");
}

}  // namespace
}  // namespace cordavel::platform
