#include "ordering/catalog.h"

#include "config/config.h"
#include "ordering/catalog_item.h"
#include "ordering/checkout.h"
#include "ordering/current_order.h"
#include "ordering/work_file.h"
#include "platform/files.h"
#include "terminal/display_file.h"
#include "terminal/keys.h"
#include "terminal/line_input.h"
#include "terminal/output.h"
#include "terminal/text_case.h"
#include "terminal/text_util.h"

namespace cordavel {

namespace {

// One line of the key legend.
void ShowLegendLine(const char* key, const char* explanation) {
  DisplayText(LightMagenta, "Press ");
  DisplayText(LightGreen, key);
  DisplayLine(LightMagenta, explanation);
}

// The item's own screen.
void ShowItemScreen(const CatalogItem& item) {
  DisplayText(LightRed, "Item: ");
  DisplayLine(LightCyan, item.ItemName);
  DisplayText(LightRed, "Catalog #: ");
  DisplayLine(LightCyan, item.CatalogNumber);
  if (Config.ShippingOn) {
    if (Config.ShippingMethod == ShipBy::Weight) {
      DisplayText(LightRed, "Shipping Weight: ");
      DisplayText(LightCyan, FormatAmount(item.Weight, 3));
      DisplayLine(LightCyan, " lbs");
    } else if (Config.ShippingMethod == ShipBy::PerItem) {
      DisplayText(LightRed, "Shipping Charge: $");
      DisplayLine(LightCyan, FormatAmount(item.PerItemCharge, 4));
    }
  }
  DisplayText(LightRed, "Price: $");
  DisplayText(LightCyan, FormatAmount(item.Price, 5));
  DisplayLine(LightCyan, " ea");
  DisplayLine(Black, "");
  DisplayLine(LightRed, "Description: ");
  DisplayLine(LightCyan, item.Description1);
  DisplayLine(LightCyan, item.Description2);
  for (int i = 0; i < 5; ++i) DisplayLine(Black, " ");
  ShowLegendLine("N ", "To see the next item.");
  ShowLegendLine("O ", "To order this item.");
  ShowLegendLine("Q ", "To quit to the Main Menu.");
  ShowLegendLine("A ", "To abort an order in progress and return to the main menu.");
  ShowLegendLine("P ", "To process your order.");
}

// Ask what to do with the order in progress; the caller leaves only by processing or aborting it.
void AskPendingOrder() {
  DisplayLine(LightGreen, "You have an order in progress!");
  DisplayLine(LightGreen, "Would you like to PROCESS THE ORDER or ABORT THE ORDER?");
  DisplayText(LightRed, "[P]rocess  [A]bort -->");
  for (;;) {
    uint8_t key = UpperKey(GetKey());
    if (key == 'P') {
      Checkout();
      return;
    }
    if (key == 'A') {
      CancelOrder();
      return;
    }
  }
}

}  // namespace

void BrowseCatalog() {
  CurrentOrder.InProgress = false;
  bool leave = false;
  platform::DosFile catalog;
  catalog.CheckedOpen("Catalog.dat", platform::OpenMode::Read);
  catalog.TakeUtf8Text();
  ResetOrderTotals();
  // The totals start from zero here, so a work file left by a call that ended inside the browser
  // must go too: its lines would reach this caller's order without being counted in its totals.
  if (FileExists(WorkFilePath(WorkFileName))) platform::CheckedErase(WorkFilePath(WorkFileName));

  do {
    ClearScreen();
    CatalogItem item = ReadCatalogItem(catalog);
    ShowItemScreen(item);
    uint8_t key;
    for (;;) {
      key = UpperKey(GetKey());
      if (key == 'O' || key == 'A' || key == 'N' || key == 'Q') break;
      if (key == 'P' && CurrentOrder.InProgress) break;
    }
    switch (key) {
      case 'O':
        AddToOrder(item);
        break;
      case 'A':
        CancelOrder();
        leave = true;
        break;
      case 'P':
        Checkout();
        break;
      case 'Q':
        if (CurrentOrder.InProgress) AskPendingOrder();
        leave = true;
        break;
      default:
        break;
    }
  } while (!leave && !catalog.AtEnd());

  if (CurrentOrder.InProgress) AskPendingOrder();
  catalog.CheckedClose();
}

}  // namespace cordavel
