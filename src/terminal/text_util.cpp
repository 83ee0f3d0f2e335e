#include "terminal/text_util.h"

#include <cmath>
#include <cstdio>

namespace cordavel {

std::string CutText(std::string_view text, size_t max) {
  return std::string(text.substr(0, max));
}

std::string FormatAmount(double value, int width) {
  // Round in decimal, not in binary: 0.125 is a tie and goes to 0.13, as a shop would write it.
  // printf alone would round an exact binary tie to even, and 1.005 (stored as 1.00499...) would
  // show the binary error; nudging by a relative epsilon puts such values on their decimal side.
  double cents = value * 100.0;
  double nudged = cents + std::copysign(std::fabs(cents) * 1e-12, cents);
  double rounded = std::round(nudged);
  if (rounded == 0.0) rounded = 0.0;  // no "-0.00"
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%*.2f", width, rounded / 100.0);
  return buffer;
}

std::string FitText(std::string_view text, int width) {
  if (width <= 0) return "";
  std::string result(text.substr(0, static_cast<size_t>(width)));
  result.resize(static_cast<size_t>(width), ' ');
  return result;
}

}  // namespace cordavel
