#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace cordavel {
namespace {

using platform::KeyDecoder;
namespace scan = platform::scan;

// Bytes that arrive together at a moment of the monotonic clock.
struct Arrival {
  std::string Bytes;
  int64_t AtMs = 0;
};

// Every key the decoder gives for ARRIVALS, read after each arrival and once more when the
// terminal has gone quiet long after the last one.
std::vector<int> Decode(const std::vector<Arrival>& arrivals) {
  KeyDecoder decoder;
  std::vector<int> keys;
  int64_t last = 0;
  for (const Arrival& arrival : arrivals) {
    decoder.Feed(arrival.Bytes, arrival.AtMs);
    while (decoder.KeyWaiting()) keys.push_back(decoder.ReadKey());
    last = arrival.AtMs;
  }
  decoder.Tick(last + 1000);
  while (decoder.KeyWaiting()) keys.push_back(decoder.ReadKey());
  return keys;
}

std::vector<int> Decode(const std::string& bytes) {
  return Decode({{bytes, 0}});
}

std::string Show(const std::vector<int>& keys) {
  std::string text;
  for (int key : keys) text += std::to_string(key) + " ";
  return text;
}

TEST(KeyDecoder, PlainBytesAreKeysWithDelBackspaceAndLineFeedMapped) {
  struct Case {
    std::string bytes;
    std::vector<int> want;
  } cases[] = {
      {"aZ9 ~", {'a', 'Z', '9', ' ', '~'}},
      {"\x7f", {8}},  // DEL is backspace
      {"\x08", {8}},  // Ctrl-H is backspace
      {"\n", {13}},   // LF is Enter
      {"\r", {13}},
      {"\t\x03\x13\x1a", {9, 3, 19, 26}},  // other control keys reach the door as they are
      {"\xe9\x80\xff", {0xE9, 0x80, 0xFF}},
      {std::string(1, '\0'), {0, platform::CtrlAtScan}},  // NUL is Ctrl-@, a two-byte key
      {std::string("\0-", 2), {0, platform::CtrlAtScan, '-'}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Show(Decode(c.bytes)), Show(c.want)) << Show({c.bytes.begin(), c.bytes.end()});
}

TEST(KeyDecoder, EscAndALetterIsTheAltKeyInEitherCase) {
  // The PC keyboard's letter rows, with the scan code of each row's first key.
  struct Row {
    const char* letters;
    int firstScan;
  } rows[] = {{"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}};
  int checked = 0;
  for (const auto& row : rows) {
    for (int i = 0; row.letters[i]; ++i) {
      char upper = row.letters[i];
      char lower = static_cast<char>(upper - 'A' + 'a');
      std::vector<int> want = {0, row.firstScan + i};
      EXPECT_EQ(Show(Decode(std::string("\x1b") + upper)), Show(want)) << upper;
      EXPECT_EQ(Show(Decode(std::string("\x1b") + lower)), Show(want)) << lower;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 26);
  EXPECT_EQ(Show(Decode("\033c")), Show({0, scan::AltC}));
  EXPECT_EQ(Show(Decode("\x1bX")), Show({0, scan::AltX}));
}

TEST(KeyDecoder, TerminalSequencesBecomeTheirScanCodes) {
  struct Case {
    const char* bytes;
    int scan;
  } cases[] = {
      // F1-F4 in SS3 form, VT220 form, Linux console form; F5-F10.
      {"\x1bOP", 0x3B},
      {"\x1bOQ", 0x3C},
      {"\x1bOR", 0x3D},
      {"\x1bOS", 0x3E},
      {"\x1b[11~", 0x3B},
      {"\x1b[12~", 0x3C},
      {"\x1b[13~", 0x3D},
      {"\x1b[14~", 0x3E},
      {"\x1b[[A", 0x3B},
      {"\x1b[[B", 0x3C},
      {"\x1b[[C", 0x3D},
      {"\x1b[[D", 0x3E},
      {"\x1b[[E", 0x3F},
      {"\x1b[15~", 0x3F},
      {"\x1b[17~", 0x40},
      {"\x1b[18~", 0x41},
      {"\x1b[19~", 0x42},
      {"\x1b[20~", 0x43},
      {"\x1b[21~", 0x44},
      // Arrows, normal and application mode.
      {"\x1b[A", scan::Up},
      {"\x1b[B", scan::Down},
      {"\x1b[C", scan::Right},
      {"\x1b[D", scan::Left},
      {"\x1bOA", scan::Up},
      {"\x1bOB", scan::Down},
      {"\x1bOC", scan::Right},
      {"\x1bOD", scan::Left},
      // Home, End and the editing keys in every form terminals use.
      {"\x1b[H", scan::Home},
      {"\x1b[1~", scan::Home},
      {"\x1b[7~", scan::Home},
      {"\x1bOH", scan::Home},
      {"\x1b[F", scan::End},
      {"\x1b[4~", scan::End},
      {"\x1b[8~", scan::End},
      {"\x1bOF", scan::End},
      {"\x1b[5~", scan::PgUp},
      {"\x1b[6~", scan::PgDn},
      {"\x1b[2~", scan::Ins},
      {"\x1b[3~", scan::Del},
      // Modified keys are taken as the plain key.
      {"\x1b[1;5A", scan::Up},
      {"\x1b[1;2D", scan::Left},
      {"\x1b[1;3H", scan::Home},
      {"\x1b[15;2~", 0x3F},
      {"\x1b[21;5~", 0x44},
      {"\x1b[1;2P", 0x3B},
      {"\x1b[3;5~", scan::Del},
      {"\x1bO5P", 0x3B},
      {"\x1b[2$", scan::Ins},
      {"\x1b[6^", scan::PgDn},
      {"\x1b[a", scan::Up},
      {"\x1bOd", scan::Left},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(Decode(c.bytes)), Show({0, c.scan})) << (c.bytes + 1);
  }
}

TEST(KeyDecoder, UnknownOrBrokenSequencesAreDroppedWhole) {
  std::string overlong = "\x1b[" + std::string(100, '1') + "~";
  struct Case {
    std::string bytes;
    std::vector<int> want;
  } cases[] = {
      {"\x1b[99~a", {'a'}},  // no such key
      {"\x1b[23~b", {'b'}},  // F11: the door knows no code for it
      {"\x1b[2A"
       "c",
       {'c'}},             // a count on an arrow is no key
      {"\x1b[~d", {'d'}},  // a numbered key without its number
      {"\0331e", {'e'}},   // Alt with a digit
      {"\x1b\x7f"
       "f",
       {'f'}},                            // Alt-Backspace
      {"\x1bOxg", {'g'}},                 // SS3 with an unknown final
      {"\x1b[[Zh", {'h'}},                // Linux console form of no function key
      {"\x1b[[1i", {'i'}},                // ... which ends at its one byte
      {overlong + "j", {'j'}},            // far too long, read to its end
      {"\x1b[1;5\x1b[A", {0, scan::Up}},  // ESC breaks an unfinished sequence off
      {"\x1b[12\rk", {13, 'k'}},          // a control byte breaks one off and is a key
      {"\x1b[12\x7fk", {8, 'k'}},
      {"\x1b[", {}},  // unfinished when the terminal goes quiet
      {"\x1b[15", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(Decode(c.bytes)), Show(c.want)) << Show({c.bytes.begin(), c.bytes.end()});
  }
}

TEST(KeyDecoder, EscStandsAloneOnlyWhenNothingFollowsInTime) {
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
    std::vector<int> want;
  } cases[] = {
      {"lone ESC", {{"\x1b", 0}}, {27}},
      {"ESC then a letter in time", {{"\x1b", 0}, {"x", 49}}, {0, scan::AltX}},
      {"ESC then a letter too late", {{"\x1b", 0}, {"x", 50}}, {27, 'x'}},
      {"sequence split in time", {{"\x1b", 0}, {"[", 20}, {"A", 60}}, {0, scan::Up}},
      {"sequence rest too late", {{"\x1b[", 0}, {"A", 80}}, {'A'}},
      {"two ESCs", {{"\x1b\x1b", 0}}, {27, 27}},
      {"ESC ESC and a sequence", {{"\x1b\x1b[B", 0}}, {27, 0, scan::Down}},
      {"ESC then Enter", {{"\x1b\r", 0}}, {27, 13}},
      {"ESC O alone is Alt-O", {{"\x1bO", 0}}, {0, 0x18}},
      {"ESC O then Enter", {{"\x1bO\r", 0}}, {0, 0x18, 13}},
      {"keys around a lone ESC", {{"a\x1b", 0}, {"b", 51}}, {'a', 27, 'b'}},
      {"clock going back", {{"\x1b", 100}, {"c", 40}}, {0, scan::AltC}},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(Decode(c.arrivals)), Show(c.want)) << c.what;
}

TEST(KeyDecoder, PendingTimeoutCountsDownFromTheLastByte) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.PendingTimeoutMs(0), -1);
  decoder.Feed("\x1b", 1000);
  EXPECT_FALSE(decoder.KeyWaiting());
  EXPECT_EQ(decoder.PendingTimeoutMs(1000), KeyDecoder::EscapeWaitMs);
  EXPECT_EQ(decoder.PendingTimeoutMs(1030), KeyDecoder::EscapeWaitMs - 30);
  decoder.Feed("[", 1030);
  EXPECT_EQ(decoder.PendingTimeoutMs(1040), KeyDecoder::EscapeWaitMs - 10);
  EXPECT_EQ(decoder.PendingTimeoutMs(5000), 0);
  decoder.Feed("B", 1050);
  EXPECT_EQ(decoder.PendingTimeoutMs(1050), -1);
  ASSERT_EQ(decoder.QueuedKeys(), 2u);
  EXPECT_EQ(decoder.ReadKey(), 0);
  EXPECT_EQ(decoder.ReadKey(), scan::Down);

  decoder.Feed("\x1b", 2000);
  decoder.Tick(2000 + KeyDecoder::EscapeWaitMs - 1);
  EXPECT_FALSE(decoder.KeyWaiting());
  decoder.Tick(2000 + KeyDecoder::EscapeWaitMs);
  ASSERT_TRUE(decoder.KeyWaiting());
  EXPECT_EQ(decoder.ReadKey(), 27);
  EXPECT_EQ(decoder.PendingTimeoutMs(3000), -1);
}

TEST(KeyDecoder, EndOfInputCompletesAPendingEsc) {
  KeyDecoder decoder;
  decoder.Feed("q\x1b", 0);
  decoder.EndOfInput();
  EXPECT_EQ(decoder.ReadKey(), 'q');
  EXPECT_EQ(decoder.ReadKey(), 27);
  EXPECT_FALSE(decoder.KeyWaiting());
  EXPECT_EQ(decoder.PendingTimeoutMs(0), -1);
}

}  // namespace
}  // namespace cordavel
