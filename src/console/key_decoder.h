// The sysop's terminal bytes turned into PC BIOS keys: plain bytes, and the two-byte keys (0 and
// a scan code) for Alt-letters, function keys and cursor keys. One decoder per terminal; it makes
// no system calls, so the caller gives it the bytes and the time they were read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace cordavel::platform {

// The scan code BIOS gives Ctrl-@ (a NUL byte from the terminal), so a NUL can never be taken
// for the first half of some other two-byte key.
constexpr uint8_t CtrlAtScan = 0x03;

class KeyDecoder {
 public:
  // How long an ESC (or an unfinished sequence) waits for the rest before it stands alone.
  static constexpr int EscapeWaitMs = 50;

  // Take in BYTES read from the terminal at NOWMS (a monotonic clock in milliseconds). A sequence
  // left unfinished by an earlier call whose wait was over by NOWMS is completed first.
  void Feed(std::string_view bytes, int64_t nowMs);
  // Complete an unfinished sequence whose wait is over by NOWMS.
  void Tick(int64_t nowMs);
  // Complete an unfinished sequence now: the terminal will send nothing more.
  void EndOfInput();

  // Whether a key is ready; a two-byte key is always ready whole.
  bool KeyWaiting() const { return !keys_.empty(); }
  // How many key bytes are ready.
  size_t QueuedKeys() const { return keys_.size(); }
  // Whether a sequence is unfinished.
  bool SequencePending() const { return state_ != State::Ground; }
  // The next key (0 when none is ready: callers check KeyWaiting first).
  [[nodiscard]] uint8_t ReadKey();
  // Milliseconds from NOWMS until an unfinished sequence is completed, or -1 when none is.
  [[nodiscard]] int PendingTimeoutMs(int64_t nowMs) const;

 private:
  enum class State { Ground, Escape, Csi, LinuxFunction, Ss3 };

  void Take(uint8_t byte);
  void TakeInGround(uint8_t byte);
  void Collect(uint8_t byte);
  void BreakOff(uint8_t byte);
  void CompleteSequence();
  void Emit(uint8_t key) { keys_.push_back(key); }
  void EmitScan(uint8_t scan);

  State state_ = State::Ground;
  std::string sequence_;   // the bytes after ESC of the sequence being read
  bool overlong_ = false;  // too long to be a key: read to its end and drop it
  int64_t lastByteMs_ = 0;
  std::deque<uint8_t> keys_;
};

}  // namespace cordavel::platform
