#include "text/dos_text.h"

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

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

// The "C" locale, so that a locale set for the sysop's terminal never changes the decimal point.
locale_t CLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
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
  double parsed = strtod_l(run.c_str(), nullptr, CLocale());
  // Too large for a double is no number the door can use; too small gives 0 (or a tiny value).
  if (std::isinf(parsed)) return NumberRead::Bad;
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
