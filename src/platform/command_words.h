// The words of a command of the sysop's (the order hook, the print command), on every host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cordavel::platform {

// TEXT split into words at blanks and tabs (no quoting: the command runs without a shell).
[[nodiscard]] std::vector<std::string> SplitCommandWords(std::string_view text);

}  // namespace cordavel::platform
