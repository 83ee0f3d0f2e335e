/*
 * Checks how DOS text is read: whole lines by ReadDosLine, a number at the start of a line by
 * ReadDosNumber, and a line already held in a string by ParseLineNumber. The first two draw on a
 * ByteSource and leave it where the next line starts, so the tests keep reading from the same
 * source to see where a call stopped. Tables hold the cases, and a row's name or text is printed
 * when it fails. The line cases run through a buffered source, a byte-wise source and a reused
 * string, which have to agree.
 */
#include "text/dos_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cordavel::platform {
namespace {

// The bytes of a StringSource one at a time only, as a source without a buffer gives them.
class OneByteAtATime : public ByteSource {
 public:
  explicit OneByteAtATime(std::string_view bytes) : in_(bytes) {}
  // Only Peek and Skip are passed on. Anything else ByteSource offers keeps its base-class
  // behaviour, so StringSource's own way of handing out runs is not reached through this wrapper.
  int Peek() override { return in_.Peek(); }
  void Skip() override { in_.Skip(); }

 private:
  StringSource in_;
};

// Every line of TEXT as ReadDosLine gives them, until the text ends: read from the bytes at
// hand in runs, or (BYTEWISE) one byte at a time.
std::vector<std::string> ReadAllLines(std::string_view text, size_t max, bool loneLf,
                                      bool bytewise = false) {
  StringSource buffered(text);
  OneByteAtATime single(text);
  // The cast gives both branches the common type ByteSource&; without it the two unrelated source
  // classes would not fit one conditional expression. Both sources are built, but only the chosen
  // one is read.
  ByteSource& in = bytewise ? static_cast<ByteSource&>(single) : buffered;
  // The loop stops at 100 lines so that a reader which fails to advance shows up as a wrong result
  // and not as an endless test.
  std::vector<std::string> lines;
  while (!AtTextEnd(in) && lines.size() < 100) lines.push_back(ReadDosLine(in, max, loneLf));
  return lines;
}

// The same lines read into one string, which keeps its room from line to line.
std::vector<std::string> ReadAllLinesIntoOne(std::string_view text, size_t max, bool loneLf) {
  StringSource in(text);
  std::vector<std::string> lines;
  // The string starts with text in it, so a ReadDosLine that appended, or left the string alone on
  // an empty line, would give a wrong first line.
  std::string line = "left over from before";
  while (!AtTextEnd(in) && lines.size() < 100) {
    ReadDosLine(in, line, max, loneLf);
    lines.push_back(line);
  }
  return lines;
}

TEST(ReadDosLine, EndsLinesTheWayDosTextFilesDo) {
  using Lines = std::vector<std::string>;
  // The text is a std::string so that it can hold a NUL; that row gives the length itself (7 bytes
  // with the CR LF), as a plain literal would stop at the NUL.
  struct Case {
    const char* name;
    std::string text;
    bool loneLf;
    Lines want;
  } cases[] = {
      {"CR alone", "one\rtwo\r", false, {"one", "two"}},
      {"CR LF", "one\r\ntwo\r\n", false, {"one", "two"}},
      {"only one LF after a CR is skipped", "one\r\n\ntwo\r\n", false, {"one", "\ntwo"}},
      {"LF CR is a line holding an LF", "one\n\rtwo", false, {"one\n", "two"}},
      {"LF-only file is one line", "one\ntwo\nthree\n", false, {"one\ntwo\nthree\n"}},
      {"LF-only file, lone LF ends lines", "one\ntwo\nthree\n", true, {"one", "two", "three"}},
      {"CR LF file reads the same with lone LF", "one\r\ntwo\r\n", true, {"one", "two"}},
      {"lone LF: LF CR is an empty line", "one\n\rtwo", true, {"one", "", "two"}},
      {"last line without an end", "one\r\ntwo", false, {"one", "two"}},
      {"empty lines are lines", "\r\n\r\nx\r\n", false, {"", "", "x"}},
      {"1Ah ends the text mid-line", "one\r\ntw\x1Ao\r\nthree\r\n", false, {"one", "tw"}},
      {"1Ah at a line start", "one\r\n\x1Atwo\r\n", false, {"one"}},
      {"1Ah ends a lone-LF text too", "one\ntwo\x1A\nthree\n", true, {"one", "two"}},
      {"a NUL and high bytes are ordinary characters",
       std::string("a\0b\xFF\xB3\r\n", 7),
       false,
       {std::string("a\0b\xFF\xB3", 5)}},
      {"a tab and blanks are kept", " \ta b \r\n", false, {" \ta b "}},
      {"a long line before a short one", "abcdefgh\r\nxy\r\n\r\n", false, {"abcdefgh", "xy", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAllLines(c.text, 255, c.loneLf), c.want) << c.name;
    EXPECT_EQ(ReadAllLines(c.text, 255, c.loneLf, true), c.want) << c.name << ", byte by byte";
    EXPECT_EQ(ReadAllLinesIntoOne(c.text, 255, c.loneLf), c.want) << c.name << ", into one string";
    // With a maximum of 2 the two sources are compared with each other, not with a written result.
    // This covers a line cut inside a run of bytes: "one" has to become "on" either way, with the
    // rest skipped.
    EXPECT_EQ(ReadAllLines(c.text, 2, c.loneLf), ReadAllLines(c.text, 2, c.loneLf, true))
        << c.name << ", cut to 2";
  }
}

TEST(ReadDosLine, CutsALongLineAndSkipsItsRest) {
  // Of the 300 characters the default maximum keeps 255. The other 45 and the CR LF are dropped,
  // so the second read starts at "next".
  std::string text = std::string(300, 'x') + "\r\nnext\r\n";
  StringSource in(text);
  EXPECT_EQ(ReadDosLine(in), std::string(255, 'x'));
  EXPECT_EQ(ReadDosLine(in), "next");
  EXPECT_TRUE(AtTextEnd(in));

  StringSource state("Texas\r\nYES\r\n");
  EXPECT_EQ(ReadDosLine(state, 2), "Te");
  EXPECT_EQ(ReadDosLine(state, 255), "YES");

  // Where only CR ends a line, an LF-only file is one line: its first 255 characters.
  std::string lfOnly;
  // This makes 500 characters. The cut keeps 255 of them, 51 copies of "line\n", and the other 245
  // are skipped in search of a CR, which leaves the source at its end.
  for (int i = 0; i < 100; ++i) lfOnly += "line\n";
  StringSource whole(lfOnly);
  EXPECT_EQ(ReadDosLine(whole, 255, false), lfOnly.substr(0, 255));
  EXPECT_TRUE(AtTextEnd(whole));
}

TEST(ReadDosLine, TakesALoneLfAsALineEndUnlessToldOtherwise) {
  StringSource in("one\ntwo\r\nthree\n\nfour");
  for (const char* want : {"one", "two", "three", "", "four"}) EXPECT_EQ(ReadDosLine(in), want);
  EXPECT_TRUE(AtTextEnd(in));
}

TEST(ReadDosLine, GivesEmptyLinesAtTheEndAndNeverPassesTheMark) {
  StringSource empty("");
  EXPECT_TRUE(AtTextEnd(empty));
  // Reading at the end gives an empty string, the same as an empty line does, so a caller has to
  // ask AtTextEnd to tell them apart.
  EXPECT_EQ(ReadDosLine(empty), "");
  // The literal is split after \x1A because "b" is a hexadecimal digit and would otherwise become
  // part of the escape.
  StringSource marked(
      "a\r\n\x1A"
      "b\r\n");
  EXPECT_EQ(ReadDosLine(marked), "a");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadDosLine(marked), "");
  EXPECT_EQ(marked.Peek(), 0x1A);
}

TEST(ReadDosNumber, TakesTheNextRunAndSkipsTheRestOfItsLine) {
  // The range rows turn on digits and exponent taken together: 0.1e309 is 1e308 and fits, while
  // -100e307 is -1e309 and does not. A number too small to hold is a good zero, but one too large
  // is Bad.
  struct Case {
    const char* name;
    std::string text;
    NumberRead want;
    double value;
    const char* nextLine;  // what ReadDosLine gives after the number
  } cases[] = {
      {"plain", "0.06\r\nTX\r\n", NumberRead::Ok, 0.06, "TX"},
      {"words after the number", "0.06 sales tax\r\nTX\r\n", NumberRead::Ok, 0.06, "TX"},
      {"a tab after the number", "7\tseven\rnext", NumberRead::Ok, 7, "next"},
      {"blank lines and blanks before", "\r\n\r\n  \t 100\r\nPASS\r\n", NumberRead::Ok, 100,
       "PASS"},
      {"negative", "-3\r\nx", NumberRead::Ok, -3, "x"},
      {"plus sign", "+5\r\nx", NumberRead::Ok, 5, "x"},
      {"exponent", "6E-2\r\nx", NumberRead::Ok, 0.06, "x"},
      {"exponent with point and plus", "1.5e+3\r\nx", NumberRead::Ok, 1500, "x"},
      {"lower-case exponent", "25e1\r\nx", NumberRead::Ok, 250, "x"},
      {"leading zeros", "007\r\nx", NumberRead::Ok, 7, "x"},
      {"only one LF after the CR is skipped", "1\r\n\nx\r\n", NumberRead::Ok, 1, ""},
      {"LF-only lines", "0.06 tax\nTX\n", NumberRead::Ok, 0.06, "TX"},
      {"number at the very end", "42", NumberRead::Ok, 42, ""},
      {"number ended by 1Ah",
       "42\x1A"
       "99\r\n",
       NumberRead::Ok, 42, ""},
      {"percent sign", "6%\r\nx", NumberRead::Bad, 0, "x"},
      {"a word", "TX\r\nx", NumberRead::Bad, 0, "x"},
      {"point without fraction", "1.\r\nx", NumberRead::Bad, 0, "x"},
      {"fraction without digits before", ".5\r\nx", NumberRead::Bad, 0, "x"},
      {"exponent without digits", "6E\r\nx", NumberRead::Bad, 0, "x"},
      {"exponent sign without digits", "6E+\r\nx", NumberRead::Bad, 0, "x"},
      {"sign alone", "-\r\nx", NumberRead::Bad, 0, "x"},
      {"two signs", "+-1\r\nx", NumberRead::Bad, 0, "x"},
      {"two points", "1.2.3\r\nx", NumberRead::Bad, 0, "x"},
      {"comma as decimal point", "0,06\r\nx", NumberRead::Bad, 0, "x"},
      {"hex is not decimal", "$1F\r\nx", NumberRead::Bad, 0, "x"},
      {"too large for a double", "1e999\r\nx", NumberRead::Bad, 0, "x"},
      {"too small gives zero", "1e-999\r\nx", NumberRead::Ok, 0, "x"},
      {"too large by its digits", "-100e307\r\nx", NumberRead::Bad, 0, "x"},
      {"too small by its zeros", "0.001e-400\r\nx", NumberRead::Ok, 0, "x"},
      {"the largest power of ten", "0.1e309\r\nx", NumberRead::Ok, 1e308, "x"},
      {"a plus sign", "+2.5\r\nx", NumberRead::Ok, 2.5, "x"},
      {"a high byte is part of the run", "5\xB0\r\nx", NumberRead::Bad, 0, "x"},
      {"empty text", "", NumberRead::EndOfFile, 0, ""},
      {"only blanks and line ends", " \r\n\t\r\n", NumberRead::EndOfFile, 0, ""},
      {"1Ah before the number",
       "\r\n\x1A"
       "5\r\n",
       NumberRead::EndOfFile, 0, ""},
  };
  for (const auto& c : cases) {
    StringSource in(c.text);
    // Starting from -1 shows that the value is set to 0 on Bad and EndOfFile as well, and not just
    // left as it was.
    double value = -1;
    EXPECT_EQ(ReadDosNumber(in, value), c.want) << c.name;
    EXPECT_DOUBLE_EQ(value, c.value) << c.name;
    EXPECT_EQ(ReadDosLine(in), c.nextLine) << c.name;
  }
}

TEST(ReadDosNumber, AnEmptyLineMakesTheNextLineTheNumber) {
  // An empty tax-rate line: the reader goes on to the home-state line, which is no number.
  StringSource in("\r\nTX\r\nYES\r\n");
  double value = -1;
  // The blank line is passed over and "TX" is taken as the run. A Bad run uses up its line too, so
  // the next read gives "YES".
  EXPECT_EQ(ReadDosNumber(in, value), NumberRead::Bad);
  EXPECT_EQ(ReadDosLine(in), "YES");
}

TEST(ReadDosNumber, ReadsALfOnlyFileLineByLineAndAsOneLineWhereOnlyCrEndsLines) {
  StringSource native("1\n2\n3\n");
  double value = -1;
  for (double want : {1, 2, 3}) {
    EXPECT_EQ(ReadDosNumber(native, value), NumberRead::Ok);
    EXPECT_EQ(value, want);
  }
  EXPECT_EQ(ReadDosNumber(native, value), NumberRead::EndOfFile);

  // After the first number the rest of the one long line is gone, so the next read is the end.
  StringSource crOnly("1\n2\n3\n");
  EXPECT_EQ(ReadDosNumber(crOnly, value, false), NumberRead::Ok);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(ReadDosNumber(crOnly, value, false), NumberRead::EndOfFile);
  // The value was 1 before this call, so reaching the end has cleared it.
  EXPECT_EQ(value, 0);
}

TEST(ParseLineNumber, TakesTheWholeLineOrGivesZero) {
  struct Case {
    const char* text;
    long long want;
  } cases[] = {
      {"100", 100},  {" 100", 100}, {"   -3", -3}, {"+5", 5},        {"-3", -3},  {"100 ", 0},
      {"abc", 0},    {"", 0},       {"   ", 0},    {"-", 0},         {"+", 0},    {"$", 0},
      {"1 0", 0},    {"12a", 0},    {"\t100", 0},  {"$1F", 31},      {"$1f", 31}, {"$FFFF", 65535},
      {"-$10", -16}, {"$G", 0},     {"0x1F", 0},   {"1.5", 0},       {"1e3", 0},  {"--1", 0},
      {"$-1", 0},    {"0", 0},      {"00042", 42}, {"70000", 70000},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLineNumber(c.text), c.want) << '"' << c.text << '"';
}

TEST(ParseLineNumber, KeepsTheLowBitsThatAFieldCutsTo) {
  struct Case {
    const char* text;
    uint16_t low16;
    uint8_t low8;
  } cases[] = {
      {"70000", 4464, 112},
      {"65536", 0, 0},
      {"-1", 65535, 255},
      {"$12345", 0x2345, 0x45},
      // Far beyond 64 bits: the value is kept modulo 2^64, so its low bits stay exact.
      {"100000000000000000000", 0, 0},        // 10^20 = 2^20 * 5^20
      {"18446744073709551617", 1, 1},         // 2^64 + 1
      {"-18446744073709551617", 65535, 255},  // -(2^64 + 1)
  };
  for (const auto& c : cases) {
    // The casts below keep the value modulo 2^16 and 2^8: 70000 is 65536 + 4464, and 4464 is 17 *
    // 256 + 112.
    long long value = ParseLineNumber(c.text);
    EXPECT_EQ(static_cast<uint16_t>(value), c.low16) << c.text;
    EXPECT_EQ(static_cast<uint8_t>(value), c.low8) << c.text;
  }
}

}  // namespace
}  // namespace cordavel::platform
