// The orders file looked at before any caller stores an order in it: whether card numbers may go
// there.
#pragma once

#include <string>
#include <string_view>

#include "ordering/order_record.h"

namespace cordavel {

// What is wrong with the orders file PATH for storing orders, as a sysop reads it after the
// file's name: another user's file, permission bits for its group or others (the door then
// refuses to store an order in it), or a file the door may not write (read-only, or on a
// read-only file system); empty when orders may be stored. A missing file is no problem when its
// directory may be written: the first order makes it, private to the door's user.
[[nodiscard]] std::string OrdersFileProblem(std::string_view path = OrdersFileName);

}  // namespace cordavel
