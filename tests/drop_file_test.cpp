/*
 * Checks how a door program learns about its caller from the file a BBS leaves, DOOR.SYS in its
 * full or short form or else DOOR32.SYS, and how CheckDirectory tests the directory given for it.
 * A test writes such a file into a ShopDir, calls LoadDropFile through LoadOrEnding, and compares
 * the globals TerminalState and SessionInfo with what it expects. Tables start from one good file
 * and change single lines, so each row states only what differs. Settings that steer the loader,
 * such as StatusLineOn, have to be made after the fixtures exist and before the load.
 */
#include "dropfile/drop_file.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "platform/errors.h"
#include "shop_dir.h"
#include "terminal/ending.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"

namespace cordavel {
namespace {

using testing::TextLines;

// A DOOR.SYS of the full form as a BBS writes it, lines 1 to 21.
std::vector<std::string> FullForm() {
  return {"COM1:",
          "19200",
          "8",
          "1",
          "2400",
          "Y",
          "Y",
          "Y",
          "Y",
          "JOHN SMITH",
          "SPRINGFIELD, IL",
          "555-1212",
          "555-1213",
          "SECRET",
          "100",
          "12",
          "01-01-92",
          "3600",
          "60",
          "GR",
          "23"};
}

// Replaces lines by their number in the file, counted from 1, so {10, "CHER"} changes lines[9].
// The number has to lie within the list, as the index is not checked. The list is passed by value
// and the caller's own stays as it was.
std::vector<std::string> With(std::vector<std::string> lines, std::map<int, std::string> changes) {
  for (auto& [n, text] : changes) lines[static_cast<size_t>(n - 1)] = text;
  return lines;
}

// Shortens the list to a file that breaks off early. A count above the list's size would add empty
// lines instead.
std::vector<std::string> FirstLines(std::vector<std::string> lines, size_t count) {
  lines.resize(count);
  return lines;
}

// What one load leaves behind, gathered from both globals. The constants below fill it by
// position, so a field added or moved here has to be added or moved in them too.
struct Facts {
  bool LocalMode;
  // The full form counts from zero, so COM1: gives 0 and COM4: gives 3. The short form keeps its
  // number as written.
  int ComPort;
  std::string UserName;
  std::string UserFirstName;
  // The speed line followed by " BAUD,N,8,1", cut to 35 characters in all. A speed of 32
  // characters leaves room for " BA" and no more.
  std::string BaudText;
  std::string Location;
  // Keeps the low 16 bits of the number, so 70000 becomes 70000 - 65536 = 4464.
  int SecurityLevel;
  // Held within -32768 to 32767 instead of being cut to its low bits. Otherwise 65535 minutes
  // would turn into -1, and 2^64 + 1 into a single minute.
  int TimeLeft;
  int Graphics;
};

// What the loader sets from the unchanged full form.
const Facts FromFullForm = {
    false, 0, "John Smith", "John", "2400 BAUD,N,8,1", "SPRINGFIELD, IL", 100, 60, 1};

// The exit reason or run-time error number that loading ends with; -1 when it loads.
int LoadOrEnding(std::string_view dir) {
  // Both ways of ending come back as a plain number, so 5 can stand for an exit reason or for a
  // run-time error. An exception of another type is not caught here and fails the test.
  try {
    LoadDropFile(dir);
  } catch (const ExitReason& reason) {
    return reason.Reason;
  } catch (const platform::RunTimeError& error) {
    return error.Number;
  }
  return -1;
}

// Uses EXPECT throughout, so one run reports every field that differs.
void ExpectFacts(const Facts& want) {
  EXPECT_EQ(TerminalState.LocalMode, want.LocalMode);
  EXPECT_EQ(TerminalState.ComPort, want.ComPort);
  EXPECT_EQ(SessionInfo.UserName, want.UserName);
  EXPECT_EQ(SessionInfo.UserFirstName, want.UserFirstName);
  EXPECT_EQ(SessionInfo.BaudText, want.BaudText);
  EXPECT_EQ(SessionInfo.Location, want.Location);
  EXPECT_EQ(SessionInfo.SecurityLevel, want.SecurityLevel);
  EXPECT_EQ(TerminalState.TimeLeft, want.TimeLeft);
  EXPECT_EQ(TerminalState.Graphics, want.Graphics);
}

struct Case {
  const char* name;
  std::string file;
  Facts want;
};

// Each case gets its own platform and directory. If a load ends early, ASSERT returns from this
// function, so the remaining rows are not run; the trace names the row that failed.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform fake;
    testing::ShopDir shop;
    shop.Write("DOOR.SYS", c.file);
    ASSERT_EQ(LoadOrEnding(""), -1);
    ExpectFacts(c.want);
  }
}

TEST(LoadDropFile, ReadsTheFullForm) {
  // Copies the expected facts and lets the row's lambda change the fields that its altered line
  // affects.
  auto facts = [&](auto change) {
    Facts copy = FromFullForm;
    change(copy);
    return copy;
  };
  RunCases({
      {"as the BBS writes it", TextLines(FullForm()), FromFullForm},
      {"COM0: is a local call", TextLines(With(FullForm(), {{1, "COM0:"}})),
       facts([](Facts& x) { x.LocalMode = true; })},
      {"COM2: is port number 1", TextLines(With(FullForm(), {{1, "COM2:"}})),
       facts([](Facts& x) { x.ComPort = 1; })},
      {"COM4: is port number 3", TextLines(With(FullForm(), {{1, "COM4:"}})),
       facts([](Facts& x) { x.ComPort = 3; })},
      {"COM5: names no port, so the call stays local", TextLines(With(FullForm(), {{1, "COM5:"}})),
       facts([](Facts& x) { x.LocalMode = true; })},
      {"COM0: is looked for before COM2:", TextLines(With(FullForm(), {{1, "COM2:COM0:"}})),
       facts([](Facts& x) { x.LocalMode = true; })},
      {"mixed-case name", TextLines(With(FullForm(), {{10, "mary-ann VAN DYKE"}})),
       facts([](Facts& x) {
         // Proper-casing starts a new capital after a hyphen as well as after a blank, but the
         // first name ends only at the blank.
         x.UserName = "Mary-Ann Van Dyke";
         x.UserFirstName = "Mary-Ann";
       })},
      {"a one-word name", TextLines(With(FullForm(), {{10, "CHER"}})), facts([](Facts& x) {
         // With no blank in the name, the whole of it serves as the first name.
         x.UserName = "Cher";
         x.UserFirstName = "Cher";
       })},
      {"a 40-character name keeps 35 after proper-casing",
       TextLines(With(FullForm(), {{10, "ABCDEFGHIJ KLMNOPQRST UVWXYZABCD EFGHIJK"}})),
       facts([](Facts& x) {
         // The cut falls two letters into the last word: three words of ten letters with their
         // blanks take 33 characters, which leaves "Ef".
         x.UserName = "Abcdefghij Klmnopqrst Uvwxyzabcd Ef";
         x.UserFirstName = "Abcdefghij";
       })},
      {"security level with leading blanks", TextLines(With(FullForm(), {{15, " 100"}})),
       FromFullForm},
      {"security level with a trailing blank is 0", TextLines(With(FullForm(), {{15, "100 "}})),
       facts([](Facts& x) { x.SecurityLevel = 0; })},
      {"security level as a word is 0", TextLines(With(FullForm(), {{15, "abc"}})),
       facts([](Facts& x) { x.SecurityLevel = 0; })},
      {"security level keeps its low 16 bits", TextLines(With(FullForm(), {{15, "70000"}})),
       facts([](Facts& x) { x.SecurityLevel = 4464; })},
      {"security level in hexadecimal", TextLines(With(FullForm(), {{15, "$64"}})), FromFullForm},
      {"negative time left", TextLines(With(FullForm(), {{19, "-3"}})),
       facts([](Facts& x) { x.TimeLeft = -3; })},
      {"time left of 32767", TextLines(With(FullForm(), {{19, "32767"}})),
       facts([](Facts& x) { x.TimeLeft = 32767; })},
      {"time left of 40000 is held at 32767", TextLines(With(FullForm(), {{19, "40000"}})),
       facts([](Facts& x) { x.TimeLeft = 32767; })},
      {"time left of 65535 is held", TextLines(With(FullForm(), {{19, "65535"}})),
       facts([](Facts& x) { x.TimeLeft = 32767; })},
      {"time left of 70000 is held", TextLines(With(FullForm(), {{19, "70000"}})),
       facts([](Facts& x) { x.TimeLeft = 32767; })},
      {"time left of 99999 is held", TextLines(With(FullForm(), {{19, "99999"}})),
       facts([](Facts& x) { x.TimeLeft = 32767; })},
      {"time left of 2^64 + 1 is held", TextLines(With(FullForm(), {{19, "18446744073709551617"}})),
       facts([](Facts& x) { x.TimeLeft = 32767; })},
      {"time left of -40000 is held at -32768", TextLines(With(FullForm(), {{19, "-40000"}})),
       facts([](Facts& x) { x.TimeLeft = -32768; })},
      {"GRAPHICS begins with GR", TextLines(With(FullForm(), {{20, "GRAPHICS"}})), FromFullForm},
      {"NG is plain text", TextLines(With(FullForm(), {{20, "NG"}})),
       facts([](Facts& x) { x.Graphics = 0; })},
      {"7E is plain text", TextLines(With(FullForm(), {{20, "7E"}})),
       facts([](Facts& x) { x.Graphics = 0; })},
      {"gr in lower case is plain text", TextLines(With(FullForm(), {{20, "gr"}})),
       facts([](Facts& x) { x.Graphics = 0; })},
      {"an empty graphics line is plain text", TextLines(With(FullForm(), {{20, ""}})),
       facts([](Facts& x) { x.Graphics = 0; })},
      {"19200 baud", TextLines(With(FullForm(), {{5, "19200"}})),
       facts([](Facts& x) { x.BaudText = "19200 BAUD,N,8,1"; })},
      {"a long speed line is cut to 35 characters",
       TextLines(With(FullForm(), {{5, "115200 ARQ/V42BIS/V.32TERBO/MNP5"}})),
       facts([](Facts& x) { x.BaudText = "115200 ARQ/V42BIS/V.32TERBO/MNP5 BA"; })},
      {"a long city is cut to 255 characters",
       TextLines(With(FullForm(), {{11, std::string(300, 'c')}})),
       facts([](Facts& x) { x.Location = std::string(255, 'c'); })},
      {"a file of 12 lines", TextLines(FirstLines(FullForm(), 12)), facts([](Facts& x) {
         x.SecurityLevel = 0;
         x.TimeLeft = 0;
         x.Graphics = 0;
       })},
      {"LF-only line ends", TextLines(FullForm(), "\n"), FromFullForm},
      {"CR-only line ends", TextLines(FullForm(), "\r"), FromFullForm},
      {"lines after line 21 are not read",
       TextLines(FullForm()) + "EXTRA\r\n" + std::string(5000, 'x') + "\r\n", FromFullForm},
  });
}

// WWIV 5.9's door.sys for a caller on node 1: 52 lines, LF line ends, line 1 without the colon.
std::vector<std::string> WwivDoorSys() {
  std::vector<std::string> lines = {"COM1",
                                    "38400",
                                    "8",
                                    "1",
                                    "38400",
                                    "Y",
                                    "N",
                                    "N",
                                    "N",
                                    "Bea Buyer",
                                    "Austin, TX",
                                    "512-555-0100",
                                    "512-555-0100",
                                    "",
                                    "10",
                                    "3",
                                    "01/01/27",
                                    "480",
                                    "8",
                                    "GR",
                                    "25",
                                    "N",
                                    "",
                                    "",
                                    "12/31/99",
                                    "1",
                                    "Y",
                                    "0",
                                    "0",
                                    "0",
                                    "0",
                                    "Bea Buyer",
                                    "0",
                                    "0"};
  // Fills the 34 lines above up to 52 with "0".
  lines.resize(52, "0");
  return lines;
}

TEST(LoadDropFile, DecidesTheFormByTheLineCountAndTakesComWithoutItsColon) {
  const Facts wwiv = {false, 0, "Bea Buyer", "Bea", "38400 BAUD,N,8,1", "Austin, TX", 10, 8, 1};
  // Takes the base by value, as the rows below start from two different sets of facts.
  auto facts = [&](Facts base, auto change) {
    change(base);
    return base;
  };
  RunCases({
      {"WWIV's door.sys", TextLines(WwivDoorSys(), "\n"), wwiv},
      {"COM2 without its colon is port number 1",
       TextLines(With(WwivDoorSys(), {{1, "COM2"}}), "\n"),
       facts(wwiv, [](Facts& x) { x.ComPort = 1; })},
      {"COM0 without its colon is a local call",
       TextLines(With(WwivDoorSys(), {{1, "COM0"}}), "\n"),
       facts(wwiv, [](Facts& x) { x.LocalMode = true; })},
      {"COM1 followed by a blank", TextLines(With(WwivDoorSys(), {{1, "COM1 "}}), "\n"), wwiv},
      {"COM10 names no port", TextLines(With(FullForm(), {{1, "COM10"}})),
       facts(FromFullForm, [](Facts& x) { x.LocalMode = true; })},
      {"21 lines are the full form whatever line 1 says",
       TextLines(With(FullForm(), {{1, "JOHN SMITH"}})),
       facts(FromFullForm, [](Facts& x) { x.LocalMode = true; })},
      {"a last line 21 without its line end", TextLines(With(FullForm(), {{1, "COM1"}})) + "23",
       FromFullForm},
      {"an empty line 21 counts",
       TextLines(With(FirstLines(FullForm(), 20), {{1, "COM1"}})) + "\r\n", FromFullForm},
  });
  // Twenty lines without the colon are still the short form: line 1 is the caller's name.
  testing::FakePlatform fake;
  testing::ShopDir shop;
  // Neither sign of the full form is present, as there are 20 lines and no colon. "COM1" is
  // therefore proper-cased like any other name, and the security level stays 0 because the short
  // form has no line for it.
  shop.Write("door.sys", TextLines(FirstLines(With(WwivDoorSys(), {{1, "COM1"}}), 20), "\n"));
  ASSERT_EQ(LoadOrEnding(""), -1);
  EXPECT_EQ(SessionInfo.UserName, "Com1");
  EXPECT_EQ(SessionInfo.SecurityLevel, 0);
}

TEST(LoadDropFile, WwivsDoorSysWinsOverItsDoor32SysInSeconds) {
  // WWIV writes both, door32.sys with comm type 0 and the caller's 480 seconds on line 9.
  testing::FakePlatform fake;
  testing::ShopDir shop;
  shop.Write("door.sys", TextLines(WwivDoorSys(), "\n"));
  shop.Write("door32.sys", TextLines({"0", "4", "38400", "WWIV 5.9.0", "2", "Bea Buyer", "BUYER",
                                      "10", "480", "1", "1"},
                                     "\n"));
  ASSERT_EQ(LoadOrEnding(""), -1);
  EXPECT_EQ(TerminalState.TimeLeft, 8);
  EXPECT_EQ(SessionInfo.SecurityLevel, 10);
  EXPECT_FALSE(TerminalState.LocalMode);
  // A CommType of -1 means that no DOOR32.SYS was taken.
  EXPECT_EQ(SessionInfo.CommType, -1);
}

TEST(LoadDropFile, ReadsTheShortForm) {
  // The lines are the name, port, speed, minutes left and graphics; no case looks at the sixth.
  // There is no city, so Location is expected to be "Unknown".
  std::vector<std::string> shortForm = {"JOHN SMITH", "0", "2400", "30", "GR", "Y"};
  const Facts fromShortForm = {true,      0, "John Smith", "John", "2400 BAUD,N,8,1",
                               "Unknown", 0, 30,           1};
  auto facts = [&](auto change) {
    Facts copy = fromShortForm;
    change(copy);
    return copy;
  };
  RunCases({
      {"as the BBS writes it", TextLines(shortForm), fromShortForm},
      {"port 1 is kept and the call stays local", TextLines(With(shortForm, {{2, "1"}})),
       facts([](Facts& x) { x.ComPort = 1; })},
      {"G alone is graphics", TextLines(With(shortForm, {{5, "G"}})), fromShortForm},
      {"NG is plain text", TextLines(With(shortForm, {{5, "NG"}})),
       facts([](Facts& x) { x.Graphics = 0; })},
      {"a first line shorter than five characters", TextLines(With(shortForm, {{1, "CHER"}})),
       facts([](Facts& x) {
         // Four characters are too few to hold "COMn:", so looking for it must cope with a line
         // this short.
         x.UserName = "Cher";
         x.UserFirstName = "Cher";
       })},
      {"a name that begins with a blank is its own first name",
       TextLines(With(shortForm, {{1, " JOHN SMITH"}})), facts([](Facts& x) {
         // The blank in front is kept, and it does not cut the first name down to nothing: the
         // full name is used instead.
         x.UserName = " John Smith";
         x.UserFirstName = " John Smith";
       })},
      {"a lone name line", TextLines({"JOHN SMITH"}), facts([](Facts& x) {
         // Lines past the end of the file count as empty, so only the fixed part of the speed text
         // remains and the numbers are 0.
         x.BaudText = " BAUD,N,8,1";
         x.TimeLeft = 0;
         x.Graphics = 0;
       })},
      {"time left of 65535 is held at 32767", TextLines(With(shortForm, {{4, "65535"}})),
       facts([](Facts& x) { x.TimeLeft = 32767; })},
      {"LF-only line ends", TextLines(shortForm, "\n"), fromShortForm},
  });
}

TEST(LoadDropFile, ShortFormPortZeroMakesARemoteCallLocal) {
  // The port keeps its low 8 bits, so 256 counts as 0, and so does a word such as "x". Port 0
  // turns a remote call into a local one, while port 2 leaves the call remote.
  struct Case {
    const char* port;
    bool local;
    int comPort;
  } cases[] = {{"0", true, 0}, {"256", true, 0}, {"2", false, 2}, {"x", true, 0}};
  for (const Case& c : cases) {
    testing::FakePlatform fake;
    testing::ShopDir shop;
    shop.Write("door.sys", TextLines({"JOHN SMITH", c.port, "2400", "30", "GR", "Y"}));
    // Set after the fixtures and before the load, so a true value afterwards can only come from
    // the loader.
    TerminalState.LocalMode = false;
    ASSERT_EQ(LoadOrEnding(""), -1);
    EXPECT_EQ(TerminalState.LocalMode, c.local) << c.port;
    EXPECT_EQ(TerminalState.ComPort, c.comPort) << c.port;
  }
}

TEST(LoadDropFile, EndsTheCallWhenTheFileOrItsDirectoryIsMissing) {
  struct Case {
    const char* name;
    const char* dir;
    int want;
  } cases[] = {
      {"no DOOR.SYS in the directory", "drop", 5},
      {"no DOOR.SYS in the current directory", "", 5},
      {"a directory that does not exist", "missing\\", 6},
      {"a drive letter", "C:\\DOORS\\", 6},
  };
  for (const Case& c : cases) {
    testing::FakePlatform fake;
    testing::ShopDir shop;
    // The directory exists but is empty, so the first row gets as far as looking for the file and
    // ends with 5. A directory that cannot be entered ends with 6 before that.
    shop.MakeDir("drop");
    EXPECT_EQ(LoadOrEnding(c.dir), c.want) << c.name;
    // An ending leaves no caller's name behind.
    EXPECT_EQ(SessionInfo.UserName, "") << c.name;
  }
}

TEST(LoadDropFile, ADirectoryNamedDoorSysIsARunTimeError) {
  testing::FakePlatform fake;
  testing::ShopDir shop;
  // The name is found, so this is not the missing-file case, but a directory cannot be read as a
  // file.
  shop.MakeDir("door.sys");
  EXPECT_EQ(LoadOrEnding(""), 5);
}

TEST(LoadDropFile, ReadsFromTheGivenDirectoryAndStaysInTheCurrentOne) {
  testing::FakePlatform fake;
  testing::ShopDir shop;
  // Written with a capital D and asked for as "drop" and "DROP/", so the lookup has to ignore case
  // even where the file system does not. The ending may be a backslash, a slash or nothing.
  shop.MakeDir("Drop");
  shop.Write("Drop/DOOR.SYS", TextLines(FullForm()));
  // Taken before the loads, to show that the loader comes back from the drop directory each time.
  auto before = std::filesystem::current_path();
  for (const char* dir : {"drop", "drop\\", "DROP/"}) {
    ASSERT_EQ(LoadOrEnding(dir), -1) << dir;
    EXPECT_EQ(std::filesystem::current_path(), before) << dir;
    EXPECT_EQ(SessionInfo.UserName, "John Smith") << dir;
  }
}

TEST(LoadDropFile, PaintsTheStatusAreaOnlyWhenItIsOn) {
  for (bool on : {true, false}) {
    testing::FakePlatform fake;
    testing::ShopDir shop;
    shop.Write("door.sys", TextLines(With(FullForm(), {{5, "300"}, {11, "SPRINGFIELD"}})));
    // The loader paints the status area itself, so the switch has to be set before it runs.
    TerminalState.StatusLineOn = on;
    ASSERT_EQ(LoadOrEnding(""), -1);
    if (on) {
      EXPECT_EQ(fake.video.Text(24, 1, 37), "John Smith of Springfield at 300 baud");
      EXPECT_EQ(fake.video.Text(24, 70, 77), "[Line 1]");
      // At takes the column first and then the row, while Text above takes the row first.
      EXPECT_EQ(fake.video.At(1, 24).Attr, 0x70);
    } else {
      EXPECT_EQ(fake.ScreenLine(24), "");
    }
  }
}

// The file is looked for under the name USERON.BBS in the directory that one of several
// environment variables gives. Whatever state it is in, the caller's details still have to load.
TEST(LoadDropFile, AWhosOnlineFileThatCannotBeReadWholeIsNoError) {
  struct Case {
    const char* name;
    const char* variable;
    // A count of -1 writes no file at all, unlike 0, which would write an empty one.
    int records;
    int extraBytes;
    bool asDirectory;
  } cases[] = {
      {"whole records under RA", "RA", 3, 0, false},
      {"a partial last record under QUICK", "QUICK", 2, 30, false},
      {"many records under HALVIK", "HALVIK", 200, 0, false},
      {"no file", "RA", -1, 0, false},
      {"a directory in its place", "RA", 0, 0, true},
  };
  for (const Case& c : cases) {
    testing::FakePlatform fake;
    testing::ShopDir shop;
    shop.Write("door.sys", TextLines(FullForm()));
    shop.MakeDir("bbs");
    if (c.asDirectory) {
      shop.MakeDir("bbs/USERON.BBS");
    } else if (c.records >= 0) {
      // A record is 67 bytes, so the row with 2 records and 30 extra bytes writes 164, and its
      // third record breaks off early.
      shop.Write("bbs/USERON.BBS", std::string(67 * c.records + c.extraBytes, '\x01'));
    }
    fake.env.Values[c.variable] = shop.Path() + "/bbs";
    EXPECT_EQ(LoadOrEnding(""), -1) << c.name;
    EXPECT_EQ(SessionInfo.UserName, "John Smith") << c.name;
  }
}

// A DOOR32.SYS as a BBS writes it for a telnet caller on socket 7, node 3.
std::vector<std::string> Door32() {
  // The lines checked are 1 the comm type, 2 the handle, 3 the speed, 6 the name, 8 the security
  // level, 9 the minutes left, 10 the emulation and 11 the node.
  return {"2",  "7", "38400", "Some BBS 1.0", "12", "mary-ann van dyke", "MAD", "100",
          "45", "1", "3"};
}

// Filled by position, like Facts. It has no Location, since this format carries no city and every
// row expects "Unknown".
struct Door32Facts {
  bool LocalMode;
  int CommType;
  long long CommHandle;
  std::string UserName;
  std::string UserFirstName;
  std::string BaudText;
  int SecurityLevel;
  int TimeLeft;
  // Any emulation but 0 in these rows counts as graphics, so both 1 and 4 give 1.
  int Graphics;
  // 1 to 65535 is a usable node, 0 means that no node was given, and -1 that the line holds
  // something unusable. The range has to be checked before the number is narrowed: 65537, -65535
  // and 2^64 + 1 would all become node 1 in 16 bits. Blanks and tabs around the node are ignored,
  // though a trailing blank turns the security level into 0.
  int NodeNumber;
};

TEST(LoadDropFile, ReadsDoor32SysWhenThereIsNoDoorSys) {
  const Door32Facts telnet = {false, 2, 7, "Mary-Ann Van Dyke", "Mary-Ann", "38400 BAUD,N,8,1", 100,
                              45,    1, 3};
  auto facts = [&](auto change) {
    Door32Facts f = telnet;
    change(f);
    return f;
  };
  struct Door32Case {
    const char* name;
    std::string file;
    Door32Facts want;
  } cases[] = {
      {"a telnet call", TextLines(Door32()), telnet},
      {"LF line ends", TextLines(Door32(), "\n"), telnet},
      {"a local call", TextLines(With(Door32(), {{1, "0"}, {2, "0"}})),
       facts([](Door32Facts& f) { f.LocalMode = true, f.CommType = 0, f.CommHandle = 0; })},
      {"a serial call", TextLines(With(Door32(), {{1, "1"}})),
       facts([](Door32Facts& f) { f.CommType = 1; })},
      {"a comm type that is no number is local", TextLines(With(Door32(), {{1, "telnet"}})),
       facts([](Door32Facts& f) { f.CommType = 0, f.LocalMode = true; })},
      {"a handle of -1", TextLines(With(Door32(), {{2, "-1"}})),
       facts([](Door32Facts& f) { f.CommHandle = -1; })},
      {"a time left above 32767 is held", TextLines(With(Door32(), {{9, "99999"}})),
       facts([](Door32Facts& f) { f.TimeLeft = 32767; })},
      {"a time left below -32768 is held", TextLines(With(Door32(), {{9, "-99999"}})),
       facts([](Door32Facts& f) { f.TimeLeft = -32768; })},
      {"emulation 0 is plain text", TextLines(With(Door32(), {{10, "0"}})),
       facts([](Door32Facts& f) { f.Graphics = 0; })},
      {"emulation 4 is ANSI too", TextLines(With(Door32(), {{10, "4"}})),
       facts([](Door32Facts& f) { f.Graphics = 1; })},
      {"numbers with a trailing blank are 0", TextLines(With(Door32(), {{8, "100 "}})),
       facts([](Door32Facts& f) { f.SecurityLevel = 0; })},
      {"a node with a blank after it", TextLines(With(Door32(), {{11, "1 "}})),
       facts([](Door32Facts& f) { f.NodeNumber = 1; })},
      {"a node with a tab after it", TextLines(With(Door32(), {{11, "1\t"}})),
       facts([](Door32Facts& f) { f.NodeNumber = 1; })},
      {"a node with a tab before it", TextLines(With(Door32(), {{11, "\t1"}})),
       facts([](Door32Facts& f) { f.NodeNumber = 1; })},
      {"node 65535", TextLines(With(Door32(), {{11, "65535"}})),
       facts([](Door32Facts& f) { f.NodeNumber = 65535; })},
      {"node 65537 is none to use", TextLines(With(Door32(), {{11, "65537"}})),
       facts([](Door32Facts& f) { f.NodeNumber = -1; })},
      {"node -65535 is none to use", TextLines(With(Door32(), {{11, "-65535"}})),
       facts([](Door32Facts& f) { f.NodeNumber = -1; })},
      {"node 2^64 + 1 is none to use", TextLines(With(Door32(), {{11, "18446744073709551617"}})),
       facts([](Door32Facts& f) { f.NodeNumber = -1; })},
      {"node 0 is none to use", TextLines(With(Door32(), {{11, "0"}})),
       facts([](Door32Facts& f) { f.NodeNumber = -1; })},
      {"a blank node line gives no node", TextLines(With(Door32(), {{11, " \t"}})),
       facts([](Door32Facts& f) { f.NodeNumber = 0; })},
      {"a security level cut to 16 bits", TextLines(With(Door32(), {{8, "70000"}})),
       facts([](Door32Facts& f) { f.SecurityLevel = 4464; })},
      {"only six lines", TextLines(FirstLines(Door32(), 6)), facts([](Door32Facts& f) {
         f.SecurityLevel = 0, f.TimeLeft = 0, f.Graphics = 0, f.NodeNumber = 0;
       })},
  };
  for (const Door32Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform fake;
    testing::ShopDir shop;
    shop.MakeDir("drop");
    // The mixed-case name shows that this file, too, is found whatever its letter case.
    shop.Write("drop/Door32.Sys", c.file);
    ASSERT_EQ(LoadOrEnding("drop"), -1);
    EXPECT_EQ(TerminalState.LocalMode, c.want.LocalMode);
    EXPECT_EQ(SessionInfo.CommType, c.want.CommType);
    EXPECT_EQ(SessionInfo.CommHandle, c.want.CommHandle);
    EXPECT_EQ(SessionInfo.UserName, c.want.UserName);
    EXPECT_EQ(SessionInfo.UserFirstName, c.want.UserFirstName);
    EXPECT_EQ(SessionInfo.BaudText, c.want.BaudText);
    EXPECT_EQ(SessionInfo.Location, "Unknown");
    EXPECT_EQ(SessionInfo.SecurityLevel, c.want.SecurityLevel);
    EXPECT_EQ(TerminalState.TimeLeft, c.want.TimeLeft);
    EXPECT_EQ(TerminalState.Graphics, c.want.Graphics);
    EXPECT_EQ(SessionInfo.NodeNumber, c.want.NodeNumber);
  }
}

TEST(LoadDropFile, DoorSysWinsOverDoor32Sys) {
  testing::FakePlatform fake;
  testing::ShopDir shop;
  shop.Write("DOOR.SYS", TextLines(FullForm()));
  shop.Write("DOOR32.SYS", TextLines(Door32()));
  ASSERT_EQ(LoadOrEnding(""), -1);
  ExpectFacts(FromFullForm);
  // These are the values left when no DOOR32.SYS is read; its own lines would have given 2 and 3.
  EXPECT_EQ(SessionInfo.CommType, -1);
  EXPECT_EQ(SessionInfo.NodeNumber, 0);
}

TEST(LoadDropFile, ShowsDoor32SysNodeAsTheLineMarker) {
  testing::FakePlatform fake;
  testing::ShopDir shop;
  shop.Write("door32.sys", TextLines(Door32()));
  TerminalState.StatusLineOn = true;
  ASSERT_EQ(LoadOrEnding(""), -1);
  // The text is read only as far as column 40, so "baud" appears as "ba".
  EXPECT_EQ(fake.video.Text(24, 1, 40), "Mary-Ann Van Dyke of Unknown at 38400 ba");
  EXPECT_EQ(fake.video.Text(24, 70, 77), "[Line 3]");
}

TEST(CheckDirectory, GivesTheDirectoryEndingInABackslashAndChangesNothing) {
  testing::FakePlatform fake;
  testing::ShopDir shop;
  shop.MakeDir("Drop");
  // The letters come back as they were given, not as the disk spells them. Only a final slash is
  // turned into a backslash; slashes further in stay, and an empty name becomes a lone backslash.
  struct Case {
    std::string dir;
    std::string want;
  } cases[] = {
      {"Drop", "Drop\\"}, {"Drop\\", "Drop\\"}, {"DROP", "DROP\\"},
      {"", "\\"},         {"\\", "\\"},         {shop.Path() + "/Drop/", shop.Path() + "/Drop\\"},
  };
  // The check has to enter the directory to test it, so each row also makes sure that it came
  // back.
  auto before = std::filesystem::current_path();
  for (const Case& c : cases) {
    EXPECT_EQ(CheckDirectory(c.dir), c.want) << c.dir;
    EXPECT_EQ(std::filesystem::current_path(), before) << c.dir;
  }
}

TEST(CheckDirectory, EndsTheCallWithReason6WhenTheDirectoryCannotBeEntered) {
  testing::FakePlatform fake;
  testing::ShopDir shop;
  // This name exists but is a file, so a check for mere existence would let it through.
  shop.Write("plain.txt", "not a directory");
  std::vector<const char*> dirs = {"missing", "missing\\deeper\\", "C:\\DOORS\\", "plain.txt"};
#ifndef _WIN32
  dirs.push_back("C:");  // a drive names nothing here (on Windows, that drive's current directory)
#endif
  for (const char* dir : dirs) {
    try {
      CheckDirectory(dir);
      // Reached only when CheckDirectory returns, which for these names means that it accepted one
      // it cannot enter.
      ADD_FAILURE() << dir << " was accepted";
    } catch (const ExitReason& reason) {
      EXPECT_EQ(reason.Reason, 6) << dir;
    }
  }
}

// A working directory past PATH_MAX is POSIX's (Windows names any directory it can enter).
#ifndef _WIN32
TEST(CheckDirectory, AFailedReturnToTheWorkingDirectoryIsARunTimeError) {
  testing::FakePlatform fake;
  testing::ShopDir shop;
  // A working directory too long to be named in one call: it is entered one level at a time,
  // and the check can enter the drop directory below it but not come back by the whole name.
  const std::string level(100, 'd');
  // 45 levels of 100 letters and a separator make 4545 characters, more than the 4096 of PATH_MAX
  // on Linux.
  constexpr int Levels = 45;
  for (int n = 0; n < Levels; ++n) {
    // Each level is made and entered by its own short name, as the path in full would be refused
    // for its length.
    ASSERT_EQ(mkdir(level.c_str(), 0700), 0);
    ASSERT_EQ(chdir(level.c_str()), 0);
  }
  ASSERT_EQ(mkdir("drop", 0700), 0);
  // Makes sure of the premise: with a shorter path the return would succeed and the test would
  // prove nothing.
  ASSERT_GT(std::filesystem::current_path().string().size(), size_t{PATH_MAX});
  int number = 0;
  try {
    CheckDirectory("drop");
    ADD_FAILURE() << "the check came back";
  } catch (const platform::RunTimeError& error) {
    // A failed return is a RunTimeError, not the ExitReason 6 of a directory that cannot be
    // entered. The number starts at 0, so a check that came back would fail the comparison below
    // as well.
    number = error.Number;
  }
  EXPECT_EQ(number, 3);
  // The tree is taken apart level by level, as no whole path of it can be named; the failed
  // check left the door in the drop directory.
  ASSERT_EQ(chdir(".."), 0);
  // The order matters, as rmdir removes only empty directories: "drop" goes first, and then each
  // level once the door has stepped out of it.
  ASSERT_EQ(rmdir("drop"), 0);
  for (int n = 0; n < Levels; ++n) {
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(level.c_str()), 0);
  }
}
#endif  // _WIN32

}  // namespace
}  // namespace cordavel
