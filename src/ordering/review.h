// The sysop's review of the waiting orders: view or print ORDERS.TXT, then perhaps erase it.
#pragma once

namespace cordavel {

inline constexpr const char* ScreenCopyFileName = "THEWORK.DAT";

// Offer the waiting orders to the sysop (the menu has shown "Order Status:" and found
// ORDERS.TXT); after the password they are shown or printed and may be erased.
void ReviewOrders();

// Erase the screen copy of the orders that a review cut short left behind (the exit chain).
void RemoveScreenCopy();

}  // namespace cordavel
