/*
 * Checks the filter that sends the cursor to the top left whenever the screen is cleared. A form
 * feed becomes a home and a clear; an ED 2 passes as it is with a home added behind it, unless a
 * home came directly before.
 */
#include "wire/xterm_clear.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cordavel::platform {
namespace {

std::string Passed(const std::string& door) {
  XtermClear clear;
  std::vector<uint8_t> out;
  // Bytes go in singly through one filter, so it has to recognise a sequence across calls.
  for (char c : door) clear.Pass(static_cast<uint8_t>(c), out);
  return std::string(out.begin(), out.end());
}

TEST(XtermClear, EveryClearedScreenStartsAtTheTopLeft) {
  struct Case {
    const char* name;
    const char* door;
    const char* want;
  } cases[] = {
      {"the door's form feed", "\x0cMENU", "\x1b[H\x1b[2JMENU"},
      {"ED 2 from a display file", "\x1b[2JMENU", "\x1b[2J\x1b[HMENU"},
      {"two clears", "\x1b[2J\x0c", "\x1b[2J\x1b[H\x1b[H\x1b[2J"},
      {"ESC ESC [2J", "\x1b\x1b[2J", "\x1b\x1b[2J\x1b[H"},
      {"ED 0 and ED 1 are not clears", "\x1b[J\x1b[1J\x1b[0J", "\x1b[J\x1b[1J\x1b[0J"},
      {"ESC[22J is no ED 2", "\x1b[22J", "\x1b[22J"},
      {"other sequences pass", "\x1b[0;1;33;40mHi\x1b[K", "\x1b[0;1;33;40mHi\x1b[K"},
      {"a broken-off clear", "\x1b[2x", "\x1b[2x"},
      {"the ANSI caller's clear is home already", "\x1b[H\x1b[2JMENU", "\x1b[H\x1b[2JMENU"},
      {"a home well before the clear", "\x1b[HA\x1b[2J", "\x1b[HA\x1b[2J\x1b[H"},
  };
  for (const Case& c : cases) EXPECT_EQ(Passed(c.door), c.want) << c.name;
}

}  // namespace
}  // namespace cordavel::platform
