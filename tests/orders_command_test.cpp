/*
 * Runs the orders command inside the test process against order files in a fresh temporary
 * directory and checks its exit code, standard output and standard error. A test builds the file's
 * bytes with Record, stores them with Write and passes arguments to Run, which hands back a
 * CommandRun. The working directory is the shared state: the fixture enters the temporary
 * directory before a test and leaves it afterwards, so bare file names resolve there. One test
 * runs the command on a second thread while it holds the file's lock itself.
 */
#include "ordering/orders_command.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "held_lock.h"
#include "ordering/order_record.h"
#include "ordering/work_file.h"
#include "temp_dir.h"

namespace cordavel::testing {
namespace {

// The command's exit code and what it wrote to standard output and standard error.
struct CommandRun {
  int Code = -1;
  std::string Out;
  std::string Err;
};

// All that was written to FILE, which is closed.
std::string ReadBack(FILE* file) {
  std::string text;
  // Writing left the position at the end of the file; without going back, the first fread would
  // find nothing.
  std::rewind(file);
  char block[4096];
  // Appends by count, not as a C string, so a zero byte in the output does not cut it short; a
  // read of 0 bytes ends the loop.
  for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
  std::fclose(file);
  return text;
}

class OrdersCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("cordavel-orders");
    ASSERT_FALSE(dir_.empty());
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the directory before deleting it, so that later tests do not start in a path that no
    // longer exists.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  static void Write(const std::string& name, const std::string& bytes) {
    // Binary mode keeps line ends and junk bytes as given, and the temporary stream closes at the
    // end of the statement, so the bytes are in the file before the command opens it.
    std::ofstream(name, std::ios::binary) << bytes;
  }

  static CommandRun Run(const std::vector<std::string_view>& args) {
    CommandRun run;
    FILE* outFile = std::tmpfile();
    FILE* errFile = std::tmpfile();
    run.Code = RunOrdersCommand(args, outFile, errFile);
    run.Out = ReadBack(outFile);
    run.Err = ReadBack(errFile);
    return run;
  }

  // A whole record of a card order by NAME on DAY of December 2026.
  static std::string Record(const std::string& name, int day) {
    std::string text;
    for (const std::string& line : {DateLine({2026, 12, day, 10, 0, 0, 0}),
                                    "Name: " + name,
                                    std::string("Address1: 1 MAIN"),
                                    std::string("Address2: "),
                                    std::string("City: AUSTIN  State: TX  Zip Code: 78701"),
                                    std::string("Phone: 512-555-0100"),
                                    std::string(""),
                                    std::string("Credit Card: VISA"),
                                    std::string("Card Holder: " + name),
                                    std::string("Expiration Date: 04/28"),
                                    std::string("Issuer: BANK"),
                                    std::string("Card Number: 4111111111119876"),
                                    std::string(""),
                                    std::string(WorkHeaderLine),
                                    std::string(WorkDashLine),
                                    ItemLine(1, "Pail", "HW-0910", 12.95),
                                    std::string(""),
                                    TotalLine("SubTotal:  ", 12.95),
                                    TotalLine("Tax:  ", 0),
                                    TotalLine("Shipping:  ", 0),
                                    TotalLine("Total: $", 12.95),
                                    std::string(EndOfOrderLine),
                                    std::string("\f")}) {
      text += line + "\r\n";
    }
    return text;
  }

  std::filesystem::path dir_;
  std::filesystem::path old_;
};

TEST_F(OrdersCommandTest, PrintsJsonWithMaskedCardNumbersUnlessFullOnesAreAskedFor) {
  Write("ORDERS.TXT", Record("FIRST", 20) + Record("SECOND", 22));
  CommandRun masked = Run({});
  EXPECT_EQ(masked.Code, OrdersExported);
  EXPECT_EQ(masked.Err, "");
  EXPECT_TRUE(masked.Out.starts_with("[\n  {\"record\": 1,")) << masked.Out;
  EXPECT_NE(masked.Out.find("\"number\": \"************9876\""), std::string::npos);
  EXPECT_EQ(masked.Out.find("4111111111119876"), std::string::npos);

  CommandRun full = Run({"--full-card-numbers", "--json"});
  EXPECT_EQ(full.Code, OrdersExported);
  EXPECT_NE(full.Out.find("\"number\": \"4111111111119876\""), std::string::npos);

  // FIRST is dated the 20th and falls before the limit; SECOND keeps record number 2, its place in
  // the file, although it is the only one printed.
  CommandRun csv = Run({"--csv", "--since", "2026-12-21"});
  EXPECT_EQ(csv.Code, OrdersExported);
  EXPECT_EQ(csv.Out.find("FIRST"), std::string::npos);
  EXPECT_NE(csv.Out.find("\r\n2,2026-12-22,10:00:00,SECOND,"), std::string::npos) << csv.Out;
  EXPECT_NE(csv.Out.find(",************9876,"), std::string::npos);
}

TEST_F(OrdersCommandTest, NamesADamagedRecordOnStandardErrorAndPrintsTheWholeOnes) {
  std::string cut = Record("CUT SHORT", 21);
  cut.resize(cut.find("Phone"));
  Write("orders.txt",
        Record("FIRST", 20) + cut + std::string("\x01\xfe\xff", 3) + Record("SECOND", 22));
  CommandRun run = Run({"--csv", "ORDERS.TXT"});
  EXPECT_EQ(run.Code, OrdersDamaged);
  EXPECT_EQ(run.Err,
            "cordavel orders: ORDERS.TXT: record 2 (line 24, dated 12/21/2026 10:0:0, CUT SHORT): "
            "line 29 is not the Phone line; not exported\n");
  EXPECT_NE(run.Out.find("\r\n1,2026-12-20,10:00:00,FIRST,"), std::string::npos);
  EXPECT_NE(run.Out.find("\r\n3,2026-12-22,10:00:00,SECOND,"), std::string::npos) << run.Out;
}

TEST_F(OrdersCommandTest, ARecordBeingStoredMeanwhileIsNeverTakenForADamagedOne) {
  Write("ORDERS.TXT", Record("FIRST", 20));
  std::string second = Record("SECOND", 22);
  CommandRun run;
  {
    // Another node is in the middle of storing its record.
    HeldLock node("ORDERS.TXT");
    ASSERT_TRUE(node.Held());
    // The first 100 bytes end inside the record, so a command that read now would see it cut
    // short.
    ASSERT_TRUE(node.Write(second.substr(0, 100)));
    std::thread command([&] { run = Run({"--csv"}); });
    // Where the host shows no table of locks, the command may come to the lock only later.
    if (LockTableReadable()) {
      // EXPECT rather than ASSERT while the thread runs: an ASSERT would return from the test, and
      // destroying an unjoined std::thread ends the process.
      EXPECT_TRUE(node.SomeoneWaits());
    }
    EXPECT_TRUE(node.Write(second.substr(100)));
    // The rest is written before the lock is let go, so whoever gets the lock next finds two whole
    // records.
    node.Release();
    command.join();
  }
  EXPECT_EQ(run.Code, OrdersExported) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_NE(run.Out.find("\r\n2,2026-12-22,10:00:00,SECOND,"), std::string::npos) << run.Out;
}

TEST_F(OrdersCommandTest, RefusesWhatItCannotRun) {
  // The directory holds no ORDERS.TXT, so the first case, with no arguments, gets file not found
  // for the default name.
  struct Case {
    std::vector<std::string_view> args;
    int code;
    const char* err;
  } cases[] = {
      {{}, OrdersUnreadable, "cordavel orders: ORDERS.TXT: file not found\n"},
      {{"NOSUCH/ORDERS.TXT"},
       OrdersUnreadable,
       "cordavel orders: NOSUCH/ORDERS.TXT: path not found\n"},
      {{"--xml"},
       OrdersUsageError,
       "cordavel orders: unknown option --xml (cordavel orders --help)\n"},
      {{"--json", "--csv"},
       OrdersUsageError,
       "cordavel orders: --json and --csv cannot both be given\n"},
      {{"--since"}, OrdersUsageError, "cordavel orders: --since needs a date\n"},
      {{"--since=last week"},
       OrdersUsageError,
       "cordavel orders: --since last week: not a date (YYYY-MM-DD or M/D/YYYY with the year in "
       "full, optionally with HH:MM or HH:MM:SS)\n"},
      // A two-digit year could be 1926 or 2026; the orders' Date lines have the year in full.
      {{"--since", "12/22/26"},
       OrdersUsageError,
       "cordavel orders: --since 12/22/26: not a date (YYYY-MM-DD or M/D/YYYY with the year in "
       "full, optionally with HH:MM or HH:MM:SS)\n"},
      {{"A", "B"},
       OrdersUsageError,
       "cordavel orders: only one FILE may be given (cordavel orders --help)\n"},
  };
  for (const Case& c : cases) {
    CommandRun run = Run(c.args);
    EXPECT_EQ(run.Code, c.code) << c.err;
    EXPECT_EQ(run.Err, c.err);
    EXPECT_EQ(run.Out, "");
  }
  EXPECT_TRUE(Run({"--help"}).Out.starts_with("usage: cordavel orders"));
}

}  // namespace
}  // namespace cordavel::testing
