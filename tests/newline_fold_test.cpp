/*
 * Checks the fold that makes one Enter of a terminal's newline: an LF or NUL right after a CR is
 * dropped, and other bytes pass unchanged. Each case sends its chunks through one fold object and
 * compares all that comes out.
 */
#include "wire/newline_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cordavel::platform {
namespace {

// The door's bytes for CHUNKS read one after another.
std::string Folded(const std::vector<std::string>& chunks) {
  // The fold is shared by all chunks because it must remember a CR that ended the previous read.
  NewlineFold fold;
  std::vector<uint8_t> out;
  for (const std::string& chunk : chunks)
    fold.Fold(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), out);
  return std::string(out.begin(), out.end());
}

TEST(NewlineFold, ATerminalsNewlineIsOneEnter) {
  using namespace std::string_literals;
  // Strings with a NUL need the s suffix, since a plain literal would end there.
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string want;
  } cases[] = {
      {"CR LF", {"yes\r\n"}, "yes\r"},
      {"CR NUL", {"yes\r"s + '\0'}, "yes\r"},
      {"CR LF split across reads", {"a\r", "\nb"}, "a\rb"},
      {"CR NUL split across reads", {"a\r", "\0b"s}, "a\rb"},
      {"a lone CR", {"a\rb"}, "a\rb"},
      {"a lone LF stays", {"a\nb"}, "a\nb"},
      {"LF CR is two keys", {"\n\r"}, "\n\r"},
      {"CR CR LF is two Enters", {"\r\r\n"}, "\r\r"},
      {"only one byte after a CR goes", {"\r\n\n"}, "\r\n"},
      {"a NUL not after a CR stays", {"\0x"s}, "\0x"s},
      {"an empty read keeps the CR's state", {"\r", "", "\n"}, "\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(Folded(c.chunks), c.want) << c.name;
}

TEST(NewlineFold, EveryOtherByteValuePasses) {
  std::string all;
  // NUL and LF are included and pass because no CR precedes them.
  for (int b = 0; b < 256; ++b)
    if (b != 13) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Folded({all}), all);
}

}  // namespace
}  // namespace cordavel::platform
