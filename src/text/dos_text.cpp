#include "text/dos_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace cordavel::platform {

namespace {

constexpr int Cr = 13;
constexpr int Lf = 10;
constexpr int EndOfText = 0x1A;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Skip the rest of the current line: up to and including its line end.
void SkipRestOfLine(ByteSource& in, bool loneLfEndsLine) {
  // A line of at most 0 characters: nothing to keep.
  (void)ReadDosLine(in, 0, loneLfEndsLine);
}

// True when RUN is a decimal number: optional sign, digits, optionally a point followed by
// digits, optionally an exponent letter, an optional sign and digits. "1." and ".5" are not.
bool IsDecimalNumber(std::string_view run) {
  size_t i = 0;
  auto digits = [&] {
    size_t from = i;
    while (i < run.size() && IsDigit(run[i])) ++i;
    return i > from;
  };
  if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
  if (!digits()) return false;
  if (i < run.size() && run[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
    ++i;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == run.size();
}

// Whether RUN, a decimal number too large or too small for a double, is too large: whether its
// first significant digit stands before the point once the exponent has moved it.
bool BeyondTheLargest(std::string_view run) {
  size_t letter = std::min(run.find_first_of("eE"), run.size());
  std::string_view digits = run.substr(0, letter);
  long long exponent = 0;
  bool negative = false;
  for (size_t i = letter + 1; i < run.size(); ++i) {
    if (run[i] == '-') negative = true;
    // Any exponent past a billion is out of range either way.
    if (IsDigit(run[i]) && exponent < 1000000000) exponent = exponent * 10 + (run[i] - '0');
  }
  size_t point = std::min(digits.find('.'), digits.size());
  size_t first = digits.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  long long place = first < point ? static_cast<long long>(point - first)
                                  : -static_cast<long long>(first - point) + 1;
  return place + (negative ? -exponent : exponent) > 0;
}

}  // namespace

bool AtTextEnd(ByteSource& in) {
  int c = in.Peek();
  return c < 0 || c == EndOfText;
}

std::string ReadDosLine(ByteSource& in, size_t max, bool loneLfEndsLine) {
  std::string line;
  ReadDosLine(in, line, max, loneLfEndsLine);
  return line;
}

void ReadDosLine(ByteSource& in, std::string& line, size_t max, bool loneLfEndsLine) {
  line.clear();
  while (!AtTextEnd(in)) {
    // The ordinary bytes that are at hand go in one piece, up to the next line end or end mark.
    std::string_view run = in.Buffered();
    size_t plain = run.size();
    auto endAt = [&](int mark) {
      plain = std::min(plain, run.substr(0, plain).find(static_cast<char>(mark)));
    };
    endAt(Cr);
    endAt(EndOfText);
    if (loneLfEndsLine) endAt(Lf);
    if (plain > 0) {
      line.append(run.substr(0, std::min(plain, max - std::min(max, line.size()))));
      in.Take(plain);
      continue;
    }
    int c = in.Peek();
    in.Skip();
    if (c == Cr) {
      if (in.Peek() == Lf) in.Skip();
      break;
    }
    if (c == Lf && loneLfEndsLine) break;
    if (line.size() < max) line.push_back(static_cast<char>(c));
  }
}

NumberRead ReadDosNumber(ByteSource& in, double& value, bool loneLfEndsLine) {
  value = 0;
  while (!AtTextEnd(in) && in.Peek() <= ' ') in.Skip();
  if (AtTextEnd(in)) return NumberRead::EndOfFile;
  std::string run;
  while (!AtTextEnd(in) && in.Peek() > ' ') {
    run.push_back(static_cast<char>(in.Peek()));
    in.Skip();
  }
  SkipRestOfLine(in, loneLfEndsLine);
  if (!IsDecimalNumber(run)) return NumberRead::Bad;
  // Read the same whatever the locale: the point is always the decimal point.
  std::string_view digits = run[0] == '+' ? std::string_view(run).substr(1) : run;
  double parsed = 0;
  auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  // Too large for a double is no number the door can use; too small gives 0 (or a tiny value).
  if (failure == std::errc::result_out_of_range) {
    if (BeyondTheLargest(digits)) return NumberRead::Bad;
    parsed = 0;
  }
  value = parsed;
  return NumberRead::Ok;
}

long long ParseLineNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return 0;
  // Accumulated modulo 2^64, so the low bits that the caller keeps are always exact.
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    int digit = hex ? HexValue(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) return 0;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
  }
  if (negative) value = 0 - value;
  return static_cast<long long>(value);
}

}  // namespace cordavel::platform
