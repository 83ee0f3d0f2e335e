// The order: who it goes to, how it is paid, what is in it and what it comes to, as its record
// holds them.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/clock.h"

namespace cordavel {

// A card payment: the caller's answers as typed (CP437).
struct OrderCard {
  std::string Type;  // "VISA", "MASTER CARD", as typed
  std::string Holder;
  std::string Expiry;
  std::string Issuer;
  std::string Number;

  bool operator==(const OrderCard&) const = default;
};

// One item line of an order: its texts as stored (CP437) and its numbers as written.
struct OrderItem {
  std::string Quantity;  // a whole number, as written ("2", "-2"); empty for a line of the work
                         // file that does not read as an item line, kept whole in Description
  std::string Description;
  std::string CatalogNumber;
  std::string Price;   // an amount with two decimals, as written ("64.95")
  std::string Amount;  // quantity times price, as written

  bool operator==(const OrderItem&) const = default;
};

// One order. The checkout fills it, answer by answer, and stores its record.
struct Order {
  platform::DateTime Placed;  // to the second (Hundredths is not kept)
  std::string Name, Address1, Address2, City, State, Zip, Phone;
  std::optional<OrderCard> Card;  // none: paid by cheque or money order
  std::vector<OrderItem> Items;
  std::string SubTotal, Tax, Shipping, Total;  // two decimals, as written

  // The same order: every field alike, the time to the second.
  bool operator==(const Order& other) const {
    auto fields = [](const Order& o) {
      const platform::DateTime& t = o.Placed;
      return std::tie(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, o.Name, o.Address1,
                      o.Address2, o.City, o.State, o.Zip, o.Phone, o.Card, o.Items, o.SubTotal,
                      o.Tax, o.Shipping, o.Total);
    };
    return fields(*this) == fields(other);
  }
};

}  // namespace cordavel
