// The caller's line filter (telnet, UTF-8, newline folding, the ANSI clear) from arbitrary bytes.
// The first byte picks the settings, the second the size of the pieces the wire delivers. Pieces
// give what the whole gives; the door never gets more bytes than came in; the replies are whole
// option answers, at most one for each command received; and any printable text the door sends
// comes back as it was through the same settings' wire.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "wire/line_filter.h"

namespace {

using cordavel::fuzzing::Require;
using cordavel::platform::CallerLineSettings;
using cordavel::platform::LineFilter;
using cordavel::platform::MakeCallerFilter;

struct Received {
  std::vector<uint8_t> door;
  std::vector<uint8_t> reply;
};

Received Receive(const CallerLineSettings& settings, std::string_view wire, size_t piece) {
  auto filter = MakeCallerFilter(settings);
  Received got;
  for (size_t at = 0; at < wire.size(); at += piece) {
    std::string_view chunk = wire.substr(at, piece);
    filter->FromWire(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), got.door,
                     got.reply);
  }
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  CallerLineSettings settings;
  settings.Telnet = data[0] & 1;
  settings.Utf8 = data[0] & 2;
  settings.AnsiClear = data[0] & 4;
  size_t piece = 1 + data[1] % 17;
  std::string_view wire(reinterpret_cast<const char*>(data + 2), size - 2);

  Received whole = Receive(settings, wire, wire.size() + 1);
  Received pieces = Receive(settings, wire, piece);
  Require(whole.door == pieces.door && whole.reply == pieces.reply);
  Require(whole.door.size() <= wire.size());

  size_t commands = 0;
  for (char c : wire) commands += static_cast<uint8_t>(c) == 0xFF;
  Require(settings.Telnet || whole.reply.empty());
  Require(whole.reply.size() % 3 == 0 && whole.reply.size() <= 3 * commands);
  for (size_t i = 0; i < whole.reply.size(); i += 3) {
    Require(whole.reply[i] == 0xFF && whole.reply[i + 1] >= 251 && whole.reply[i + 1] <= 254);
  }

  std::string text;
  for (char c : wire) {
    auto b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b != 0x7F) text.push_back(c);
  }
  auto sender = MakeCallerFilter(settings);
  std::vector<uint8_t> sent;
  for (char c : text) sender->ToWire(static_cast<uint8_t>(c), sent);
  Received back = Receive(
      settings, std::string_view(reinterpret_cast<const char*>(sent.data()), sent.size()), piece);
  Require(std::string(back.door.begin(), back.door.end()) == text);
  return 0;
}
