#include "ordering/review.h"

#include <string>

#include "config/config.h"
#include "ordering/order_record.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "terminal/display_file.h"
#include "terminal/keys.h"
#include "terminal/line_input.h"
#include "terminal/output.h"

namespace cordavel {

namespace {

// Write THEWORK.DAT: ORDERS.TXT without the form-feed lines that end its records.
void WriteScreenCopy() {
  platform::DosFile copy;
  copy.CheckedOpen(ScreenCopyFileName, platform::OpenMode::Create, true);
  platform::DosFile orders;
  orders.CheckedOpen(OrdersFileName, platform::OpenMode::Read);
  while (!orders.AtEnd()) {
    std::string line = orders.CheckedReadLine(255);
    if (!line.starts_with('\f')) copy.CheckedWriteLine(line);
  }
  copy.CheckedClose();
  orders.CheckedClose();
}

// Send ORDERS.TXT to the printer as it is, one dot on the screen per line.
void PrintOrders() {
  DisplayText(Cyan, "Printing please wait");
  platform::DosFile orders;
  orders.CheckedOpen(OrdersFileName, platform::OpenMode::Read);
  platform::Printer& printer = *platform::Sys().PrinterDevice;
  printer.CheckedOpen();
  while (!orders.AtEnd()) {
    DisplayText(Red, ".");
    printer.CheckedWriteLine(orders.CheckedReadLine(255));
  }
  orders.CheckedClose();
  printer.CheckedClose();
  NewLine();
}

}  // namespace

void ReviewOrders() {
  DisplayText(Yellow, "You have orders waiting-would you like to view them? ");
  if (AskKey("Yes or No->", 3) != 'Y') return;

  NewLine();
  DisplayText(Red, "Enter the password: ");
  std::string password = InputLine("*", 1, 60);
  if (password != Config.SysopPassword) {
    DisplayLine(Cyan, "Incorrect Password");
    return;
  }

  WriteScreenCopy();
  DisplayLine(Red, "Send file to [1] Screen [2] Printer?");
  uint8_t key;
  do {
    key = GetKey();
  } while (key != '1' && key != '2');
  if (key == '1') {
    ShowFile(10, 2, 12, ScreenCopyFileName, "");
    PressAnyKey("Hit any key to continue", 12);
  } else {
    PrintOrders();
  }

  DisplayText(Red, "Do you want to erase the orders file?");
  char erase = AskKey("Yes or No->", 3);
  NewLine();
  if (erase == 'Y') {
    DisplayText(Cyan, "Are you sure?");
    if (AskKey(" Yes or No->", 3) == 'Y') platform::CheckedErase(OrdersFileName);
    NewLine();
  }

  platform::CheckedErase(ScreenCopyFileName);
}

}  // namespace cordavel
