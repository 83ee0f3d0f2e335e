// Whole calls of the sample shop in process, from the title screen to the exit chain, with the
// caller's line failing at each point in turn.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "host_links.h"
#include "ordering/orders_export.h"
#include "shell/door.h"
#include "shop_fixture.h"
#include "text/dos_text.h"

namespace cordavel {
namespace {

using testing::Customer;
using testing::CustomerSteps;
using testing::ScriptStep;
using testing::Then;
namespace fs = std::filesystem;

const std::string LegendEnd = "To process your order.\r\n";
const std::string Earlier =
    testing::Dos({"Date: 3/6/1992  Time: 17:45:0", "Name: EARLIER CUSTOMER",
                  "Address1: ", "Address2: ", "City:   State:   Zip Code: ", "Phone: 212-555-0100",
                  "", "Paying by Check or Money Order", "",
                  std::string(34, '*') + "END OF ORDER" + std::string(34, '*'), "\f"});

// A caller who orders two blankets, checks out with a card and quits at the menu.
std::vector<ScriptStep> OrderingCall() {
  std::vector<ScriptStep> steps = {{"Hit any key to continue.", " "},
                                   {"Hit any key to continue", " "},
                                   {"Press the letter of your choice.", "b"},
                                   {LegendEnd, "O"},
                                   {"Quantity desired: ", "2\r"},
                                   {"hit any key to continue", " "},
                                   {LegendEnd, "P"},
                                   {"FIRST THREE DIGITS OF YOU ZIP CODE: ", "752\r"},
                                   {"[Y]es [N]o -->", "y"}};
  return Then(Then(steps, CustomerSteps(Customer{})), {{"Hit any key to continue", " "},
                                                       {"Hit any key to continue", " "},
                                                       {LegendEnd, "q"},
                                                       {"Press the letter of your choice.", "q"}});
}

class WholeCallTest : public testing::ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    std::string source = std::getenv("CORDAVEL_SOURCE_DIR") ? std::getenv("CORDAVEL_SOURCE_DIR")
                                                            : CORDAVEL_SOURCE_DIR;
    for (const auto& entry : fs::directory_iterator(source + "/shop")) {
      fs::copy_file(entry.path(), entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    std::string drop = ReadFile("DOOR.SYS");
    drop.replace(drop.find("COM0:"), 5, "COM1:");
    drop.replace(drop.find("\r\nGR\r\n"), 6, "\r\nNG\r\n");  // plain text: the prompts as they read
    WriteFile("DOOR.SYS", drop);
  }

  // One call with the earlier order in ORDERS.TXT and nothing left by another call. The caller
  // types one key at each wait of the door, once the step's prompt has come; the carrier drops
  // at the door's wait number DROP_AT (0: never). The exit code.
  int Call(int dropAt, int* waits = nullptr) { return CallArranged({}, dropAt, waits); }

  // The same, with ARRANGE run once the call's files are in place and before the door starts.
  int CallArranged(const std::function<void()>& arrange, int dropAt = 0, int* waits = nullptr) {
    for (const char* name : {"WORK.DAT", "CURRENT.DAT", "CORDAVEL.LOG"}) std::remove(name);
    WriteFile("ORDERS.TXT", Earlier);
    chmod("ORDERS.TXT", 0600);
    if (arrange) arrange();
    testing::FakePlatform call;
    std::vector<ScriptStep> steps = OrderingCall();
    size_t step = 0, key = 0, searchFrom = 0;
    int count = 0;
    call.OnIdle = [&](testing::FakePlatform& f) {
      if (++count == dropAt) f.line.Carrier = false;
      if (step < steps.size() && key == 0) {
        size_t at = f.line.Sent.find(steps[step].Await, searchFrom);
        if (at == std::string::npos) return;
        searchFrom = at + steps[step].Await.size();
      }
      if (step >= steps.size()) return;
      f.line.Incoming.push_back(static_cast<uint8_t>(steps[step].Keys[key]));
      if (++key == steps[step].Keys.size()) {
        ++step;
        key = 0;
      }
    };
    DoorOptions options;
    options.ConfigPath = "cordavel.cfg";
    int code = RunDoor(options);
    // The screen's lines run on into each other, as a message that wraps at the right edge does.
    screen_.clear();
    for (int line = 1; line <= platform::VideoScreen::Lines; ++line)
      screen_ += call.video.Text(line);
    if (waits) *waits = count;
    return code;
  }

  std::string screen_;
};

TEST_F(WholeCallTest, ACarrierLostAtAnyWaitOfTheCallEndsItAndKeepsOnlyWholeOrders) {
  int waits = 0;
  ASSERT_EQ(Call(0, &waits), 0);
  std::string stored = ReadFile("ORDERS.TXT");
  ASSERT_TRUE(stored.starts_with(Earlier));
  ASSERT_NE(stored.find("Name: JANE Q. PUBLIC"), std::string::npos) << screen_;
  ASSERT_GT(waits, 140);  // about one for each key typed

  int withTheOrder = 0;
  for (int dropAt = 1; dropAt <= waits; ++dropAt) {
    SCOPED_TRACE("carrier lost at wait " + std::to_string(dropAt) + " of " + std::to_string(waits));
    EXPECT_EQ(Call(dropAt), 0);
    EXPECT_NE(screen_.find("Carrier Lost"), std::string::npos) << screen_;
    std::string orders = ReadFile("ORDERS.TXT");
    ASSERT_TRUE(orders.starts_with(Earlier));
    std::string added = orders.substr(Earlier.size());
    if (added.empty()) {
      EXPECT_EQ(withTheOrder, 0) << "an order once stored at an earlier drop is missing";
      continue;
    }
    ++withTheOrder;
    EXPECT_EQ(added, stored.substr(Earlier.size()));
    platform::StringSource in(added);
    OrdersReading reading = ReadOrders(in);
    EXPECT_TRUE(reading.Problems.empty());
    EXPECT_EQ(reading.Orders.size(), 1u);
  }
  EXPECT_GT(withTheOrder, 0);  // the drops after the store find the order stored
}

TEST_F(WholeCallTest, AStoreInTheWayEndsWithItsErrorOrGoesAroundAndTouchesNothingOutside) {
  fs::path outside =
      fs::path(dir_).parent_path() / ("outside-" + fs::path(dir_).filename().string());
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int error;  // the run-time error the call ends with
  } cases[] = {
      {"ORDERS.TXT is a directory",
       [] {
         fs::remove("ORDERS.TXT");
         fs::create_directory("ORDERS.TXT");
       },
       5},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (testing::CanMakeLinks()) {
    all.push_back({"CURRENT.DAT is a link out of the working directory",
                   [&] { fs::create_symlink(outside, "CURRENT.DAT"); }, 0});
  }
  // A read-only file stops only a user without the right to override permissions, not root.
#ifdef _WIN32
  const bool overridesPermissions = false;
#else
  const bool overridesPermissions = geteuid() == 0;
#endif
  if (!overridesPermissions) {
    all.push_back({"ORDERS.TXT is read-only", [] { chmod("ORDERS.TXT", 0444); }, 5});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    WriteFile(outside.string(), "not the door's\r\n");
    int code = CallArranged(c.arrange);
    EXPECT_EQ(code, c.error) << screen_;
    EXPECT_EQ(ReadFile(outside.string()), "not the door's\r\n");
    if (fs::is_directory("ORDERS.TXT")) {
      EXPECT_TRUE(fs::is_empty("ORDERS.TXT"));
    } else if (c.error != 0) {
      EXPECT_EQ(ReadFile("ORDERS.TXT"), Earlier);
    } else {
      std::string orders = ReadFile("ORDERS.TXT");
      EXPECT_TRUE(orders.starts_with(Earlier));
      EXPECT_NE(orders.find("Name: JANE Q. PUBLIC", Earlier.size()), std::string::npos);
    }
    std::error_code ignored;
    chmod("ORDERS.TXT", 0600);
    fs::remove_all("ORDERS.TXT", ignored);
    fs::remove("CURRENT.DAT", ignored);
    fs::remove(outside, ignored);
  }
}

}  // namespace
}  // namespace cordavel
