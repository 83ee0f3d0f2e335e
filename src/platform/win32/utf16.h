// The host's wide (UTF-16) strings and the door's UTF-8 ones: paths, the environment and
// messages reach Windows through its wide calls.
#pragma once

#include <string>
#include <string_view>

namespace cordavel::platform {

// TEXT (UTF-8; a byte that is no part of a character becomes U+FFFD) as UTF-16.
[[nodiscard]] std::wstring Utf16FromUtf8(std::string_view text);

// TEXT (UTF-16; a lone surrogate becomes U+FFFD) as UTF-8.
[[nodiscard]] std::string Utf8FromUtf16(std::wstring_view text);

}  // namespace cordavel::platform
