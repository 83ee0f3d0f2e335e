// Feeds the telnet layer hostile bytes from a caller, split into reads at random places, and
// checks what the door relies on: nothing but data reaches it, the same however the bytes were
// split, answers never outgrow the requests, and two telnet layers talking settle at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wire/telnet_filter.h"

using cordavel::platform::TelnetFilter;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Heard {
  std::vector<uint8_t> door;
  std::vector<uint8_t> reply;
};

// DATA read in pieces whose lengths come from LENGTHS (0 ends the pieces: the rest in one).
Heard Read(const uint8_t* data, size_t size, const uint8_t* lengths, size_t count) {
  TelnetFilter filter;
  std::vector<uint8_t> offers;
  filter.Start(offers);
  Heard heard;
  size_t at = 0;
  for (size_t i = 0; i < count && at < size; ++i) {
    size_t piece = lengths[i] % 16;
    if (piece == 0) break;
    if (piece > size - at) piece = size - at;
    filter.FromWire(data + at, piece, heard.door, heard.reply);
    at += piece;
  }
  filter.FromWire(data + at, size - at, heard.door, heard.reply);
  return heard;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first quarter of the input says where the reads split; the rest is what the caller sent.
  size_t split = size / 4;
  const uint8_t* wire = data + split;
  size_t wireSize = size - split;

  Heard whole = Read(wire, wireSize, nullptr, 0);
  Heard pieces = Read(wire, wireSize, data, split);
  Check(whole.door == pieces.door);
  Check(whole.reply == pieces.reply);
  Check(whole.door.size() <= wireSize);
  // Every answer is three bytes for a request of three.
  Check(whole.reply.size() <= wireSize && whole.reply.size() % 3 == 0);

  // The door's own bytes, doubled on the way out, come back as they were, with no answer.
  std::vector<uint8_t> out;
  for (size_t i = 0; i < wireSize; ++i) TelnetFilter::ToWire(wire[i], out);
  TelnetFilter back;
  Heard echoed;
  back.FromWire(out.data(), out.size(), echoed.door, echoed.reply);
  Check(echoed.door == std::vector<uint8_t>(wire, wire + wireSize));
  Check(echoed.reply.empty());

  // A door that heard the caller's bytes and a second telnet layer, answering each other:
  // the answers die out, whatever the stray bytes did to their phase.
  TelnetFilter a, b;
  std::vector<uint8_t> toB, toA, ignored;
  a.Start(toB);
  b.Start(toA);
  a.FromWire(wire, wireSize, ignored, toB);
  int rounds = 0;
  while (!toA.empty() || !toB.empty()) {
    Check(++rounds <= TelnetFilter::MaxAnswers + 4);
    std::vector<uint8_t> nextToA, nextToB;
    b.FromWire(toB.data(), toB.size(), ignored, nextToA);
    a.FromWire(toA.data(), toA.size(), ignored, nextToB);
    toA.swap(nextToA);
    toB.swap(nextToB);
  }
  return 0;
}
