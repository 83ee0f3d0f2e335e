/*
 * Checks how an order becomes text, how that text is read back, and how it is stored behind
 * earlier records. The first tests call the formatting and reading functions directly. The later
 * ones run the checkout's last steps on a fake platform: a work file and crash copy are made, the
 * recap and the shop's text are shown, and the record is appended to ORDERS.TXT. They also cover
 * refused files, records cut short, waiting for another node's lock, and the hook that receives
 * each new record.
 */
#include "ordering/order_record.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "caller_bytes.h"
#include "held_lock.h"
#include "ordering/current_order.h"
#include "ordering/order_store.h"
#include "ordering/work_file.h"
#include "shell/exit_report.h"
#include "shop_fixture.h"
#include "terminal/session_info.h"

namespace cordavel::testing {
namespace {

const std::string End =
    "**********************************END OF ORDER**********************************";
const std::string Incomplete =
    "*** INCOMPLETE ORDER: THE REST OF THIS RECORD COULD NOT BE STORED ***";

// The seventh number of the time, 99 in the second case, does not appear in the line.
TEST(DateLine, WritesEachNumberWithoutPadding) {
  struct Case {
    platform::DateTime when;
    const char* want;
  } cases[] = {
      {{1992, 3, 7, 9, 5, 3, 0}, "Date: 3/7/1992  Time: 9:5:3"},
      {{2026, 12, 31, 23, 59, 59, 99}, "Date: 12/31/2026  Time: 23:59:59"},
      {{2000, 1, 1, 0, 0, 0, 0}, "Date: 1/1/2000  Time: 0:0:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateLine(c.when), c.want);
}

// Labels end in column 68 and amounts are right-aligned in five columns from 69, so 5.5 gets a
// leading blank while 1234.50 runs on to the right. Amounts are rounded to cents, with the exact
// half 0.125 going up to 0.13.
TEST(TotalLine, PutsEveryAmountInColumn69) {
  struct Case {
    const char* label;
    double amount;
    std::string want;
  } cases[] = {
      {"SubTotal:  ", 37.5, std::string(57, ' ') + "SubTotal:  37.50"},
      {"SubTotal:  ", 1234.5, std::string(57, ' ') + "SubTotal:  1234.50"},
      {"Tax:  ", 5.5, std::string(62, ' ') + "Tax:   5.50"},
      {"Tax:  ", 3.09375, std::string(62, ' ') + "Tax:   3.09"},
      {"Shipping:  ", 0, std::string(57, ' ') + "Shipping:   0.00"},
      {"Total: $", 0.125, std::string(60, ' ') + "Total: $ 0.13"},
  };
  for (const auto& c : cases) {
    std::string line = TotalLine(c.label, c.amount);
    EXPECT_EQ(line, c.want) << c.label << c.amount;
    // The label's first letter must stand 68 minus its length from the start: 57 for the eleven
    // characters of the SubTotal label, 62 for the six of Tax.
    EXPECT_EQ(line.find_first_not_of(' ', 68 - std::string(c.label).size()),
              68 - std::string(c.label).size());
  }
}

// The result is what must be appended before a new record may follow. A tail ending in the
// form-feed line needs nothing, and one ending in the end line needs only the form feed. Any other
// text gets the incomplete notice and an end line of its own, starting on a fresh line.
TEST(ClosingForTail, ClosesOffARecordThatWasCutShort) {
  const std::string record = "Date: 3/7/1992  Time: 9:5:3\r\nName: JANE\r\n" + End + "\r\n";
  // A tail that stops on a bare CR gets no further line break before the notice. An end-of-text
  // mark (0x1A) hides what follows it only within the last 128 bytes: in the last case 128 bytes
  // come after it, so it is the 129th from the end and counts as ordinary text.
  struct Case {
    const char* name;
    std::string tail;
    std::string want;
  } cases[] = {
      {"empty file", "", ""},
      {"whole record", record + "\f\r\n", ""},
      {"form feed edited to an LF line end", record + "\f\n", ""},
      {"cut in the form-feed line", record + "\f", "\r\n"},
      {"cut after the end line", record, "\f\r\n"},
      {"cut in a line", "Date: 3/7/1992  Time: 9:5:3\r\nName: JA",
       "\r\n" + Incomplete + "\r\n" + End + "\r\n\f\r\n"},
      {"cut after a line", "Date: 3/7/1992  Time: 9:5:3\r\n",
       Incomplete + "\r\n" + End + "\r\n\f\r\n"},
      {"cut in the end line", "Name: JANE\r\n******",
       "\r\n" + Incomplete + "\r\n" + End + "\r\n\f\r\n"},
      {"cut between CR and LF", "Name: JANE\r", Incomplete + "\r\n" + End + "\r\n\f\r\n"},
      {"whole record ended by an editor's end-of-text mark", record + "\f\r\n\x1a", ""},
      {"end-of-text mark alone", "\x1a", ""},
      {"end-of-text mark after the end line", record + "\x1a", "\f\r\n"},
      {"end-of-text mark before more than 128 bytes is no end",
       record + "\f\r\n\x1a" + std::string(128, 'x'),
       "\r\n" + Incomplete + "\r\n" + End + "\r\n\f\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ClosingForTail(c.tail), c.want) << c.name;
}

// An order with every field filled, paid by card, of two items.
Order CardOrder() {
  Order order;
  order.Placed = {1992, 3, 7, 9, 5, 3, 0};
  order.Name = "JANE Q. PUBLIC";
  order.Address1 = "ROUTE 2, BOX 118";
  order.Address2 = "APT 4";
  order.City = "SPRINGFIELD";
  order.State = "TX";
  order.Zip = "75201";
  order.Phone = "214-555-0187";
  order.Card =
      OrderCard{"VISA", "JANE Q PUBLIC", "04/28", "FIRST STATE BANK", "4111 1111 1111 1111"};
  order.Items = {{"2", "Wool Blanket, Queen Size, Forest Green", "GS-1042", "64.95", "129.90"},
                 {"1", "Cast-Iron Dutch Oven, 5 Quart", "CI-0500", "49.95", "49.95"}};
  // The amounts are text and agree with each other: 129.90 + 49.95 = 179.85, and with 14.84 tax
  // and 7.45 shipping the total is 202.14.
  order.SubTotal = "179.85";
  order.Tax = "14.84";
  order.Shipping = "7.45";
  order.Total = "202.14";
  return order;
}

// Each order goes through RecordText and ReadOrders, and must come back equal as an order and,
// when written again, as text. The seventh number of Placed stays 0 in these cases because the
// Date line does not carry it.
TEST(OrderRecord, EveryOrderTheCheckoutCanFillReadsBackAsItWasWritten) {
  struct Case {
    const char* name;
    Order order;
  } cases[] = {
      {"card, two items", CardOrder()},
      {"cheque",
       [] {
         // An order without a card is one paid by check or money order; there is no separate field
         // for that choice.
         Order o = CardOrder();
         o.Card.reset();
         return o;
       }()},
      {"every answer empty, no items",
       [] {
         Order o;
         o.Placed = {2000, 1, 1, 0, 0, 0, 0};
         // A card whose answers are all empty is still a card, and reading must not turn it into a
         // check order.
         o.Card = OrderCard{};
         o.SubTotal = o.Tax = o.Shipping = o.Total = "0.00";
         return o;
       }()},
      {"the longest answers the form takes",
       [] {
         Order o = CardOrder();
         o.Placed = {2026, 12, 31, 23, 59, 59, 0};
         o.Name = o.Address1 = o.Address2 = o.City = std::string(60, 'N');
         o.State = std::string(25, 'S');
         o.Zip = std::string(15, '9');
         o.Card = OrderCard{std::string(60, 'T'), std::string(60, 'H'), std::string(60, 'E'),
                            std::string(60, 'I'), std::string(60, '4')};
         return o;
       }()},
      {"wide and negative quantities, full columns, wide amounts",
       [] {
         Order o = CardOrder();
         // The third item's leading blanks belong to its text and must survive the reading. The
         // amounts add up: -25.90 + 1234500.00 + 327.67 = 1234801.77.
         o.Items = {{"-2", "Pail", "HW-0910", "12.95", "-25.90"},
                    {"1000", std::string(39, 'X'), "ABCDEFGHI", "1234.50", "1234500.00"},
                    {"32767", "  Indented", "  HW", "0.01", "327.67"}};
         o.SubTotal = o.Total = "1234801.77";
         o.Tax = o.Shipping = "0.00";
         return o;
       }()},
      {"CP437 letters and the blanks of control characters",
       [] {
         Order o = CardOrder();
         // Blanks at the end of an answer are kept, and the single blank in Address2 must not come
         // back as an empty answer.
         o.Name = "J\x81RGEN M\x94LLER  ";
         o.City = "M\x9aNCHEN";
         o.Address2 = " ";
         return o;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string record = RecordText(c.order);
    platform::StringSource in(record);
    OrdersReading reading = ReadOrders(in);
    // The message is evaluated only when the assertion fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(reading.Problems.empty()) << reading.Problems.front() << "\n" << record;
    ASSERT_EQ(reading.Orders.size(), 1u);
    const Order& read = reading.Orders[0];
    EXPECT_EQ(read, c.order) << record;
    // Comparing the text as well catches a field that reads back equal but would be written
    // differently.
    EXPECT_EQ(RecordText(read), record);
  }
}

// A part is a piece of output and not necessarily a line: city, state and zip are three parts of
// one line. A check order has 11 parts instead of 15, because one line takes the place of the five
// card parts.
TEST(OrderRecord, TheRecordIsItsPartsInTheOrderTheFormWritesThem) {
  std::vector<std::string> card = RecordParts(CardOrder());
  ASSERT_EQ(card.size(), 15u);
  EXPECT_EQ(card[0], "Date: 3/7/1992  Time: 9:5:3\r\n");
  EXPECT_EQ(card[4] + card[5] + card[6], "City: SPRINGFIELD  State: TX  Zip Code: 75201\r\n");
  EXPECT_EQ(card[7], "Phone: 214-555-0187\r\n\r\n");
  EXPECT_EQ(card[12], "Card Number: 4111 1111 1111 1111\r\n\r\n");
  // The end line closes the part before the last, and the form feed stands alone, so a recap can
  // leave it out.
  EXPECT_TRUE(card[13].ends_with("\r\n" + End + "\r\n"));
  EXPECT_EQ(card[14], "\f\r\n");
  Order cheque = CardOrder();
  cheque.Card.reset();
  std::vector<std::string> parts = RecordParts(cheque);
  ASSERT_EQ(parts.size(), 11u);
  EXPECT_EQ(parts[8], "Paying by Check or Money Order\r\n\r\n");
}

// Lines are cut at 255 characters. "Name: " takes 6 and leaves 249 for the name. The city line
// uses 6 + 222 + 11 + 12 = 251 characters before the zip code, so only four of its five digits
// fit.
TEST(OrderRecord, ALineLongerThanTheReaderTakesIsCutAndReadsBackCut) {
  Order order = CardOrder();
  order.Name = std::string(300, 'N');
  order.City = std::string(222, 'C');
  std::string record = RecordText(order);
  EXPECT_NE(record.find("\r\nName: " + std::string(249, 'N') + "\r\n"), std::string::npos);
  EXPECT_NE(record.find("\r\nCity: " + std::string(222, 'C') + "  State: TX  Zip Code: 7520\r\n"),
            std::string::npos);
  platform::StringSource in(record);
  OrdersReading reading = ReadOrders(in);
  ASSERT_EQ(reading.Orders.size(), 1u);
  EXPECT_EQ(reading.Orders[0].Name, std::string(249, 'N'));
  EXPECT_EQ(reading.Orders[0].Zip, "7520");
  // A cut record is stable: writing what was read gives the same bytes, with nothing more lost.
  EXPECT_EQ(RecordText(reading.Orders[0]), record);
}

// Takes orders through the recap and into the orders file, and builds the expected record line by
// line instead of with RecordText, so that a mistake in the writer cannot hide in the expectation.
class StoreOrderTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    fake.clock.Set(1992, 3, 7, 9, 5, 3);
    WriteFile("COMPANY.DAT", Dos({"Cordavel General Store, Route 2, Box 118"}));
  }

  // The record lines that the form writes before the recap.
  static std::vector<std::string> FormLines(const std::string& name) {
    // These lines must match FormOrder field for field; change one and the other has to follow.
    return {"Date: 3/7/1992  Time: 9:5:3",
            "Name: " + name,
            "Address1: 1 MAIN ST",
            "Address2: ",
            "City: AUSTIN  State: TX  Zip Code: 78701",
            "Phone: 512-555-0100",
            "",
            "Paying by Check or Money Order",
            ""};
  }

  // The order whose form writes FormLines(NAME).
  static Order FormOrder(const std::string& name) {
    // Address2 and Card are left unset, which gives the empty Address2 line and the payment line
    // for a check.
    Order order;
    order.Placed = {1992, 3, 7, 9, 5, 3, 0};
    order.Name = name;
    order.Address1 = "1 MAIN ST";
    order.City = "AUSTIN";
    order.State = "TX";
    order.Zip = "78701";
    order.Phone = "512-555-0100";
    return order;
  }

  // Store ORDER with ITEMS lines in the work file and the given subtotal, as the checkout passes
  // it down.
  Ending Store(Order order, const std::vector<std::string>& items, double subTotal,
               std::vector<ScriptStep> steps = {{"continue", " "}, {"continue", " "}}) {
    // The work file must be complete before Run starts, because the items are taken up there
    // through ItemsOrdered and not passed in with the order.
    std::vector<std::string> work = {WorkHeaderLine, WorkDashLine};
    work.insert(work.end(), items.begin(), items.end());
    WriteFile(NewWorkFilePath(WorkFileName), DosLines(work));
    CurrentOrder.InProgress = true;
    CurrentOrder.SubTotal = subTotal;
    // Total equals SubTotal, so the record shows no tax and no shipping, as Stored expects.
    CurrentOrder.Total = subTotal;
    // The default script answers two key prompts: one after the recap and one after the shop's
    // text.
    fake.Script(steps);
    return Run([&] {
      // The crash copy is started before the items and totals are filled in, and the same object
      // then goes to RecapAndStoreOrder. ORDER is a by-value parameter, so the changes made here
      // do not reach the caller.
      CrashCopy copy;
      StartCrashCopy(copy);
      order.Items = ItemsOrdered();
      FillTotals(order);
      RecapAndStoreOrder(order, copy);
    });
  }

  // The whole record as it is stored.
  static std::string Stored(const std::vector<std::string>& form,
                            const std::vector<std::string>& items, const std::string& sub) {
    // SUB goes in as it is, without padding, so it must have at least five characters, such as
    // 12.95; a shorter amount would need its leading blank added.
    std::vector<std::string> lines = form;
    lines.push_back(WorkHeaderLine);
    lines.push_back(WorkDashLine);
    lines.insert(lines.end(), items.begin(), items.end());
    for (const std::string& line :
         {std::string(""), std::string(57, ' ') + "SubTotal:  " + sub,
          std::string(62, ' ') + "Tax:   0.00", std::string(57, ' ') + "Shipping:   0.00",
          std::string(60, ' ') + "Total: $" + sub, End, std::string("\f")}) {
      lines.push_back(line);
    }
    return DosLines(lines);
  }

  const std::string pail = ItemLine(1, "Galvanized Water Pail", "HW-0910", 12.95);
  // 25 times 49.38 is 1234.50, the subtotal the tests pass along with this line.
  const std::string oven = ItemLine(25, "Cast-Iron Dutch Oven", "CI-0500", 49.38);
};

TEST_F(StoreOrderTest, TheFirstOrderCreatesTheFileAndTheSecondFollowsItsFormFeedLine) {
  ASSERT_TRUE(Store(FormOrder("FIRST BUYER"), {pail}, 12.95).Returned);
  std::string first = Stored(FormLines("FIRST BUYER"), {pail}, "12.95");
  EXPECT_EQ(ReadFile("ORDERS.TXT"), first);
  // The file can hold card numbers, so it has to be created readable and writable by its owner
  // only.
  EXPECT_EQ(Mode("ORDERS.TXT"), 0600u);
  // Once the record is stored, the crash copy and the work file are gone and no order is in
  // progress; nothing is left that could store it twice.
  EXPECT_FALSE(Exists("CURRENT.DAT"));
  EXPECT_FALSE(Exists("WORK.DAT"));
  EXPECT_FALSE(CurrentOrder.InProgress);

  // A subtotal of 1234.50 is written whole, two columns past the field.
  ASSERT_TRUE(Store(FormOrder("SECOND BUYER"), {oven}, 1234.5).Returned);
  EXPECT_EQ(ReadFile("ORDERS.TXT"), first + Stored(FormLines("SECOND BUYER"), {oven}, "1234.50"));
}

// The prompt "Hit any key to continue" has 23 characters, and Rubout(23) wipes out just that many
// after each key.
TEST_F(StoreOrderTest, TheRecapShowsTheRecordWithoutItsFormFeedThenTheShopsText) {
  ASSERT_TRUE(Store(FormOrder("FIRST BUYER"), {pail}, 12.95).Returned);
  std::string record = Stored(FormLines("FIRST BUYER"), {pail}, "12.95");
  std::string shown = record.substr(0, record.size() - 3);  // without "\f\r\n"
  // The dashes and the END OF ORDER line fill their rows: their line ends are not sent.
  EXPECT_EQ(Sent(), "\fHere is a recap of your order.\r\n" + AsCallerGetsIt(shown) +
                        "Hit any key to continue" + Rubout(23) +
                        "\fCordavel General Store, Route 2, Box 118\r\n" +
                        "Hit any key to continue" + Rubout(23));
}

TEST_F(StoreOrderTest, TheShopsTextComesFromTheTextPathAndTheRecapFromTheWorkingDirectory) {
  std::filesystem::create_directory("text");
  // The working directory still holds the COMPANY.DAT from SetUp, so this one must win through
  // TextPath. The recap is found even though it does not lie under that path.
  WriteFile("text/company.dat", Dos({"From the text directory."}));
  Config.TextPath = "text";
  ASSERT_TRUE(Store(FormOrder("FIRST BUYER"), {pail}, 12.95).Returned);
  EXPECT_NE(Sent().find("\fFrom the text directory.\r\n"), std::string::npos);
  EXPECT_EQ(Sent().find("Cordavel General Store"), std::string::npos);
  EXPECT_NE(Sent().find("Name: FIRST BUYER\r\n"), std::string::npos);
}

// A missing text gives the caller one error line but does not end the run, so the store that
// follows still takes place.
TEST_F(StoreOrderTest, AMissingShopsTextIsReportedAndTheOrderStoredAnyway) {
  std::remove("COMPANY.DAT");
  ASSERT_TRUE(Store(FormOrder("FIRST BUYER"), {pail}, 12.95).Returned);
  EXPECT_NE(Sent().find("ShowFile Error: missing file: COMPANY.DAT\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile("ORDERS.TXT"), Stored(FormLines("FIRST BUYER"), {pail}, "12.95"));
}

TEST_F(StoreOrderTest, StoppingTheRecapEarlyStillStoresTheOrder) {
  std::vector<std::string> items(16, pail);  // 9 + 18 + 6 lines: more than a screen
  // The script answers "n" at the first full screen. The two key prompts still come, and the end
  // line is never sent although the file gets it.
  ASSERT_TRUE(Store(FormOrder("FIRST BUYER"), items, 16 * 12.95,
                    {{"More? (Y,n) ", "n"}, {"continue", " "}, {"continue", " "}})
                  .Returned);
  EXPECT_EQ(Sent().find(End), std::string::npos);
  EXPECT_EQ(ReadFile("ORDERS.TXT"), Stored(FormLines("FIRST BUYER"), items, "207.20"));
}

// Permission bits, owners and a limit on a file's size are POSIX's; Windows has none of them.
#ifndef _WIN32
TEST_F(StoreOrderTest, AnOrdersFileOthersMayReadIsRefusedUntouchedAndTheOrderKept) {
  // The earlier record ends with an end-of-text mark, which a successful store would replace;
  // finding it still there proves that nothing was written.
  const std::string earlier = "Date: 1/2/1992  Time: 8:0:0\r\n" + End + "\r\n\f\r\n\x1a";
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // 0: the door's own user
    const char* note;
  } cases[] = {
      {"made by touch under umask 022", 0644, 0,
       "cordavel: ORDERS.TXT: file access denied: mode 0644 lets other users read the card "
       "numbers stored in it (chmod 600 makes it private)"},
      {"readable by its group", 0640, 0,
       "cordavel: ORDERS.TXT: file access denied: mode 0640 lets other users read the card "
       "numbers stored in it (chmod 600 makes it private)"},
      {"another user's, private to that user", 0600, 65534,
       "cordavel: ORDERS.TXT: file access denied: belongs to user 65534 (mode 0600), not to the "
       "door's user: that user can read and change the card numbers stored in it"},
      {"another user's, open to all", 0666, 65534,
       "cordavel: ORDERS.TXT: file access denied: belongs to user 65534 (mode 0666), not to the "
       "door's user: that user can read and change the card numbers stored in it; mode 0666 lets "
       "other users read the card numbers stored in it (chmod 600 makes it private)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("ORDERS.TXT", earlier);
    ASSERT_EQ(chmod("ORDERS.TXT", c.mode), 0);
    // Without root, or if chown fails, the case is skipped and its file removed, so that the next
    // one starts with a new file.
    if (c.owner != 0 && (geteuid() != 0 || chown("ORDERS.TXT", c.owner, getegid()) != 0)) {
      std::remove("ORDERS.TXT");
      continue;  // another user's file can only be made by root
    }
    fake.line.Sent.clear();
    std::string note;
    Ending refused = Store(FormOrder("FIRST BUYER"), {pail}, 12.95);
    // Store reports only the number; the note is what the console shows after the report.
    try {
      platform::DosFile orders;
      // Opening the file again in the same way raises the same refusal, this time where its note
      // can be read. If nothing were thrown, the note would stay empty and the comparison below
      // would fail.
      orders.CheckedOpen(OrdersFileName, platform::OpenMode::AppendExclusive, true);
    } catch (const platform::RunTimeError& error) {
      note = ErrorNote(error);
    }
    EXPECT_EQ(refused.ErrorNumber, 5);
    EXPECT_EQ(note, c.note);
    // Nothing is written, not even in place of the end-of-text mark; the work files keep the order.
    EXPECT_EQ(ReadFile("ORDERS.TXT"), earlier);
    // The crash copy already holds the record exactly as it would have been stored, form-feed line
    // included.
    EXPECT_EQ(ReadFile("CURRENT.DAT"), Stored(FormLines("FIRST BUYER"), {pail}, "12.95"));
    EXPECT_TRUE(Exists("WORK.DAT"));

    // Made private to the door's user, the file takes the kept order with the next one.
    ASSERT_EQ(chown("ORDERS.TXT", geteuid(), getegid()), 0);
    ASSERT_EQ(chmod("ORDERS.TXT", 0600), 0);
    // This has to come before the next Store, which sets up a work file and a crash copy of its
    // own.
    Ending next = Run([] { KeepRecordOfAStoreCutShort(); });
    ASSERT_TRUE(next.Returned);
    ASSERT_TRUE(Store(FormOrder("SECOND BUYER"), {oven}, 49.38).Returned);
    std::string first = Stored(FormLines("FIRST BUYER"), {pail}, "12.95");
    // The kept order appears up to its Total line and is then closed off as incomplete.
    // Subtracting End.size() + 5 removes the end line with its CR LF (2 bytes) and the form-feed
    // line (3 bytes). The earlier text loses only its end-of-text mark.
    EXPECT_EQ(ReadFile("ORDERS.TXT"), earlier.substr(0, earlier.size() - 1) +
                                          first.substr(0, first.size() - End.size() - 5) +
                                          Incomplete + "\r\n" + End + "\r\n\f\r\n" +
                                          Stored(FormLines("SECOND BUYER"), {oven}, "49.38"));
    std::remove("ORDERS.TXT");
  }
}

// While alive, no file of this process may grow past LIMIT bytes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    // By default SIGXFSZ ends the process. With the signal ignored, a write beyond the limit fails
    // with an error that the code being tested can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    // Only the soft limit is lowered. The hard limit keeps its old value, so the destructor can
    // raise the soft one again without special rights.
    rlimit now = old_;
    now.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &now);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

TEST_F(StoreOrderTest, ARecordCutShortByAFullDiskIsClosedOffBeforeTheNextOne) {
  ASSERT_TRUE(Store(FormOrder("FIRST BUYER"), {pail}, 12.95).Returned);
  const std::string first = ReadFile("ORDERS.TXT");
  const std::string second = Stored(FormLines("SECOND BUYER"), {oven}, "1234.50");
  // 40 bytes are the 29 of the Date line with its CR LF and then "Name: SECON", so the cut falls
  // inside a line.
  const size_t room = 40;  // of the second record only this much reaches the disk

  // CountSent below must see only this order's prompts, so the first order's output is cleared.
  fake.line.Sent.clear();
  std::unique_ptr<FileSizeLimit> limit;
  // The limit holds for every file of the process, so it is set only at the second prompt, after
  // the recap and the shop's text. The test of limit makes sure this happens once.
  fake.OnIdle = [&](FakePlatform&) {
    if (!limit && CountSent("Hit any key to continue") == 2)
      limit = std::make_unique<FileSizeLimit>(first.size() + room);
  };
  Ending full = Store(FormOrder("SECOND BUYER"), {oven}, 1234.5);
  limit.reset();
  // The hook must go before the third order, whose own two prompts would otherwise set the limit
  // again.
  fake.OnIdle = nullptr;
  // The failed write ends the run with error 101, and the part that did fit stays in the file.
  ASSERT_EQ(full.ErrorNumber, 101);
  ASSERT_EQ(ReadFile("ORDERS.TXT"), first + second.substr(0, room));
  // The work files still hold the order that could not be stored.
  EXPECT_EQ(ReadFile("CURRENT.DAT"), second);
  EXPECT_TRUE(Exists("WORK.DAT"));

  fake.line.Sent.clear();
  ASSERT_TRUE(Store(FormOrder("THIRD BUYER"), {pail}, 12.95).Returned);
  // The second order's 40 bytes stop in the middle of a line, so a line break comes before the
  // notice. The third record then follows the form-feed line.
  EXPECT_EQ(ReadFile("ORDERS.TXT"), first + second.substr(0, room) + "\r\n" + Incomplete + "\r\n" +
                                        End + "\r\n\f\r\n" +
                                        Stored(FormLines("THIRD BUYER"), {pail}, "12.95"));
}
#endif  // _WIN32

// The file is whole when this node starts to wait and cut short when it gets the lock. The end of
// the file must therefore be examined while the lock is held; a look taken earlier would miss the
// half record.
TEST_F(StoreOrderTest, ARecordCutShortWhileThisNodeWaitedForTheFileIsClosedOffFirst) {
  if (!LockTableReadable()) GTEST_SKIP() << "no /proc/locks";
  ASSERT_TRUE(Store(FormOrder("FIRST BUYER"), {pail}, 12.95).Returned);
  const std::string first = ReadFile("ORDERS.TXT");
  const std::string half = "Date: 3/7/1992  Time: 9:5:4\r\nName: OTHER NO";

  // Another node holds the file when this one comes to store, and dies halfway through its record.
  fake.line.Sent.clear();
  std::unique_ptr<HeldLock> other;
  std::thread dying;
  bool waited = false;
  fake.OnIdle = [&](FakePlatform&) {
    // The lock is taken once, at the second prompt, which is the last stop before this node goes
    // for the file.
    if (other || CountSent("Hit any key to continue") != 2) return;
    other = std::make_unique<HeldLock>("ORDERS.TXT");
    dying = std::thread([&] {
      // The half record is written only after this node is seen waiting, so its arrival cannot
      // come too early by chance.
      waited = other->SomeoneWaits();
      other->Write(half);
      other->Release();
    });
  };
  Ending ending = Store(FormOrder("SECOND BUYER"), {oven}, 1234.5);
  fake.OnIdle = nullptr;
  ASSERT_TRUE(dying.joinable());
  // The join comes before the remaining checks: a thread still joinable when a failed assertion
  // leaves the test would end the whole process. It also makes it safe to read waited.
  dying.join();
  ASSERT_TRUE(ending.Returned);
  EXPECT_TRUE(waited);
  EXPECT_EQ(ReadFile("ORDERS.TXT"), first + half + "\r\n" + Incomplete + "\r\n" + End +
                                        "\r\n\f\r\n" +
                                        Stored(FormLines("SECOND BUYER"), {oven}, "1234.50"));
}

}  // namespace
}  // namespace cordavel::testing

namespace cordavel::testing {
namespace {

// Adds the log to the order fixture; the hook itself is replaced by a fake that records each
// command, its input and its environment.
class OrderHookTest : public StoreOrderTest {
 protected:
  // The lines of CORDAVEL.LOG.
  static std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile("CORDAVEL.LOG"));
    // getline removes only the LF, so each line keeps the CR of its DOS line end, and the expected
    // lines end in \r.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(OrderHookTest, TheHookGetsEachNewRecordAsStoredAndTheNodeNumber) {
  fake.env.Values["CORDAVEL_ORDER_HOOK"] = "/usr/local/bin/mail-order -s new";
  SessionInfo.NodeNumber = 3;
  // An earlier record cut short is closed off first: the hook gets only the new record.
  WriteFile("ORDERS.TXT", "Date: 3/6/1992  Time: 17:45:0\r\nName: CUT");
  // An orders file that others may read is refused, so the one made here needs its permissions
  // narrowed before Store.
  chmod("ORDERS.TXT", 0600);
  ASSERT_TRUE(Store(FormOrder("FIRST BUYER"), {pail}, 12.95).Returned);
  std::string afterFirst = ReadFile("ORDERS.TXT");
  // Node 0 means no node number: the second hook gets no CORDAVEL_NODE at all, rather than one set
  // to 0.
  SessionInfo.NodeNumber = 0;
  ASSERT_TRUE(Store(FormOrder("SECOND BUYER"), {oven}, 1234.5).Returned);

  ASSERT_EQ(fake.commands.Commands.size(), 2u);
  const auto& first = fake.commands.Commands[0];
  EXPECT_EQ(first.Command, "/usr/local/bin/mail-order -s new");
  EXPECT_EQ(first.Input, Stored(FormLines("FIRST BUYER"), {pail}, "12.95"));
  EXPECT_TRUE(afterFirst.ends_with(first.Input));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(first.Environment, Pairs({{"CORDAVEL_NODE", "3"}}));
  const auto& second = fake.commands.Commands[1];
  // The second hook's input is exactly what the second store added to the file.
  EXPECT_EQ(afterFirst + second.Input, ReadFile("ORDERS.TXT"));
  EXPECT_EQ(second.Environment, Pairs());
  EXPECT_FALSE(Exists("CORDAVEL.LOG"));
}

TEST_F(OrderHookTest, NoHookIsStartedWhenNoneIsSet) {
  // A setting of nothing but blanks and tabs counts as unset, just like an empty one.
  for (const char* setting : {"", "  \t "}) {
    fake.env.Values["CORDAVEL_ORDER_HOOK"] = setting;
    ASSERT_TRUE(Store(FormOrder("BUYER"), {pail}, 12.95).Returned);
  }
  EXPECT_TRUE(fake.commands.Commands.empty());
}

TEST_F(OrderHookTest, AHookThatCannotStartIsOneLogLineAndTheCallGoesOn) {
  fake.env.Values["CORDAVEL_ORDER_HOOK"] = "/no/such/hook";
  fake.commands.Fail = "No such file or directory";
  WriteFile("CORDAVEL.LOG", "an earlier line\r\n");
  // The log line takes its time from this clock and pads its numbers, as in 12-22-26 and 14:05:09.
  // The record keeps the 1992 date set in FormOrder, so ORDERS.TXT is not affected.
  fake.clock.Set(2026, 12, 22, 14, 5, 9);
  EXPECT_TRUE(Store(FormOrder("BUYER"), {pail}, 12.95).Returned);
  EXPECT_EQ(ReadFile("ORDERS.TXT"), Stored(FormLines("BUYER"), {pail}, "12.95"));
  // The order is already stored when the hook fails, so the work file is cleared as after any
  // finished order.
  EXPECT_FALSE(Exists("WORK.DAT"));
  EXPECT_EQ(LogLines(),
            std::vector<std::string>({"an earlier line\r",
                                      "Date : 12-22-26 At 14:05:09 Order hook could not be "
                                      "started: /no/such/hook: No such file or directory\r"}));
}

TEST_F(OrderHookTest, ARecordCutForTheHookIsNotedInTheLog) {
  fake.env.Values["CORDAVEL_ORDER_HOOK"] = "slow-reader";
  // The fake hook takes only 100 bytes of its input. The store still returns normally, and the
  // shortfall shows only in the log.
  fake.commands.InputRoom = 100;
  ASSERT_TRUE(Store(FormOrder("BUYER"), {pail}, 12.95).Returned);
  size_t whole = Stored(FormLines("BUYER"), {pail}, "12.95").size();
  ASSERT_EQ(fake.commands.Commands.size(), 1u);
  EXPECT_EQ(fake.commands.Commands[0].Input.size(), 100u);
  std::vector<std::string> log = LogLines();
  // The count is asserted first because the next check reads log[0], which an empty list would not
  // have.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].ends_with("Order hook was given only 100 of the " + std::to_string(whole) +
                               " bytes of the record: slow-reader\r"))
      << log[0];
}

}  // namespace
}  // namespace cordavel::testing
