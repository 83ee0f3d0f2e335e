#include "ordering/shipping.h"

#include <cmath>

#include "config/config.h"
#include "ordering/current_order.h"
#include "platform/files.h"
#include "terminal/line_input.h"
#include "terminal/output.h"

namespace cordavel {

namespace {

// The zone digit of a ZONES.DAT line: its last character, 0 when that is no digit.
int16_t ZoneDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

// Show LEAD_IN and the zip prompt, and read the caller's answer, upper-cased.
std::string AskZip(const char* leadIn) {
  DisplayText(LightGreen, leadIn);
  DisplayText(LightRed, "FIRST THREE DIGITS OF YOU ZIP CODE: ");
  return InputLine("", 1, 3);
}

// Ask the zip prefix until ZONES.DAT knows it; the zone found.
int16_t AskZone() {
  std::string prefix = AskZip("Enter the ");
  for (;;) {
    while (prefix.size() != 3) prefix = AskZip("Enter the ");
    int16_t zone = FindZone(prefix);
    if (zone != -1) return zone;
    prefix = AskZip("Zone not found. Enter Again. ");
  }
}

}  // namespace

int16_t FindZone(std::string_view prefix) {
  platform::DosFile zones;
  zones.CheckedOpen("ZONES.DAT", platform::OpenMode::Read);
  zones.TakeUtf8Text();
  int16_t zone = -1;
  while (!zones.AtEnd()) {
    std::string line = zones.CheckedReadLine(255);
    std::string_view view = line;
    bool match = false;
    if (line.size() == 9) {
      match = view.substr(0, 3) <= prefix && prefix <= view.substr(4, 3);
    } else if (line.size() == 5) {
      match = view.substr(0, 3) == prefix;
    }
    if (match) {
      zone = ZoneDigit(line.back());
      break;
    }
  }
  zones.CheckedClose();
  return zone;
}

std::string RateTableName(int16_t zone) {
  return "UPS" + std::to_string(zone) + ".DAT";
}

double WeightCharge(int16_t zone, double totalWeight) {
  platform::DosFile table;
  table.CheckedOpen(RateTableName(zone), platform::OpenMode::Read);
  double pounds = std::round(totalWeight);  // halves away from zero
  // Under half a pound is still a parcel: it takes the first number, the one-pound rate. Only an
  // order that weighs nothing (or less) ships free.
  if (pounds < 1 && totalWeight > 0) pounds = 1;
  double charge = 0;
  // Every number past the end of the table reads as 0, so the reading stops there.
  for (double k = 1; k <= pounds; ++k) {
    if (table.AtEnd()) {
      charge = 0;
      break;
    }
    charge = table.CheckedReadNumber();
  }
  table.CheckedClose();
  return charge;
}

bool FindRangeCharge(double subTotal, double& charge) {
  platform::DosFile ranges;
  ranges.CheckedOpen("RANGE.DAT", platform::OpenMode::Read);
  bool found = false;
  for (;;) {
    double lowest = ranges.CheckedReadNumber();
    double highest = ranges.CheckedReadNumber();
    double groupCharge = ranges.CheckedReadNumber();
    if (highest == -1 || (lowest <= subTotal && subTotal <= highest)) {
      charge = groupCharge;
      found = true;
      break;
    }
    if (ranges.AtEnd()) break;
  }
  ranges.CheckedClose();
  return found;
}

void ChargeShippingAndTax() {
  if (Config.ShippingOn) {
    if (Config.ShippingMethod == ShipBy::Weight) {
      int16_t zone = AskZone();
      CurrentOrder.Shipping += WeightCharge(zone, CurrentOrder.TotalWeight);
    } else if (Config.ShippingMethod == ShipBy::PerItem) {
      CurrentOrder.Shipping += CurrentOrder.PerItemShipping;
    } else if (Config.ShippingMethod == ShipBy::Range) {
      double charge = 0;
      if (FindRangeCharge(CurrentOrder.SubTotal, charge)) CurrentOrder.Shipping = charge;
    }
    DisplayText(LightGreen, "Do you live in ");
    DisplayText(LightGreen, Config.HomeState);
    DisplayText(LightGreen, "?");
    if (AskKey("[Y]es [N]o -->", 12) == 'Y')
      CurrentOrder.Tax = Config.TaxRate * CurrentOrder.SubTotal;
  }
  CurrentOrder.Total = CurrentOrder.SubTotal + CurrentOrder.Tax + CurrentOrder.Shipping;
}

}  // namespace cordavel
