// The main menu loop, its four choices, and the sysop's chat key.
#include "shell/main_menu.h"

#include "config/config.h"
#include "ordering/catalog.h"
#include "ordering/review.h"
#include "shell/chat.h"
#include "shell/shell_state.h"
#include "shell/welcome.h"
#include "terminal/display_file.h"
#include "terminal/ending.h"
#include "terminal/keys.h"
#include "terminal/output.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"

namespace cordavel {

namespace {

// Whether KEY is one of the menu's letters.
bool IsMenuKey(uint8_t key) {
  switch (key) {
    case 'B':
    case 'b':
    case 'I':
    case 'i':
    case 'P':
    case 'p':
    case 'Q':
    case 'q':
      return true;
    default:
      return false;
  }
}

// One pass of the menu: draw it, offer the waiting orders to the sysop once, take a key.
void MenuPass() {
  ClearScreen();
  ShowFile(3, 0, 0, TerminalState.Graphics == 1 ? "MENU.ANS" : "MENU.ASC", Config.TextPath);
  // SysopLevel is signed and SecurityLevel unsigned: compared as whole numbers, a negative
  // level never matches. An empty password would let anyone at the sysop level read the card
  // numbers, so without one the orders are never offered.
  if (!ShellState.OrdersOffered && !Config.SysopPassword.empty() &&
      static_cast<int>(Config.SysopLevel) == static_cast<int>(SessionInfo.SecurityLevel)) {
    ShellState.OrdersOffered = true;
    DisplayLine(Yellow, "Order Status:");
    if (FileExists("ORDERS.TXT")) {
      ReviewOrders();
      return;
    }
    DisplayLine(Yellow, "No orders waiting");
  }
  uint8_t key;
  do {
    key = GetKey();
  } while (!IsMenuKey(key));
  MenuChoice(static_cast<char>(key));
}

}  // namespace

void MenuChoice(char key) {
  switch (key) {
    case 'B':
    case 'b':
      BrowseCatalog();
      break;
    case 'I':
    case 'i':
      ShowInstructions();
      break;
    case 'P':
    case 'p':
      PageSysop();
      break;
    case 'Q':
    case 'q':
      DisplayLine(Yellow, CenterText("Thank you for using the Cordavel", 80));
      DisplayLine(Yellow, CenterText("Now returning you to the bbs", 80));
      SetColor(LightGrey);
      EndProgram(0);
    default:
      break;
  }
}

void MainMenu() {
  for (;;) {
    // The end of a chat abandons whatever the sysop interrupted (the destructors on the way out
    // close its files) and starts the menu again from here.
    try {
      TerminalState.SysopKeysOn = true;
      for (;;) MenuPass();
    } catch (const ChatEnded&) {
    }
  }
}

void StartChat() {
  TerminalState.SysopKeysOn = false;
  ChatMode();
  throw ChatEnded();
}

}  // namespace cordavel
