// `cordavel orders`: the orders file printed as JSON or CSV for the shop's other tools.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

namespace cordavel {

// Exit codes of `cordavel orders`.
inline constexpr int OrdersExported = 0;     // every record was whole and is printed
inline constexpr int OrdersDamaged = 1;      // damaged records were reported; whole ones printed
inline constexpr int OrdersUnreadable = 2;   // the file could not be read, or the output written
inline constexpr int OrdersUsageError = 64;  // the command line cannot be run

// Run `cordavel orders ARGS...` (the words after "orders"): the orders go to OUT, the messages
// about damaged records and errors to ERR, one line each; the result is the exit code.
int RunOrdersCommand(const std::vector<std::string_view>& args, std::FILE* out, std::FILE* err);

}  // namespace cordavel
