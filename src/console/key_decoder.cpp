#include "console/key_decoder.h"

#include <limits>

#include "console/scan_codes.h"

namespace cordavel::platform {

namespace {

constexpr uint8_t Esc = 0x1B;

// No key's sequence is longer than this; a longer one is read to its end and dropped.
constexpr size_t MaxSequence = 16;

// The PC scan codes of the Alt-letters, A to Z.
constexpr uint8_t AltScans[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// A terminal's sequence for a key, without its ESC, as it reads once modifiers are taken off.
struct SequenceKey {
  std::string_view Sequence;
  uint8_t Scan;
};

// The scan code of function key N.
constexpr uint8_t F(int n) {
  return static_cast<uint8_t>(scan::F1 + n - 1);
}

// ECMA-48 cursor keys (CSI and, in application mode, SS3), the xterm and VT220 editing and
// function keys, the rxvt Home/End, and the Linux console's F1-F5.
// clang-format off
constexpr SequenceKey SequenceKeys[] = {
    {"OP", F(1)},    {"OQ", F(2)},    {"OR", F(3)},    {"OS", F(4)},
    {"[P", F(1)},    {"[Q", F(2)},    {"[R", F(3)},    {"[S", F(4)},
    {"[11~", F(1)},  {"[12~", F(2)},  {"[13~", F(3)},  {"[14~", F(4)},  {"[15~", F(5)},
    {"[17~", F(6)},  {"[18~", F(7)},  {"[19~", F(8)},  {"[20~", F(9)},  {"[21~", F(10)},
    {"[[A", F(1)},   {"[[B", F(2)},   {"[[C", F(3)},   {"[[D", F(4)},   {"[[E", F(5)},
    {"[A", scan::Up},   {"[B", scan::Down},  {"[C", scan::Right}, {"[D", scan::Left},
    {"OA", scan::Up},   {"OB", scan::Down},  {"OC", scan::Right}, {"OD", scan::Left},
    {"[H", scan::Home}, {"[1~", scan::Home}, {"[7~", scan::Home}, {"OH", scan::Home},
    {"[F", scan::End},  {"[4~", scan::End},  {"[8~", scan::End},  {"OF", scan::End},
    {"[5~", scan::PgUp}, {"[6~", scan::PgDn}, {"[2~", scan::Ins}, {"[3~", scan::Del},
};
// clang-format on

bool IsLetter(uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

bool IsFinal(uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

bool IsParameterOrIntermediate(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x3F;
}

// The sequence as the table has it: only the first parameter (the key number) is kept, the
// xterm "1;" in front of a modifier is dropped, and the rxvt forms of modified keys (final $ ^ @
// for the numbered keys, a-d for the arrows) become the plain key's.
std::string PlainSequence(const std::string& sequence) {
  if (sequence.size() < 2 || sequence.starts_with("[[")) return sequence;
  char final = sequence.back();
  if (final >= 'a' && final <= 'd') final = static_cast<char>(final - 'a' + 'A');
  std::string_view parameters(sequence.data() + 1, sequence.size() - 2);
  if (sequence[0] == 'O') return std::string("O") + final;
  if (final == '$' || final == '^' || final == '@') final = '~';
  std::string_view key = parameters.substr(0, parameters.find(';'));
  if (final != '~' && key == "1") key = {};
  return std::string("[") + std::string(key) + final;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, int64_t nowMs) {
  Tick(nowMs);
  if (bytes.empty()) return;
  for (char c : bytes) Take(static_cast<uint8_t>(c));
  lastByteMs_ = nowMs;
}

void KeyDecoder::Tick(int64_t nowMs) {
  if (state_ != State::Ground && PendingTimeoutMs(nowMs) == 0) EndOfInput();
}

void KeyDecoder::EndOfInput() {
  // An ESC alone is the Escape key, and ESC O alone is Alt-O; anything longer is unfinished.
  if (state_ == State::Escape) Emit(Esc);
  if (state_ == State::Ss3 && sequence_ == "O") EmitScan(AltScans['O' - 'A']);
  state_ = State::Ground;
  sequence_.clear();
  overlong_ = false;
}

uint8_t KeyDecoder::ReadKey() {
  if (keys_.empty()) return 0;
  uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

int KeyDecoder::PendingTimeoutMs(int64_t nowMs) const {
  if (state_ == State::Ground) return -1;
  if (nowMs < lastByteMs_) return EscapeWaitMs;
  if (lastByteMs_ > std::numeric_limits<int64_t>::max() - EscapeWaitMs) return EscapeWaitMs;
  int64_t deadline = lastByteMs_ + EscapeWaitMs;
  return nowMs >= deadline ? 0 : static_cast<int>(deadline - nowMs);
}

void KeyDecoder::EmitScan(uint8_t scan) {
  keys_.push_back(0);
  keys_.push_back(scan);
}

void KeyDecoder::TakeInGround(uint8_t byte) {
  switch (byte) {
    case Esc:
      state_ = State::Escape;
      sequence_.clear();
      overlong_ = false;
      break;
    case 0:
      EmitScan(CtrlAtScan);
      break;
    case 8:
    case 127:
      Emit(8);
      break;
    case '\n':
      Emit('\r');
      break;
    default:
      Emit(byte);
  }
}

void KeyDecoder::Take(uint8_t byte) {
  switch (state_) {
    case State::Ground:
      TakeInGround(byte);
      return;

    case State::Escape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::Csi : State::Ss3;
        sequence_.assign(1, static_cast<char>(byte));
      } else if (IsLetter(byte)) {
        state_ = State::Ground;
        EmitScan(AltScans[(byte | 0x20) - 'a']);
      } else if (byte < 0x20) {
        // A control byte ends no sequence: the ESC was a key of its own.
        Emit(Esc);
        state_ = State::Ground;
        TakeInGround(byte);
      } else {
        state_ = State::Ground;  // Alt with a key the PC has no code for
      }
      return;

    case State::Csi:
      if (sequence_ == "[" && byte == '[') {
        state_ = State::LinuxFunction;
        sequence_ += '[';
      } else if (byte == '$' || IsFinal(byte)) {
        // rxvt ends its shifted editing keys with $, in the intermediate range.
        sequence_ += static_cast<char>(byte);
        CompleteSequence();
      } else if (IsParameterOrIntermediate(byte)) {
        Collect(byte);
      } else {
        BreakOff(byte);
      }
      return;

    case State::Ss3:
      if (IsFinal(byte)) {
        sequence_ += static_cast<char>(byte);
        CompleteSequence();
      } else if (IsParameterOrIntermediate(byte)) {
        Collect(byte);
      } else {
        // ESC O and then a control byte: the O was typed with Alt.
        if (sequence_ == "O") EmitScan(AltScans['O' - 'A']);
        BreakOff(byte);
      }
      return;

    case State::LinuxFunction:
      if (byte >= 0x20 && byte <= 0x7E) {
        sequence_ += static_cast<char>(byte);
        CompleteSequence();
      } else {
        BreakOff(byte);
      }
      return;
  }
}

void KeyDecoder::Collect(uint8_t byte) {
  if (sequence_.size() < MaxSequence) {
    sequence_ += static_cast<char>(byte);
  } else {
    overlong_ = true;
  }
}

void KeyDecoder::BreakOff(uint8_t byte) {
  // A byte that cannot belong to a sequence ends it unfinished: it is dropped, the byte read
  // afresh (an ESC starts the next sequence).
  state_ = State::Ground;
  sequence_.clear();
  overlong_ = false;
  TakeInGround(byte);
}

void KeyDecoder::CompleteSequence() {
  if (!overlong_) {
    std::string plain = PlainSequence(sequence_);
    for (const SequenceKey& key : SequenceKeys) {
      if (key.Sequence == plain) {
        EmitScan(key.Scan);
        break;
      }
    }
  }
  state_ = State::Ground;
  sequence_.clear();
  overlong_ = false;
}

}  // namespace cordavel::platform
