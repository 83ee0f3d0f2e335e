// Storing an order: the record left by a store cut short, the recap, and the record appended to
// ORDERS.TXT.
#pragma once

#include "platform/files.h"

namespace cordavel {

// Before a checkout makes CURRENT.DAT anew: a whole record that an earlier call's store left
// there (the store was cut short by a full disk or a killed door) is appended to ORDERS.TXT,
// marked incomplete, unless ORDERS.TXT already ends with it.
void KeepRecordOfAStoreCutShort();

// The last step of the checkout: complete RECORD (CURRENT.DAT, open for writing) with the items
// and the totals, show the recap and the shop's closing text, append the record to ORDERS.TXT
// and end the order.
void RecapAndStoreOrder(platform::DosFile& record);

}  // namespace cordavel
