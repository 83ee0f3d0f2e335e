// What a caller is sent of a plain text (no escape sequences) the door displays: a line of
// exactly 80 columns ends the row by itself, so the CR LF after it is not sent.
#pragma once

#include <string>
#include <string_view>

namespace cordavel::testing {

// TEXT as the caller's line carries it.
inline std::string AsCallerGetsIt(std::string_view text) {
  std::string sent;
  size_t columns = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (columns == 80 && text.substr(at, 2) == "\r\n") {
      ++at;
      columns = 0;
      continue;
    }
    char c = text[at];
    sent += c;
    if (c == '\r') {
      columns = 0;
    } else if (static_cast<unsigned char>(c) >= 32 && ++columns > 80) {
      columns = 1;
    }
  }
  return sent;
}

}  // namespace cordavel::testing
