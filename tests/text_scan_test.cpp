#include "text/text_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace cordavel::platform {
namespace {

TEST(ControlFreeRun, StopsAtTheFirstByteBelow32WhereverItStands) {
  // Every byte value, at every place of texts shorter and longer than a machine word and than
  // two sixteen-byte blocks, in a text of glyphs that are themselves near the edge (32, 127,
  // 128, 255); and with a control code at the end too, which only counts when it is the first.
  const std::string fillers[] = {" ", "~\x7f", "\x80\xff", "a"};
  for (const std::string& filler : fillers) {
    for (size_t length = 0; length <= 40; ++length) {
      std::string text;
      while (text.size() < length) text += filler;
      text.resize(length);
      ASSERT_EQ(ControlFreeRun(text), length) << "no control code, length " << length;
      for (size_t at = 0; at < length; ++at) {
        for (int value = 0; value < 256; ++value) {
          std::string probe = text;
          probe[at] = static_cast<char>(value);
          size_t want = value < 32 ? at : length;
          ASSERT_EQ(ControlFreeRun(probe), want) << "byte " << value << " at " << at;
          if (at + 1 < length) {
            probe.back() = '\x1b';
            ASSERT_EQ(ControlFreeRun(probe), value < 32 ? at : length - 1)
                << "byte " << value << " at " << at << ", ESC at the end";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace cordavel::platform
