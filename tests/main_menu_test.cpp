/*
 * Runs the main menu from its first drawing to its exit on a scripted platform, to pin down which
 * keys it answers, who is offered the waiting orders and what the sysop's local keys do. The
 * fixture writes the shop's data files and sets the global configuration, session and terminal
 * records; a test then queues replies or an idle hook, runs the menu to its end and reads the
 * bytes sent to the caller. The menu works from those shared records, so state and script must be
 * in place before it starts.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "platform/keyboard.h"
#include "shell/punt.h"
#include "shell/shell_state.h"
#include "shop_fixture.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"

namespace cordavel::testing {
namespace {

const std::string MenuText = "MENU OF THE TEST SHOP";
// Compared for equality with all that follows the menu's last line, so its spaces and line ends
// count too.
const std::string Goodbye =
    "                        Thank you for using the Cordavel\r\n"
    "                          Now returning you to the bbs\r\n";

class MainMenuTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    WriteFile("MENU.ASC", Dos({MenuText, "[B]rowse [I]nstructions [P]age [Q]uit"}));
    WriteFile("INSTRUCT.ASC", Dos({"HOW TO ORDER"}));
    WriteFile("Catalog.dat", Dos({"Lantern", "HW-1", "17.95", "2", "A lantern.", ""}));
    // An ordinary caller, and the two hot keys as the door registers them at start-up.
    ShellState = ShellStateRecord{};
    Config.SysopLevel = 100;
    // Level 10 against a required 100 keeps the order offer out of the tests that do not raise it.
    SessionInfo.SecurityLevel = 10;
    // The explicit length 2 keeps the leading zero; built from the literal alone, the string would
    // end there and be empty.
    TerminalState.SysopKeyCodes[0] = std::string("\0.", 2);
    TerminalState.SysopKeyProcs[0] = StartChat;
    TerminalState.SysopKeyCodes[1] = std::string("\0-", 2);
    TerminalState.SysopKeyProcs[1] = PuntUser;
    TerminalState.SysopKeysOn = true;
  }

  Ending Menu() {
    return Run([] { MainMenu(); });
  }

  // How often the menu has been drawn for the caller.
  size_t MenuPasses() const { return CountSent(MenuText); }
};

TEST_F(MainMenuTest, MenuIgnoresKeysOtherThanBIPQ) {
  size_t sentBefore = std::string::npos;
  int idle = 0;
  fake.OnIdle = [&](FakePlatform& f) {
    // A step begins only when the earlier bytes are used up, so step 1 proves that all nine were
    // read.
    if (f.InputWaiting()) return;
    if (idle == 0) {
      sentBefore = f.line.Sent.size();
      for (char c : std::string("xz9 \r\x1b.\x7f")) f.line.Incoming.push_back(c);
      // The zero goes in by itself, since a string made from a literal would stop at it.
      f.line.Incoming.push_back(0);
    } else if (idle == 1) {
      // Not a byte in reply, and the menu was not drawn again.
      EXPECT_EQ(f.line.Sent.size(), sentBefore);
      f.line.Incoming.push_back('q');
    }
    ++idle;
  };
  Ending ending = Menu();
  EXPECT_EQ(ending.Reason, 0);
  // Both steps must have run, or an early exit would skip the size check unnoticed.
  EXPECT_EQ(idle, 2);
  EXPECT_EQ(MenuPasses(), 1u);
  EXPECT_EQ(SentAfter("[Q]uit\r\n"), Goodbye);
}

TEST_F(MainMenuTest, LowerAndUpperCaseLettersChooseAlike) {
  fake.Script({{MenuText, "i"},
               {"Hit any key to continue", " "},
               {MenuText, "I"},
               {"Hit any key to continue", " "},
               {MenuText, "Q"}});
  EXPECT_EQ(Menu().Reason, 0);
  EXPECT_EQ(CountSent("HOW TO ORDER"), 2u);
  EXPECT_EQ(MenuPasses(), 3u);
}

TEST_F(MainMenuTest, TheOrdersAreOfferedToTheSysopOncePerRun) {
  // The offer needs a non-empty password, a level of at least 0 and a caller at or above it: 100
  // against 100 passes, 99 does not. Level -1 is refused to 65535, its unsigned 16-bit equal, and
  // to 0, which is above it when signed.
  struct Case {
    int16_t sysopLevel;
    uint16_t securityLevel;
    const char* password;
    bool offered;
  } cases[] = {
      {100, 100, "PW", true},   {0, 0, "PW", true},    {100, 99, "PW", false},
      {-1, 65535, "PW", false}, {-1, 0, "PW", false},  {32767, 32767, "PW", true},
      {0, 0, "", false},        {100, 100, "", false}, {100, 100, " ", true},
  };
  for (const auto& c : cases) {
    // A new platform starts with nothing sent, but the global records outlive a case: the first
    // ends with OrdersOffered true, so it is cleared again below.
    FakePlatform fresh;
    TerminalState.LocalMode = false;
    TerminalState.TimeLeft = 1000;
    TerminalState.SysopKeysOn = true;
    Config.SysopLevel = c.sysopLevel;
    Config.SysopPassword = c.password;
    ShellState.OrdersOffered = false;
    SessionInfo.SecurityLevel = c.securityLevel;
    // No ORDERS.TXT: the sysop sees the two lines under the menu, and the key wait follows on the
    // same screen. A second and third pass (after the instructions) offer nothing.
    fresh.Script({{"[Q]uit\r\n", "i"},
                  {"Hit any key to continue", " "},
                  {MenuText, "i"},
                  {"Hit any key to continue", " "},
                  {MenuText, "q"}});
    try {
      MainMenu();
    } catch (const ExitReason&) {
    }
    const std::string& sent = fresh.line.Sent;
    size_t offers = 0;
    for (size_t at = sent.find("Order Status:"); at != std::string::npos;
         at = sent.find("Order Status:", at + 1)) {
      ++offers;
    }
    EXPECT_EQ(offers, c.offered ? 1u : 0u) << c.sysopLevel << " " << c.securityLevel;
    EXPECT_EQ(sent.find("[Q]uit\r\nOrder Status:\r\nNo orders waiting\r\n") != std::string::npos,
              c.offered);
    EXPECT_EQ(ShellState.OrdersOffered, c.offered);
  }
}

TEST_F(MainMenuTest, WaitingOrdersTakeTheSysopToTheReviewAndTheMenuIsDrawnAgain) {
  Config.SysopLevel = 100;
  Config.SysopPassword = "OPENSESAME";
  SessionInfo.SecurityLevel = 100;
  WriteFile("ORDERS.TXT", Dos({"Date: 1/2/2026  Time: 9:5:3", "Name: A", "\f"}));
  fake.Script({{"Yes or No->", "n"}, {MenuText, "q"}});
  EXPECT_EQ(Menu().Reason, 0);
  EXPECT_EQ(CountSent("You have orders waiting"), 1u);
  EXPECT_EQ(MenuPasses(), 2u);
  EXPECT_TRUE(Exists("ORDERS.TXT"));
}

TEST_F(MainMenuTest, ACallerTypingTheBytesOfAltXOrAltCGetsNothingSpecial) {
  // Without the third field these four bytes come from the caller's line, where they are no hot
  // keys.
  fake.Script({{"[Q]uit\r\n", std::string("\0-\0.", 4)}, {"", "q"}});
  EXPECT_EQ(Menu().Reason, 0);
  EXPECT_EQ(Sent().find("Chat--Mode"), std::string::npos);
  EXPECT_EQ(SentAfter("[Q]uit\r\n"), Goodbye);
}

TEST_F(MainMenuTest, AChatInTheCatalogueAbandonsItAndTheMenuStartsAfresh) {
  TerminalState.Graphics = 0;
  // The sysop presses Alt-C at the item screen, then Enter and Escape to end the chat.
  fake.Script({{"[Q]uit\r\n", "b"},
               {"To process your order.", std::string("\0.", 2), true},
               {"Chat--Mode", "\r\x1b", true},
               {MenuText, "q"}});
  EXPECT_EQ(Menu().Reason, 0);
  EXPECT_EQ(MenuPasses(), 2u);
  EXPECT_TRUE(TerminalState.SysopKeysOn);
}

TEST_F(MainMenuTest, PunchingAltXEndsTheCallWithReasonZero) {
  fake.Script({{"[Q]uit\r\n", std::string("\0-", 2), true}});
  EXPECT_EQ(Menu().Reason, 0);
  EXPECT_FALSE(TerminalState.StatusLineOn);
  // Q also ends with reason 0; the absent farewell tells this ending from that one.
  EXPECT_EQ(Sent().find("Thank you"), std::string::npos);
}

}  // namespace
}  // namespace cordavel::testing
