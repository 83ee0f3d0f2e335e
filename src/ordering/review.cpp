#include "ordering/review.h"

#include <string>

#include "config/config.h"
#include "ordering/order_record.h"
#include "ordering/work_file.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "terminal/display_file.h"
#include "terminal/keys.h"
#include "terminal/line_input.h"
#include "terminal/output.h"

namespace cordavel {

namespace {

// Whether this call has written a screen copy that may still stand under another spelling of its
// name (an existing file's spelling is kept when the copy is made).
bool ScreenCopyWritten = false;

// Write THEWORK.DAT: ORDERS.TXT without the form-feed lines that end its records. The orders
// copied are the ones the sysop is shown (other nodes may append more meanwhile).
platform::FileExtent WriteScreenCopy() {
  platform::DosFile copy;
  ScreenCopyWritten = true;
  copy.CheckedOpen(NewWorkFilePath(ScreenCopyFileName), platform::OpenMode::Create, true);
  platform::DosFile orders;
  orders.CheckedOpenSnapshot(OrdersFileName);
  while (!orders.AtEnd()) {
    std::string line = orders.CheckedReadLine(255);
    if (!line.starts_with('\f')) copy.CheckedWriteLine(line);
  }
  copy.CheckedClose();
  orders.CheckedClose();
  return orders.Extent();
}

// Send ORDERS.TXT to the printer as it is, one dot on the screen per line; the orders printed.
platform::FileExtent PrintOrders() {
  DisplayText(Cyan, "Printing please wait");
  platform::DosFile orders;
  orders.CheckedOpenSnapshot(OrdersFileName);
  platform::Printer& printer = *platform::Sys().PrinterDevice;
  printer.CheckedOpen();
  while (!orders.AtEnd()) {
    DisplayText(Red, ".");
    printer.CheckedWriteLine(orders.CheckedReadLine(255));
  }
  orders.CheckedClose();
  printer.CheckedClose();
  NewLine();
  return orders.Extent();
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

  platform::FileExtent shown = WriteScreenCopy();
  DisplayLine(Red, "Send file to [1] Screen [2] Printer?");
  uint8_t key;
  do {
    key = GetKey();
  } while (key != '1' && key != '2');
  if (key == '1') {
    ShowFile(10, 2, 12, ScreenCopyFileName, WorkDirectory());
    PressAnyKey("Hit any key to continue", 12);
  } else {
    shown = PrintOrders();
  }

  DisplayText(Red, "Do you want to erase the orders file?");
  char erase = AskKey("Yes or No->", 3);
  NewLine();
  if (erase == 'Y') {
    DisplayText(Cyan, "Are you sure?");
    // Only the orders shown go: an order another node stored meanwhile stays for the next review.
    if (AskKey(" Yes or No->", 3) == 'Y') platform::CheckedEraseShown(OrdersFileName, shown);
    NewLine();
  }

  platform::CheckedErase(WorkFilePath(ScreenCopyFileName));
  ScreenCopyWritten = false;
}

void RemoveScreenCopy() {
  std::string path = WorkFilePath(ScreenCopyFileName);
  // Most calls never review: then the name as written is all there is to look for (a copy left by
  // a door that was killed), and the ending spends no directory search on it.
  if (!ScreenCopyWritten && !platform::EntryExistsAsWritten(path)) return;
  if (FileExists(path)) platform::CheckedErase(path);
  ScreenCopyWritten = false;
}

}  // namespace cordavel
