// The caller's line filter: the telnet layer on the wire side, then the newline fold, then the
// character set on the door's side.
#include <memory>
#include <optional>
#include <vector>

#include "platform/line_filter.h"
#include "platform/newline_fold.h"
#include "platform/telnet_filter.h"
#include "platform/utf8_filter.h"
#include "platform/xterm_clear.h"

namespace cordavel::platform {

namespace {

// Both directions work through member buffers that are emptied before use, so their room is kept
// from call to call. The optional members are set only in the constructor, so the layers stay
// fixed for the whole session.
class CallerFilter final : public LineFilter {
 public:
  // With all three settings off, ToWire hands every byte on unchanged, and passes_ records that.
  // It speaks for output only: FromWire still folds newlines then.
  explicit CallerFilter(const CallerLineSettings& settings)
      : utf8_(settings.Utf8), passes_(!settings.Telnet && !settings.Utf8 && !settings.AnsiClear) {
    if (settings.Telnet) telnet_.emplace();
    if (settings.AnsiClear) clear_.emplace();
  }

  void FromWire(const uint8_t* data, size_t size, std::vector<uint8_t>& toDoor,
                std::vector<uint8_t>& reply) override {
    // From here DATA points into decoded_, which must stay untouched until the fold has read it.
    if (telnet_) {
      decoded_.clear();
      telnet_->FromWire(data, size, decoded_, reply);
      data = decoded_.data();
      size = decoded_.size();
    }
    // Without UTF-8 the fold is the last step and writes straight to the door.
    if (!utf8_) {
      fold_.Fold(data, size, toDoor);
      return;
    }
    folded_.clear();
    fold_.Fold(data, size, folded_);
    utf8Decoder_.Decode(folded_.data(), folded_.size(), toDoor);
  }

  void ToWire(uint8_t byte, std::vector<uint8_t>& wire) override {
    cleared_.clear();
    if (clear_) {
      clear_->Pass(byte, cleared_);
    } else {
      cleared_.push_back(byte);
    }
    // The loop takes however many bytes clear_ left for this one. With both UTF-8 and telnet set,
    // the UTF-8 branch wins.
    for (uint8_t b : cleared_) {
      if (utf8_) {
        AppendCp437ForUtf8Caller(b, wire);  // UTF-8 never holds 0xFF, so telnet has nothing to do
      } else if (telnet_) {
        TelnetFilter::ToWire(b, wire);
      } else {
        wire.push_back(b);
      }
    }
  }

  void Opened(std::vector<uint8_t>& wire) override {
    if (telnet_) telnet_->Start(wire);
  }

  bool PassesOutput() const override { return passes_; }

 private:
  std::optional<TelnetFilter> telnet_;
  NewlineFold fold_;
  bool utf8_;
  Utf8Decoder utf8Decoder_;
  std::optional<XtermClear> clear_;
  bool passes_;
  std::vector<uint8_t> decoded_;
  std::vector<uint8_t> folded_;
  std::vector<uint8_t> cleared_;
};

}  // namespace

std::unique_ptr<LineFilter> MakeCallerFilter(const CallerLineSettings& settings) {
  return std::make_unique<CallerFilter>(settings);
}

}  // namespace cordavel::platform
