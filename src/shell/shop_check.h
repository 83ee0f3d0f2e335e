// `cordavel check [CONFIG]`: reads a shop's files the way the door will, changes nothing, and
// prints one line per problem.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

namespace cordavel {

// Exit codes of `cordavel check`.
inline constexpr int ShopSound = 0;        // no problem found
inline constexpr int ShopHasProblems = 1;  // at least one problem printed
inline constexpr int CheckUsageError = 64;

// Run `cordavel check ARGS...` (the words after "check"): each problem goes to OUT as
// "FILE:LINE: what is wrong" (or "FILE: what is wrong" when no line is to blame), a usage error
// to ERR; the result is the exit code.
int RunShopCheck(const std::vector<std::string_view>& args, std::FILE* out, std::FILE* err);

}  // namespace cordavel
