#include "ordering/review.h"

#include <string>
#include <vector>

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

// Where a record of the orders ends: in the screen copy (after its last line) and in ORDERS.TXT
// (after its form-feed line).
struct RecordEnd {
  uint64_t InCopy = 0;
  uint64_t InOrders = 0;
};

// Write THEWORK.DAT: ORDERS.TXT without the form-feed lines that end its records, from the
// snapshot ORDERS (left open) and with the END of each record. The orders copied are the ones the
// sysop is shown (other nodes may append more meanwhile).
void WriteScreenCopy(platform::DosFile& orders, std::vector<RecordEnd>& ends) {
  platform::DosFile copy;
  ScreenCopyWritten = true;
  copy.CheckedOpen(NewWorkFilePath(ScreenCopyFileName), platform::OpenMode::Create, true);
  orders.CheckedOpenSnapshot(OrdersFileName);
  uint64_t copied = 0;
  std::string line;
  while (!orders.AtEnd()) {
    orders.CheckedReadLine(line, 255);
    if (EndsRecord(line)) {
      ends.push_back({copied, orders.Position()});
    } else {
      copy.CheckedWriteLine(line);
      copied += line.size() + 2;
    }
  }
  copy.CheckedClose();
}

// What a listing of the screen copy that stopped at LISTING showed of the snapshot ORDERS: the
// records shown to their last line (none when the copy could not be shown).
platform::FileExtent RecordsListed(platform::DosFile& orders, const std::vector<RecordEnd>& ends,
                                   const FileShown& listing) {
  if (listing.Whole) return orders.Extent();
  uint64_t upTo = 0;
  for (const RecordEnd& end : ends) {
    if (end.InCopy <= listing.StoppedAt) upTo = end.InOrders;
  }
  return orders.CheckedExtentOf(upTo);
}

// Send ORDERS.TXT to the printer as it is, one dot on the screen per line; the orders printed.
platform::FileExtent PrintOrders() {
  DisplayText(Cyan, "Printing please wait");
  platform::DosFile orders;
  orders.CheckedOpenSnapshot(OrdersFileName);
  platform::Printer& printer = *platform::Sys().PrinterDevice;
  // The print command is waited for in the door's own wait, so a command that never ends
  // holds neither the watchdogs nor the hang-up; an ending in the middle of the print stops it.
  printer.SetWaitOnce(WaitForDevice);
  printer.CheckedOpen();
  try {
    while (!orders.AtEnd()) {
      DisplayText(Red, ".");
      printer.CheckedWriteLine(orders.CheckedReadLine(255));
    }
    orders.CheckedClose();
    printer.CheckedClose();
  } catch (...) {
    printer.Abandon();
    throw;
  }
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

  platform::DosFile orders;
  std::vector<RecordEnd> ends;
  WriteScreenCopy(orders, ends);
  platform::FileExtent shown = orders.Extent();
  bool anyShown = true;
  DisplayLine(Red, "Send file to [1] Screen [2] Printer?");
  uint8_t key;
  do {
    key = GetKey();
  } while (key != '1' && key != '2');
  if (key == '1') {
    // A listing stopped at "More?" showed only the records before the stop: only those may go.
    FileShown listing = ShowFile(10, 2, 12, ScreenCopyFileName, WorkDirectory());
    shown = RecordsListed(orders, ends, listing);
    anyShown = listing.Whole || shown.Length > 0;
    PressAnyKey("Hit any key to continue", 12);
  } else {
    shown = PrintOrders();
  }
  orders.CheckedClose();

  DisplayText(Red, "Do you want to erase the orders file?");
  char erase = AskKey("Yes or No->", 3);
  NewLine();
  if (erase == 'Y') {
    DisplayText(Cyan, "Are you sure?");
    // Only the orders shown go: an order another node stored meanwhile, or one the listing did
    // not reach, stays for the next review.
    if (AskKey(" Yes or No->", 3) == 'Y' && anyShown) {
      platform::CheckedEraseShown(OrdersFileName, shown);
    }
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
