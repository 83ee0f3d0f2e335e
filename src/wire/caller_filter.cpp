// The caller's line filter: the telnet layer on the wire side, then the newline fold, then the
// character set on the door's side.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/line_filter.h"
#include "wire/newline_fold.h"
#include "wire/telnet_filter.h"
#include "wire/utf8_filter.h"
#include "wire/xterm_clear.h"

namespace cordavel::platform {

namespace {

class CallerFilter final : public LineFilter {
 public:
  explicit CallerFilter(const CallerLineSettings& settings)
      : utf8_(settings.Utf8),
        findCharset_(settings.Telnet && settings.FindCharset),
        clearGiven_(settings.ClearGiven),
        passes_(!settings.Telnet && !settings.Utf8 && !settings.AnsiClear) {
    if (settings.Telnet) telnet_.emplace(findCharset_);
    if (settings.AnsiClear) clear_.emplace();
  }

  void FromWire(const uint8_t* data, size_t size, std::vector<uint8_t>& toDoor,
                std::vector<uint8_t>& reply) override {
    if (telnet_) {
      decoded_.clear();
      telnet_->FromWire(data, size, decoded_, reply);
      data = decoded_.data();
      size = decoded_.size();
      if (findCharset_ && telnet_->Answered()) ChooseCharset();
    }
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

  CallerTerminal Terminal() const override {
    if (!telnet_) return {};
    return {.Answered = telnet_->Answered(),
            .Rows = telnet_->WindowRows(),
            .Type = telnet_->TerminalTypeName()};
  }

 private:
  // The client has named its terminal (or will not): a terminal of the xterm family takes UTF-8
  // and is cleared with ESC[H ESC[2J; any other keeps the charset the door has.
  void ChooseCharset() {
    findCharset_ = false;
    if (FamilyOfTerminal(telnet_->TerminalTypeName()) != TerminalFamily::Xterm) return;
    utf8_ = true;
    if (!clearGiven_ && !clear_) clear_.emplace();
  }

  std::optional<TelnetFilter> telnet_;
  NewlineFold fold_;
  bool utf8_;
  bool findCharset_;
  bool clearGiven_;
  Utf8Decoder utf8Decoder_;
  std::optional<XtermClear> clear_;
  bool passes_;
  std::vector<uint8_t> decoded_;
  std::vector<uint8_t> folded_;
  std::vector<uint8_t> cleared_;
};

}  // namespace

TerminalFamily FamilyOfTerminal(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  std::string_view type = lower;
  static constexpr std::array<std::string_view, 5> ansiBbs = {"ansi", "ansi-bbs", "syncterm",
                                                              "pcansi", "cterm"};
  for (std::string_view known : ansiBbs) {
    if (type == known) return TerminalFamily::AnsiBbs;
  }
  if (type.starts_with("ansi-bbs") || type.starts_with("ansi.sys") ||
      type.starts_with("syncterm")) {
    return TerminalFamily::AnsiBbs;
  }
  // Names, or the first part of names (xterm-256color, screen.xterm, tmux-direct), of
  // terminals that speak the xterm family's sequences.
  static constexpr std::array<std::string_view, 20> xterm = {
      "xterm", "screen", "tmux",      "linux", "vt100", "vt102",   "vt220",
      "vt320", "vt420",  "vt520",     "rxvt",  "putty", "konsole", "gnome",
      "kitty", "foot",   "alacritty", "st",    "iterm", "wezterm"};
  for (std::string_view family : xterm) {
    if (type.starts_with(family) &&
        (type.size() == family.size() || type[family.size()] == '-' || type[family.size()] == '.' ||
         (family == "xterm" || family == "rxvt")))
      return TerminalFamily::Xterm;
  }
  return TerminalFamily::Unknown;
}

std::unique_ptr<LineFilter> MakeCallerFilter(const CallerLineSettings& settings) {
  return std::make_unique<CallerFilter>(settings);
}

}  // namespace cordavel::platform
