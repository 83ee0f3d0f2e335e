// Runs the text readers over arbitrary bytes. The first byte says how many of the following bytes
// are a script; each script byte picks the next reader (a line with some maximum, with or without
// lone-LF line ends; a number; a whole-line number) and the rest of the input is the text. Every
// read is checked against what the text rules promise.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/dos_text.h"

namespace {

using cordavel::platform::AtTextEnd;
using cordavel::platform::ByteSource;
using cordavel::platform::NumberRead;
using cordavel::platform::ParseLineNumber;
using cordavel::platform::ReadDosLine;
using cordavel::platform::ReadDosNumber;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Bytes in memory that know how far they have been read, and that refuse to be read past a 1Ah.
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(std::string_view bytes) : bytes_(bytes) {}
  int Peek() override {
    return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : -1;
  }
  void Skip() override {
    Require(pos_ >= bytes_.size() || bytes_[pos_] != 0x1A);  // 1Ah ends the text for good
    if (pos_ < bytes_.size()) ++pos_;
  }
  size_t Position() const { return pos_; }
  std::string_view Since(size_t from) const { return bytes_.substr(from, pos_ - from); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// Whole-line numbers, checked against the C library where it reads the same syntax.
void CheckLineNumber(std::string_view line) {
  long long value = ParseLineNumber(line);
  std::string text(line);
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) {
    Require(value == 0);
    return;
  }
  std::string body = text.substr(i);
  bool negative = body[0] == '-';
  if (body[0] == '+' || body[0] == '-') body.erase(0, 1);
  bool hex = !body.empty() && body[0] == '$';
  if (hex) body.erase(0, 1);
  const char* digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
  bool wellFormed = !body.empty() && body.find_first_not_of(digits) == std::string::npos;
  if (!wellFormed) {
    Require(value == 0);
    return;
  }
  size_t significant = body.find_first_not_of('0');
  size_t length = significant == std::string::npos ? 0 : body.size() - significant;
  if (length <= (hex ? 15u : 18u)) {
    long long want = std::strtoll(body.c_str(), nullptr, hex ? 16 : 10);
    Require(value == (negative ? -want : want));
  }
}

// Numbers, checked against the C library's reading of the same run of characters.
void CheckNumber(CountingSource& in) {
  size_t before = in.Position();
  bool endBefore = AtTextEnd(in);
  double value = -1;
  NumberRead result = ReadDosNumber(in, value);
  std::string_view consumed = in.Since(before);
  if (result != NumberRead::Ok) Require(value == 0);
  if (endBefore) Require(result == NumberRead::EndOfFile && consumed.empty());
  if (result == NumberRead::EndOfFile) {
    Require(AtTextEnd(in));
    return;
  }
  Require(!consumed.empty());
  size_t start = 0;
  while (start < consumed.size() && static_cast<unsigned char>(consumed[start]) <= ' ') ++start;
  size_t end = start;
  while (end < consumed.size() && static_cast<unsigned char>(consumed[end]) > ' ') ++end;
  Require(end > start);
  if (result == NumberRead::Ok) {
    std::string run(consumed.substr(start, end - start));
    Require(std::isfinite(value));
    Require(std::strchr("+-0123456789", run[0]) != nullptr);
    Require(run.back() >= '0' && run.back() <= '9');
    Require(value == std::strtod(run.c_str(), nullptr));
  }
}

// Lines: never longer than asked, never holding a line end, always a prefix of what was read.
void CheckLine(CountingSource& in, size_t max, bool loneLf, bool alsoAsNumber) {
  size_t before = in.Position();
  bool endBefore = AtTextEnd(in);
  std::string line = ReadDosLine(in, max, loneLf);
  std::string_view consumed = in.Since(before);
  Require(line.size() <= max);
  Require(line.find('\r') == std::string::npos && line.find('\x1A') == std::string::npos);
  if (loneLf) Require(line.find('\n') == std::string::npos);
  Require(consumed.substr(0, line.size()) == line);
  if (endBefore) Require(line.empty() && consumed.empty());
  if (!endBefore) Require(!consumed.empty());
  if (alsoAsNumber) CheckLineNumber(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckLineNumber(input.substr(0, 300));
  size_t scriptSize = std::min<size_t>(data[0] % 16, size - 1);
  std::string_view script = input.substr(1, scriptSize);
  CountingSource in(input.substr(1 + scriptSize));
  for (size_t step = 0; step < 4096; ++step) {
    uint8_t op = script.empty() ? 0 : static_cast<uint8_t>(script[step % script.size()]);
    size_t max = ((op >> 2) & 0x1F) * 10;
    bool loneLf = (op & 0x80) != 0;
    switch (op & 3) {
      case 0:
        CheckLine(in, max, loneLf, false);
        break;
      case 1:
        CheckNumber(in);
        break;
      case 2:
        CheckLine(in, 255, loneLf, true);
        break;
      default:
        Require(AtTextEnd(in) == (in.Peek() < 0 || in.Peek() == 0x1A));
        break;
    }
    if (AtTextEnd(in) && step >= script.size()) break;
  }
  return 0;
}
