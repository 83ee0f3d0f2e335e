// The order record (CURRENT.DAT, and each record of ORDERS.TXT): the recap and the orders file.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"

namespace cordavel {

inline constexpr const char* CurrentFileName = "CURRENT.DAT";
inline constexpr const char* OrdersFileName = "ORDERS.TXT";

inline constexpr const char* EndOfOrderLine =
    "**********************************END OF ORDER**********************************";

// Written in place of the missing end of a record whose storing was cut short.
inline constexpr const char* IncompleteOrderLine =
    "*** INCOMPLETE ORDER: THE REST OF THIS RECORD COULD NOT BE STORED ***";

// The first line of the record: the date and time of NOW, without padding.
std::string DateLine(const platform::DateTime& now);

// A totals line: LABEL ending in column 68, then AMOUNT with width 5.
std::string TotalLine(std::string_view label, double amount);

// What has to be written after the last bytes of the orders file, TAIL, so that the next record
// starts after a complete one: nothing when TAIL ends with a record's form-feed line. An
// end-of-text mark (1Ah) in the last 128 bytes ends TAIL, as appending writes in its place.
std::string ClosingForTail(std::string_view tail);

// Before a checkout makes CURRENT.DAT anew: a whole record that an earlier call's store left
// there (the store was cut short by a full disk or a killed door) is appended to ORDERS.TXT,
// marked incomplete, unless ORDERS.TXT already ends with it.
void KeepRecordOfAStoreCutShort();

// The last step of the checkout: complete RECORD (CURRENT.DAT, open for writing) with the items
// and the totals, show the recap and the shop's closing text, append the record to ORDERS.TXT
// and end the order.
void RecapAndStoreOrder(platform::DosFile& record);

}  // namespace cordavel
