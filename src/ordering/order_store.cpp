#include "ordering/order_store.h"

#include <algorithm>
#include <string>
#include <vector>

#include "config/config.h"
#include "ordering/current_order.h"
#include "ordering/order_hook.h"
#include "ordering/order_record.h"
#include "ordering/work_file.h"
#include "terminal/display_file.h"
#include "terminal/line_input.h"
#include "terminal/output.h"

namespace cordavel {

namespace {

// How much of the end of the orders file is looked at: more than the longest line.
constexpr size_t TailKept = 1024;

// Whether the orders file holds RECORD as one of its records, anywhere in it (at its start or just
// after a line end). Read block by block, keeping the last RECORD-sized stretch for the next one.
bool OrdersFileHolds(std::string_view record) {
  platform::DosFile orders;
  orders.CheckedOpen(OrdersFileName, platform::OpenMode::Read);
  std::string window = "\n";  // the file's start counts as a line end
  char buffer[16384];
  bool found = false;
  while (size_t count = orders.CheckedReadBytes(buffer, sizeof buffer)) {
    window.append(buffer, count);
    for (size_t at = window.find(record, 1); at != std::string::npos && !found;
         at = window.find(record, at + 1)) {
      found = window[at - 1] == '\n';
    }
    if (found) break;
    if (window.size() > record.size() + 1) window.erase(0, window.size() - record.size() - 1);
  }
  orders.CheckedClose();
  return found;
}

// Write the parts of RECORD from where COPY stands up to (without) part UP_TO.
void CopyParts(CrashCopy& copy, const std::vector<std::string>& record, size_t upTo) {
  for (upTo = std::min(upTo, record.size()); copy.PartsWritten < upTo; ++copy.PartsWritten) {
    copy.File.CheckedWrite(record[copy.PartsWritten]);
  }
}

// Show the record that COPY holds (closed first), then the shop's closing text.
void ShowRecap(CrashCopy& copy) {
  ClearScreen();
  DisplayLine(LightGreen, "Here is a recap of your order.");
  copy.File.CheckedClose();
  ShowFile(10, 2, 12, CurrentFileName, WorkDirectory());
  PressAnyKey("Hit any key to continue", 12);

  ClearScreen();
  ShowFile(0, 0, 0, "COMPANY.DAT", Config.TextPath);
  PressAnyKey("Hit any key to continue", 12);
}

// Append RECORD to the orders file. A store cut short (a full disk, a killed process) leaves a
// half record at the end of ORDERS.TXT; it is closed off before the next record, so that every
// record still ends with its form-feed line. Other nodes append to the same file: the look at its
// end and the whole record are written under its lock. The file is closed (and so written out)
// before this returns: until then the work files are the only whole copy of the order.
void AppendToOrdersFile(std::string_view record) {
  platform::DosFile orders;
  orders.CheckedOpen(OrdersFileName, platform::OpenMode::AppendExclusive, true);
  std::string closing = ClosingForTail(orders.CheckedReadTail(TailKept));
  if (!closing.empty()) orders.CheckedWrite(closing);
  orders.CheckedWrite(record);
  orders.CheckedClose();
}

}  // namespace

void KeepRecordOfAStoreCutShort() {
  std::string path = WorkFilePath(CurrentFileName);
  // Only the door's own file: a link planted there is never read into the orders.
  if (!platform::RegularFileExists(path)) return;
  platform::DosFile left;
  left.CheckedOpen(path, platform::OpenMode::Read);
  std::string record;
  char buffer[4096];
  while (size_t count = left.CheckedReadBytes(buffer, sizeof buffer)) record.append(buffer, count);
  left.CheckedClose();
  // The form-feed line goes into CURRENT.DAT only when the store begins: without it the caller
  // left before the order was stored, and there is no order to keep.
  const std::string wholeEnd = std::string(EndOfOrderLine) + "\r\n\f\r\n";
  if (!record.ends_with(wholeEnd)) return;

  platform::DosFile orders;
  orders.CheckedOpen(OrdersFileName, platform::OpenMode::AppendExclusive, true);
  std::string tail = orders.CheckedReadTail(record.size() + TailKept);
  // Stored whole, and only the erase of the work files was cut short: the record is at the end, or
  // further up when other nodes stored orders since.
  if (tail.ends_with(record) || OrdersFileHolds(record)) {
    orders.CheckedClose();
    return;
  }
  std::string closing = ClosingForTail(
      std::string_view(tail).substr(tail.size() > TailKept ? tail.size() - TailKept : 0));
  if (!closing.empty()) orders.CheckedWrite(closing);
  orders.CheckedWrite(std::string_view(record).substr(0, record.size() - wholeEnd.size()));
  orders.CheckedWriteLine(IncompleteOrderLine);
  orders.CheckedWriteLine(EndOfOrderLine);
  orders.CheckedWriteLine("\f");
  orders.CheckedClose();
}

void StartCrashCopy(CrashCopy& copy) {
  copy.File.CheckedOpen(NewWorkFilePath(CurrentFileName), platform::OpenMode::Create, true);
  copy.PartsWritten = 0;
}

void CopyNextPart(CrashCopy& copy, const Order& order) {
  CopyParts(copy, RecordParts(order), copy.PartsWritten + 1);
}

void RecapAndStoreOrder(const Order& order, CrashCopy& copy) {
  std::vector<std::string> parts = RecordParts(order);
  CopyParts(copy, parts, parts.size() - 1);
  ShowRecap(copy);

  // The form-feed line completes the record at the moment its store begins, so that a whole
  // record left in CURRENT.DAT always means a store cut short (see KeepRecordOfAStoreCutShort).
  copy.File.CheckedOpen(WorkFilePath(CurrentFileName), platform::OpenMode::Append, true);
  CopyParts(copy, parts, parts.size());
  copy.File.CheckedClose();

  std::string record = RecordText(order);
  AppendToOrdersFile(record);
  StartOrderHook(record);

  platform::CheckedErase(WorkFilePath(WorkFileName));
  platform::CheckedErase(WorkFilePath(CurrentFileName));
  CurrentOrder.InProgress = false;
  ResetOrderTotals();
}

}  // namespace cordavel
