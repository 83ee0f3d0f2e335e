/*
 * Drops the LF or NUL after a CR, with one flag carrying over between calls.
 */
#include "wire/newline_fold.h"

namespace cordavel::platform {

namespace {
constexpr uint8_t Cr = 13;
constexpr uint8_t Lf = 10;
}  // namespace

void NewlineFold::Fold(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t byte = data[i];
    bool follows = afterCr_;
    // Set before the skip, so CR LF LF loses only its first LF.
    afterCr_ = byte == Cr;
    if (follows && (byte == Lf || byte == 0)) continue;
    out.push_back(byte);
  }
}

}  // namespace cordavel::platform
