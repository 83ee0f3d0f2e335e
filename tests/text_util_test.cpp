/*
 * Pins how amounts are rounded and padded, and how text is cut or filled to a width.
 */
#include "terminal/text_util.h"

#include <gtest/gtest.h>

namespace cordavel {
namespace {

// As doubles, 1.005 and 2.675 lie just below the tie, yet they must round up. The width is a
// minimum: 125 in width 5 takes six characters. An amount that rounds to zero loses its minus
// sign.
TEST(FormatAmount, RoundsToTheCentWithTiesAwayFromZero) {
  struct Case {
    double value;
    int width;
    const char* want;
  } cases[] = {
      {5.5, 5, " 5.50"},      {2, 3, "2.00"},      {125, 5, "125.00"},    {0.125, 5, " 0.13"},
      {1.005, 5, " 1.01"},    {2.675, 5, " 2.68"}, {-0.125, 6, " -0.13"}, {49.995, 6, " 50.00"},
      {1234.5, 5, "1234.50"}, {0, 5, " 0.00"},     {-0.001, 5, " 0.00"},  {37.5, 7, "  37.50"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatAmount(c.value, c.width), c.want) << c.value;
}

TEST(FitText, CutsOrPadsToTheWidth) {
  EXPECT_EQ(FitText("ABCDEFGHIJKL", 9), "ABCDEFGHI");
  EXPECT_EQ(FitText("AB", 5), "AB   ");
  EXPECT_EQ(FitText("", 3), "   ");
  EXPECT_EQ(FitText("X", 0), "");
}

TEST(CutText, KeepsTheFirstCharactersUpToTheMaximum) {
  EXPECT_EQ(CutText(std::string(300, 'a')).size(), 255u);
  EXPECT_EQ(CutText("Texas", 2), "Te");
}

}  // namespace
}  // namespace cordavel
