// The order work file WORK.DAT: one line per item ordered, and the running totals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ordering/catalog_item.h"
#include "ordering/order.h"
#include "ordering/order_record.h"

namespace cordavel {

inline constexpr const char* WorkFileName = "WORK.DAT";

// The directory of this node's work files (WORK.DAT, CURRENT.DAT, THEWORK.DAT): NODE<N> in the
// working directory when the node is known, so that copies of the door for several nodes share
// one working directory; otherwise the working directory itself (empty).
std::string WorkDirectory();

// Where this node's work file NAME is.
std::string WorkFilePath(std::string_view name);

// Where this node's work file NAME is to be created: the node's directory is made (mode 0700)
// when it is missing.
std::string NewWorkFilePath(std::string_view name);

// The largest quantity an item line holds: its quantity is a signed 16-bit number.
inline constexpr int MaxQuantity = 32767;

// The quantity the caller typed: a whole-line number from 1 to MaxQuantity; 0 for anything else
// (no number, 0, a negative number, one too large), which orders nothing.
int16_t QuantityFromText(std::string_view text);

// The items of WORK.DAT, as its lines after the two heading lines read; a line that does not
// read as an item line is kept as it stands.
std::vector<OrderItem> ItemsOrdered();

// Ask the quantity of ITEM, the item on screen, add it to the totals and to WORK.DAT.
void AddToOrder(const CatalogItem& item);

// Delete the order in progress and say so.
void CancelOrder();

}  // namespace cordavel
