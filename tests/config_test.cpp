#include "config/config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "platform/errors.h"
#include "shop_dir.h"

namespace cordavel {
namespace {

using testing::TextLines;

// The run-time error number that reading FILE ends with, 0 when it reads.
int ReadConfigOrError(const std::string& path) {
  // Only a RunTimeError becomes a number; an exception of another type passes through and fails
  // the test.
  try {
    ReadConfigFile(path);
  } catch (const platform::RunTimeError& error) {
    return error.Number;
  }
  return 0;
}

// The fields stand in the order of the file's lines, so the brace lists in the tables read like
// the file itself.
struct Expected {
  std::string TextPath;
  std::string DropPath;
  double TaxRate;
  std::string HomeState;
  bool ShippingOn;
  ShipBy ShippingMethod;
  int SysopLevel;
  std::string SysopPassword;
};

void ExpectConfig(const Expected& want, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(Config.TextPath, want.TextPath);
  EXPECT_EQ(Config.DropPath, want.DropPath);
  EXPECT_DOUBLE_EQ(Config.TaxRate, want.TaxRate);
  EXPECT_EQ(Config.HomeState, want.HomeState);
  EXPECT_EQ(Config.ShippingOn, want.ShippingOn);
  EXPECT_EQ(Config.ShippingMethod, want.ShippingMethod);
  EXPECT_EQ(Config.SysopLevel, want.SysopLevel);
  EXPECT_EQ(Config.SysopPassword, want.SysopPassword);
}

// The eight lines of a valid file, with line N replaced by TEXT.
std::vector<std::string> ValidWith(size_t n, std::string text) {
  std::vector<std::string> lines = {"C:\\DOOR\\TEXT", "C:\\BBS", "0.06",    "TX", "YES",
                                    "WEIGHT",         "100",     "PASSWORD"};
  // N counts from 1 and must lie in 1 to 8, since the index is not checked.
  lines[n - 1] = std::move(text);
  return lines;
}

const Expected Valid = {"C:\\DOOR\\TEXT", "C:\\BBS", 0.06,      "TX", true,
                        ShipBy::Weight,   100,       "PASSWORD"};

TEST(ReadConfigFile, ReadsEachLineByItsRule) {
  struct Case {
    const char* name;
    std::string file;
    Expected want;
  } cases[] = {
      {"valid file", TextLines(ValidWith(1, "C:\\DOOR\\TEXT")), Valid},
      {"yes in lower case switches shipping on", TextLines(ValidWith(5, "yes")), Valid},
      {"RANGE",
       TextLines(ValidWith(6, "RANGE")),
       {"C:\\DOOR\\TEXT", "C:\\BBS", 0.06, "TX", true, ShipBy::Range, 100, "PASSWORD"}},
      {"weight in lower case is per item",
       TextLines(ValidWith(6, "weight")),
       {"C:\\DOOR\\TEXT", "C:\\BBS", 0.06, "TX", true, ShipBy::PerItem, 100, "PASSWORD"}},
      {"an empty method line is per item",
       TextLines(ValidWith(6, "")),
       {"C:\\DOOR\\TEXT", "C:\\BBS", 0.06, "TX", true, ShipBy::PerItem, 100, "PASSWORD"}},
      {"Yes leaves shipping off and line 6 unread",
       TextLines(ValidWith(5, "Yes")),
       {"C:\\DOOR\\TEXT", "C:\\BBS", 0.06, "TX", false, ShipBy::None, 100, "PASSWORD"}},
      {"an empty switch leaves shipping off",
       TextLines(ValidWith(5, "")),
       {"C:\\DOOR\\TEXT", "C:\\BBS", 0.06, "TX", false, ShipBy::None, 100, "PASSWORD"}},
      {"a skipped line 6 may hold anything",
       TextLines({"T", "D", "0.06", "TX", "NO", "not a number", "7", "P"}),
       {"T", "D", 0.06, "TX", false, ShipBy::None, 7, "P"}},
      {"only two letters of the home state count",
       TextLines(ValidWith(4, "Texas")),
       {"C:\\DOOR\\TEXT", "C:\\BBS", 0.06, "Te", true, ShipBy::Weight, 100, "PASSWORD"}},
      {"words after the tax rate are skipped", TextLines(ValidWith(3, "0.06 tax")), Valid},
      {"blanks before the tax rate are skipped", TextLines(ValidWith(3, " \t 0.06")), Valid},
      {"a tax rate with an exponent", TextLines(ValidWith(3, "6E-2")), Valid},
      {"sysop level -1",
       TextLines(ValidWith(7, "-1")),
       {"C:\\DOOR\\TEXT", "C:\\BBS", 0.06, "TX", true, ShipBy::Weight, -1, "PASSWORD"}},
      {"sysop level at the bottom of the range",
       TextLines(ValidWith(7, "-32768")),
       {"C:\\DOOR\\TEXT", "C:\\BBS", 0.06, "TX", true, ShipBy::Weight, -32768, "PASSWORD"}},
      {"sysop level at the top of the range",
       TextLines(ValidWith(7, "32767")),
       {"C:\\DOOR\\TEXT", "C:\\BBS", 0.06, "TX", true, ShipBy::Weight, 32767, "PASSWORD"}},
      {"the password keeps its blanks",
       TextLines(ValidWith(8, "  open sesame  ")),
       {"C:\\DOOR\\TEXT", "C:\\BBS", 0.06, "TX", true, ShipBy::Weight, 100, "  open sesame  "}},
      {"CR-only line ends", TextLines(ValidWith(1, "C:\\DOOR\\TEXT"), "\r"), Valid},
      {"a file of three lines",
       TextLines({"T", "D", "0.07"}),
       {"T", "D", 0.07, "", false, ShipBy::None, 0, ""}},
      {"an empty file", "", {"", "", 0, "", false, ShipBy::None, 0, ""}},
      {"a byte 1Ah ends the file",
       "T\r\nD\r\n0.05\r\n\x1A"
       "TX\r\nYES\r\nWEIGHT\r\n5\r\nP\r\n",
       {"T", "D", 0.05, "", false, ShipBy::None, 0, ""}},
      {"LF-only line ends read like CR LF", TextLines(ValidWith(1, "C:\\DOOR\\TEXT"), "\n"), Valid},
      {"a long LF-only line is cut and the next line read",
       std::string(300, 'x') + "\nD\n0.06\n",
       {std::string(255, 'x'), "D", 0.06, "", false, ShipBy::None, 0, ""}},
      {"a 300-character display path is cut to 255",
       TextLines(ValidWith(1, std::string(300, 'p'))),
       {std::string(255, 'p'), "C:\\BBS", 0.06, "TX", true, ShipBy::Weight, 100, "PASSWORD"}},
  };
  for (const Case& c : cases) {
    testing::FakePlatform fake;
    testing::ShopDir shop;
    shop.Write("door.cfg", c.file);
    ASSERT_EQ(ReadConfigOrError("door.cfg"), 0) << c.name;
    ExpectConfig(c.want, c.name);
  }
}

// FirstMissingLine is one more than the number of lines found, and 0 when all eight are there.
// Four lines give 5, and "T\nD\n" gives 3.
TEST(ReadConfigFile, NamesTheLinesAShortFileLacks) {
  struct Case {
    std::string file;
    int firstMissing;
    const char* warning;
  } cases[] = {
      {TextLines(ValidWith(1, "T")), 0, ""},
      {TextLines({"T", "D", "0.06", "TX"}), 5,
       "Config File has 4 of 8 lines: lines 5-8 missing, read as empty or 0"},
      {TextLines({"T", "D", "0.06", "TX", "YES", "WEIGHT", "100"}), 8,
       "Config File has 7 of 8 lines: line 8 missing, read as empty or 0"},
      {"T\r\nD\r\n0.06\r\nTX", 5, nullptr},  // the last line without its line end counts
      {"T\nD\n", 3, nullptr},
      {"", 1, nullptr},
      // An empty line 8 is there: the password is empty, not missing.
      {TextLines(ValidWith(8, "")), 0, ""},
  };
  for (const Case& c : cases) {
    testing::FakePlatform fake;
    testing::ShopDir shop;
    shop.Write("door.cfg", c.file);
    ASSERT_EQ(ReadConfigOrError("door.cfg"), 0) << c.file;
    EXPECT_EQ(Config.FirstMissingLine, c.firstMissing) << c.file;
    // A null warning means that the wording is not compared; an empty one means that there must be
    // no warning.
    if (c.warning) {
      EXPECT_EQ(MissingLinesWarning(), c.warning);
    }
  }
}

TEST(ReadConfigFile, EndsWithTheRunTimeErrorOfTheFirstFailure) {
  struct Case {
    const char* name;
    std::string file;  // empty: no file is written
    const char* path;
    int want;
  } cases[] = {
      {"missing file", "", "door.cfg", 2},
      {"missing directory", "", "nowhere/door.cfg", 3},
      {"empty line 3 takes the home state as the tax rate", TextLines(ValidWith(3, "")), "door.cfg",
       106},
      {"a percent sign after the tax rate", TextLines(ValidWith(3, "6%")), "door.cfg", 106},
      {"a word for the tax rate", TextLines(ValidWith(3, "six")), "door.cfg", 106},
      {"sysop level above the 16-bit range", TextLines(ValidWith(7, "40000")), "door.cfg", 106},
      {"sysop level below the 16-bit range", TextLines(ValidWith(7, "-32769")), "door.cfg", 106},
      {"sysop level with a fraction", TextLines(ValidWith(7, "1.5")), "door.cfg", 106},
      {"sysop level as a word", TextLines(ValidWith(7, "SYSOP")), "door.cfg", 106},
  };
  for (const Case& c : cases) {
    testing::FakePlatform fake;
    testing::ShopDir shop;
    // An empty text leaves the directory without a file, so this table cannot hold a case for a
    // file that exists but is empty; the tables above do.
    if (!c.file.empty()) shop.Write("door.cfg", c.file);
    EXPECT_EQ(ReadConfigOrError(c.path), c.want) << c.name;
  }
}

TEST(ReadConfigFile, ReadsStandardInputAsItIsWhenNoFileIsNamed) {
  testing::FakePlatform fake;
  testing::ShopDir shop;
  std::string config = TextLines(ValidWith(8, "FROM STDIN"));
  shop.Write("door.cfg", config);
  // Standard input as a start script gives it: a file, or a pipe (cat, a here-document).
  for (bool pipeline : {false, true}) {
    SCOPED_TRACE(pipeline ? "a pipe" : "a file");
    int input = -1;
    if (pipeline) {
      int ends[2];
#ifdef _WIN32
      ASSERT_EQ(_pipe(ends, 65536, _O_BINARY), 0);
#else
      ASSERT_EQ(pipe(ends), 0);
#endif
      ASSERT_EQ(write(ends[1], config.data(), config.size()), static_cast<ssize_t>(config.size()));
      close(ends[1]);
      input = ends[0];
    } else {
      input = open("door.cfg", O_RDONLY);
    }
    ASSERT_GE(input, 0);
    int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    dup2(input, 0);
    close(input);
    Config = ConfigRecord{};
    int error = ReadConfigOrError("");
    dup2(savedStdin, 0);
    close(savedStdin);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Config.SysopPassword, "FROM STDIN");
    EXPECT_EQ(Config.TextPath, "C:\\DOOR\\TEXT");
  }
}

TEST(ReadConfigFile, FindsTheFileWhateverTheCaseOfItsName) {
  testing::FakePlatform fake;
  testing::ShopDir shop;
  shop.MakeDir("Door");
  shop.Write("Door/Cordavel.Cfg", TextLines(ValidWith(2, "/srv/bbs")));
  // Both the directory and the file differ in case from the names on disk, and a backslash
  // separates them, as in a DOS path.
  ASSERT_EQ(ReadConfigOrError("DOOR\\CORDAVEL.CFG"), 0);
  EXPECT_EQ(Config.DropPath, "/srv/bbs");
}

}  // namespace
}  // namespace cordavel
