// Feeds the key decoder hostile terminal bytes in chunks at varying moments and checks what
// every caller of the local keyboard relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/key_decoder.h"

using cordavel::platform::KeyDecoder;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The scan codes a two-byte key may carry: the Alt-letters, F1-F10, the cursor and editing
// keys, and Ctrl-@.
bool KnownScan(uint8_t scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
         (scan >= 0x2C && scan <= 0x32) || (scan >= 0x3B && scan <= 0x44) || scan == 0x47 ||
         scan == 0x48 || scan == 0x49 || scan == 0x4B || scan == 0x4D || scan == 0x4F ||
         scan == 0x50 || scan == 0x51 || scan == 0x52 || scan == 0x53 || scan == 0x03;
}

// Take every ready key, checking that a 0 always comes with a known scan code and that no
// plain key is one the decoder maps away.
void Drain(KeyDecoder& decoder, std::vector<uint8_t>& keys) {
  while (decoder.KeyWaiting()) {
    uint8_t key = decoder.ReadKey();
    keys.push_back(key);
    if (key == 0) {
      Check(decoder.KeyWaiting());
      uint8_t scan = decoder.ReadKey();
      Check(KnownScan(scan));
      keys.push_back(scan);
    } else {
      Check(key != 10 && key != 127);
    }
  }
}

// The keys of bytes that hold no ESC.
std::vector<uint8_t> PlainKeys(const std::string& bytes) {
  std::vector<uint8_t> keys;
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    if (byte == 0) {
      keys.push_back(0);
      keys.push_back(cordavel::platform::CtrlAtScan);
    } else {
      keys.push_back(byte == 127 ? 8 : byte == 10 ? 13 : byte);
    }
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is a run of chunks: one control byte (low four bits the chunk's length, high four
  // bits how many steps of 7 ms pass before it; 15 sets the clock back) and then the chunk.
  std::vector<std::string> chunks;
  std::vector<int64_t> times;
  int64_t now = 1000;
  int64_t latest = now;
  size_t at = 0;
  while (at < size) {
    uint8_t control = data[at++];
    size_t length = control & 0x0F;
    if (length > size - at) length = size - at;
    int step = control >> 4;
    now += step == 15 ? -30 : step * 7;
    chunks.emplace_back(reinterpret_cast<const char*>(data + at), length);
    times.push_back(now);
    if (now > latest) latest = now;
    at += length;
  }

  KeyDecoder timed, together, whole;
  std::vector<uint8_t> timedKeys, togetherKeys, wholeKeys;
  std::string all;
  size_t fed = 0;
  bool plainSoFar = true;
  for (size_t i = 0; i < chunks.size(); ++i) {
    size_t before = timedKeys.size();
    timed.Feed(chunks[i], times[i]);
    Drain(timed, timedKeys);
    fed += chunks[i].size();
    Check(timedKeys.size() <= 2 * fed);
    int pending = timed.PendingTimeoutMs(times[i]);
    Check(pending == -1 || (pending >= 0 && pending <= KeyDecoder::EscapeWaitMs));
    if (chunks[i].find('\x1b') != std::string::npos) plainSoFar = false;
    if (plainSoFar) {
      Check(std::vector<uint8_t>(timedKeys.begin() + static_cast<long>(before), timedKeys.end()) ==
            PlainKeys(chunks[i]));
    }
    // Bytes that all arrive at one moment give the same keys however they were read.
    together.Feed(chunks[i], 0);
    Drain(together, togetherKeys);
    all += chunks[i];
  }
  whole.Feed(all, 0);
  Drain(whole, wholeKeys);
  for (KeyDecoder* decoder : {&together, &whole}) decoder->EndOfInput();
  Drain(together, togetherKeys);
  Drain(whole, wholeKeys);
  Check(togetherKeys == wholeKeys);

  // Once the terminal has been quiet for the wait, nothing is left unfinished.
  timed.Tick(latest + KeyDecoder::EscapeWaitMs);
  Drain(timed, timedKeys);
  Check(timed.PendingTimeoutMs(latest + KeyDecoder::EscapeWaitMs) == -1);
  Check(timedKeys.size() <= 2 * fed);
  return 0;
}
