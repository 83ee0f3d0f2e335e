// Small text helpers used wherever a value is stored or printed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cordavel {

// TEXT cut to at most MAX characters (every stored text value has a declared maximum).
std::string CutText(std::string_view text, size_t max = 255);

// VALUE in fixed point with two decimals, rounded to the cent with ties away from zero,
// right-aligned in WIDTH characters; a wider result is printed whole.
std::string FormatAmount(double value, int width);

// TEXT cut or padded with blanks to exactly WIDTH characters.
std::string FitText(std::string_view text, int width);

}  // namespace cordavel
