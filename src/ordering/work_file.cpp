/*
 * Keeps the caller's order in two places that belong together: a text file with one line per item,
 * and the running totals in CurrentOrder. AddToOrder raises the totals and then appends the line,
 * ItemsOrdered reads the lines back, and CancelOrder clears both. The file's path depends on the
 * node number, so nodes with different numbers keep separate orders.
 */
#include "ordering/work_file.h"

#include "config/config.h"
#include "ordering/current_order.h"
#include "platform/files.h"
#include "terminal/date_time.h"
#include "terminal/display_file.h"
#include "terminal/line_input.h"
#include "terminal/output.h"
#include "terminal/session_info.h"
#include "terminal/text_util.h"
#include "text/dos_text.h"

namespace cordavel {

std::string WorkDirectory() {
  if (SessionInfo.NodeNumber <= 0) return "";
  return "NODE" + std::to_string(SessionInfo.NodeNumber);
}

std::string WorkFilePath(std::string_view name) {
  std::string dir = WorkDirectory();
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

std::string NewWorkFilePath(std::string_view name) {
  std::string dir = WorkDirectory();
  // Only this creating path makes the directory; WorkFilePath just builds the name, so testing for
  // a file or reading it makes nothing.
  if (!dir.empty()) platform::CheckedMakeDirectory(dir);
  return WorkFilePath(name);
}

int16_t QuantityFromText(std::string_view text) {
  // More digits than the largest quantity has are never cut to their low bits.
  size_t digits = text.find_first_not_of(" +-$0");
  // Blanks, signs and leading zeros are not counted: "00012" leaves two characters and goes on,
  // while "100000" leaves six and gives 0. Five digits can still be too many, as in 40000, which
  // the range test below turns into 0 before the cast to 16 bits.
  if (digits != std::string_view::npos && text.size() - digits > 5) return 0;
  long long value = platform::ParseLineNumber(text);
  return value >= 1 && value <= MaxQuantity ? static_cast<int16_t>(value) : 0;
}

std::vector<OrderItem> ItemsOrdered() {
  platform::DosFile work;
  work.CheckedOpen(WorkFilePath(WorkFileName), platform::OpenMode::Read);
  // The work files are the door's own CR LF files: an LF in a line stays in its line.
  work.SetLoneLfEndsLine(false);
  std::vector<OrderItem> items;
  for (int line = 1; !work.AtEnd(); ++line) {
    std::string text = work.CheckedReadLine(RecordLineMax);
    // A heading is skipped only at its own line number, so the same text further down is kept as
    // an item.
    if ((line == 1 && text == WorkHeaderLine) || (line == 2 && text == WorkDashLine)) continue;
    OrderItem& item = items.emplace_back();
    if (!ReadItemLine(text, item)) item = OrderItem{"", text, "", "", ""};
  }
  work.CheckedClose();
  return items;
}

void AddToOrder(const CatalogItem& item) {
  bool wasInProgress = CurrentOrder.InProgress;
  CurrentOrder.InProgress = true;
  ClearScreen();
  DisplayText(LightCyan, "Enter the ");
  DisplayText(LightRed, "Quantity ");
  DisplayText(LightCyan, "desired: ");
  int16_t quantity = QuantityFromText(InputLine("", 1, 6));
  if (quantity == 0) {
    // Nothing is added: the order stays as it was (none when there was none).
    CurrentOrder.InProgress = wasInProgress;
    DisplayLine(Yellow, "Item not added to order.");
    DisplayLine(LightRed, "Enter a quantity from 1 to " + std::to_string(MaxQuantity) +
                              " to order this item.");
    PressAnyKey("hit any key to continue", 13);
    return;
  }

  // Only the total that the configured method charges by is raised, since ChargeShippingAndTax
  // reads no other. By weight, 3 units of 2.5 pounds add 7.5.
  if (Config.ShippingOn) {
    if (Config.ShippingMethod == ShipBy::Weight) {
      CurrentOrder.TotalWeight += quantity * item.Weight;
    } else if (Config.ShippingMethod == ShipBy::PerItem) {
      CurrentOrder.PerItemShipping += quantity * item.PerItemCharge;
    }
  }
  CurrentOrder.SubTotal += quantity * item.Price;

  platform::DosFile work;
  if (FileExists(WorkFilePath(WorkFileName))) {
    work.CheckedOpen(WorkFilePath(WorkFileName), platform::OpenMode::Append, true);
  } else {
    work.CheckedOpen(NewWorkFilePath(WorkFileName), platform::OpenMode::Create, true);
    work.CheckedWriteLine(WorkHeaderLine);
    work.CheckedWriteLine(WorkDashLine);
  }
  work.CheckedWriteLine(ItemLine(quantity, item.ItemName, item.CatalogNumber, item.Price));
  work.CheckedClose();

  DisplayLine(Yellow, "Item added to order.");
  DisplayLine(Blinking(LightRed),
              "Be sure to process your order when you have chosen all items that you want.");
  PressAnyKey("hit any key to continue", 13);
}

void CancelOrder() {
  // The file exists only once an item has been added, so its absence is no error here.
  if (FileExists(WorkFilePath(WorkFileName))) platform::CheckedErase(WorkFilePath(WorkFileName));
  ResetOrderTotals();
  CurrentOrder.InProgress = false;
  ClearScreen();
  DisplayLine(Yellow, "Your current order has been deleted.");
  Delay(5000);
}

}  // namespace cordavel
