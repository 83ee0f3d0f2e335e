// Storing an order: its crash copy CURRENT.DAT while it is taken, the recap, and the record
// appended to ORDERS.TXT.
#pragma once

#include <cstddef>

#include "ordering/order.h"
#include "platform/files.h"

namespace cordavel {

// The crash copy of the order being taken: CURRENT.DAT, open for writing, and how many parts of
// the record (see RecordParts) it holds.
struct CrashCopy {
  platform::DosFile File;
  size_t PartsWritten = 0;
};

// Before a checkout makes CURRENT.DAT anew: a whole record that an earlier call's store left
// there (the store was cut short by a full disk or a killed door) is appended to ORDERS.TXT,
// marked incomplete, unless ORDERS.TXT already ends with it.
void KeepRecordOfAStoreCutShort();

// Make COPY, CURRENT.DAT, anew and empty (mode 0600).
void StartCrashCopy(CrashCopy& copy);

// Write the next part of ORDER's record to COPY: the part of the answer just given.
void CopyNextPart(CrashCopy& copy, const Order& order);

// The last step of the checkout: complete COPY with the rest of ORDER's record but its form-feed
// line, show the recap and the shop's closing text, append the record to ORDERS.TXT and end the
// order.
void RecapAndStoreOrder(const Order& order, CrashCopy& copy);

}  // namespace cordavel
