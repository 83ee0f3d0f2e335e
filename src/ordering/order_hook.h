// The order hook: a command of the shop's own (CORDAVEL_ORDER_HOOK) run for every order stored.
#pragma once

#include <string_view>

namespace cordavel {

// Start the shop's order hook, when CORDAVEL_ORDER_HOOK names one, with RECORD, the record just
// stored (the bytes appended to the orders file, form-feed line included), on its standard input
// and CORDAVEL_NODE set to the node number when it is known. The door never waits for the hook; a
// hook that cannot start, or that could not be given the whole record, is noted in CORDAVEL.LOG
// as a line of its own and the call goes on.
void StartOrderHook(std::string_view record);

}  // namespace cordavel
