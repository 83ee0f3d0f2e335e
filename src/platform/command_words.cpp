/*
 * Cuts a command into words at runs of blanks and tabs, so no word is empty.
 */
#include "platform/command_words.h"

namespace cordavel::platform {

std::vector<std::string> SplitCommandWords(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    size_t start = text.find_first_not_of(" \t", at);
    // Only blanks are left, as after the last word of "lp -s ".
    if (start == std::string_view::npos) break;
    size_t end = text.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

}  // namespace cordavel::platform
