/*
 * Rewrites the door's clears as the bytes pass, matching ESC[2J with a counter and looking back
 * through a shift register for an ESC[H before it.
 */
#include "wire/xterm_clear.h"

namespace cordavel::platform {

namespace {
constexpr uint8_t FormFeed = 12;
constexpr uint8_t Esc = 27;
constexpr uint8_t ClearSequence[] = {Esc, '[', '2', 'J'};
constexpr uint8_t HomeAndClear[] = {Esc, '[', 'H', Esc, '[', '2', 'J'};
constexpr uint8_t Home[] = {Esc, '[', 'H'};
// ESC [ H ESC [ 2 J as the last seven bytes of recent_.
constexpr uint64_t HomeThenClear = 0x1B5B481B5B324AULL;
constexpr uint64_t SevenBytes = 0xFFFFFFFFFFFFFFULL;
}  // namespace

void XtermClear::Pass(uint8_t byte, std::vector<uint8_t>& out) {
  if (byte == FormFeed) {
    out.insert(out.end(), std::begin(HomeAndClear), std::end(HomeAndClear));
    recent_ = HomeThenClear;
    matched_ = 0;
    return;
  }
  out.push_back(byte);
  recent_ = (recent_ << 8) | byte;
  if (byte == ClearSequence[matched_]) {
    if (++matched_ == sizeof ClearSequence) {
      // The oldest of the eight bytes is masked off, whatever came before ESC[H.
      if ((recent_ & SevenBytes) != HomeThenClear) {
        out.insert(out.end(), std::begin(Home), std::end(Home));
      }
      matched_ = 0;
    }
  } else {
    // An ESC that breaks a match starts a new one: ESC ESC[2J still gets its home.
    matched_ = byte == Esc ? 1 : 0;
  }
}

}  // namespace cordavel::platform
