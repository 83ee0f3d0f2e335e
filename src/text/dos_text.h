// The door's text-file rules, in one place: lines end with CR and an optional LF, or with a lone
// LF (what Linux editors and BBS packages write), a byte 1Ah ends the file like its physical end, a
// text value is cut to its maximum and the rest of its line is skipped; the numeric reader skips
// blanks and line ends, takes the next run of characters above code 32 as a decimal number and
// skips the rest of that line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace cordavel::platform {

// Bytes to read from, one at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte without taking it, or -1 at the physical end.
  virtual int Peek() = 0;
  // Take the next byte.
  virtual void Skip() = 0;
  // The bytes that can be had now without a read, from the next one on (none by default).
  virtual std::string_view Buffered() { return {}; }
  // Take the next COUNT bytes, which Buffered has shown.
  virtual void Take(size_t count) {
    for (size_t i = 0; i < count; ++i) Skip();
  }
};

// A ByteSource over bytes in memory (tests and fuzzing).
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes) : bytes_(bytes) {}
  int Peek() override {
    return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : -1;
  }
  void Skip() override {
    if (pos_ < bytes_.size()) ++pos_;
  }
  std::string_view Buffered() override { return bytes_.substr(pos_); }
  void Take(size_t count) override { pos_ += std::min(count, bytes_.size() - pos_); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// True when the text has ended: the physical end or a byte 1Ah.
[[nodiscard]] bool AtTextEnd(ByteSource& in);

// Read one line: the characters up to the CR or a lone LF (without LONE_LF_ENDS_LINE only the CR),
// cut to MAX characters; the rest of the line, the CR and one LF after it are skipped. Empty at
// the end.
[[nodiscard]] std::string ReadDosLine(ByteSource& in, size_t max = 255, bool loneLfEndsLine = true);
// The same into LINE, whose room is kept from one line to the next.
void ReadDosLine(ByteSource& in, std::string& line, size_t max, bool loneLfEndsLine);

enum class NumberRead { Ok, EndOfFile, Bad };

// The numeric reader: skip every character of code 32 or below, take the run of characters above
// code 32 as a decimal number (optional sign, digits, optional point and digits, optional
// exponent), then skip the rest of that line. EndOfFile leaves VALUE 0; Bad means error 106.
[[nodiscard]] NumberRead ReadDosNumber(ByteSource& in, double& value, bool loneLfEndsLine = true);

// Parse a whole line as a number the way drop files and the quantity are read: optional leading
// blanks, optional sign, then decimal digits or "$" and hexadecimal digits, and nothing else.
// Anything else gives 0. The caller cuts the value to its field's bits.
[[nodiscard]] long long ParseLineNumber(std::string_view text);

}  // namespace cordavel::platform
