// Feeds the monitor's protocol readers hostile bytes in pieces of every size: the door's reader
// of a watcher's keys and the watcher's reader of the door's frames, checking what each side
// relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "monitor/monitor_protocol.h"
#include "monitor/watch_session.h"

namespace monitor = cordavel::platform::monitor;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte: bit 0 puts a hello of the door's before the input, so that the watcher reads
  // on into its frames; bits 1 to 7 the length of the pieces the rest arrives in (0: all at once).
  bool greeted = data[0] & 1;
  size_t piece = data[0] >> 1;
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (piece == 0) piece = input.size() + 1;

  // The reader: every message it gives, encoded again, is the input it has taken.
  monitor::Reader reader;
  std::string taken;
  cordavel::platform::KeyDecoder decoder;
  size_t keyBytes = 0;
  size_t keys = 0;
  std::string stream = greeted ? monitor::EncodeHello() + input : input;
  cordavel::platform::WatchSession session(cordavel::platform::SysopCharset::Utf8);
  session.SetWindow(data[0] % 7 == 0 ? 40 : 80, data[0] % 5 == 0 ? 10 : 25);
  for (size_t at = 0; at < stream.size(); at += piece) {
    std::string_view chunk = std::string_view(stream).substr(at, piece);
    reader.Feed(chunk);
    monitor::Message message;
    while (reader.Next(message)) {
      Check(message.Payload.size() <= monitor::MaxPayload);
      taken += monitor::EncodeMessage(message.Type, message.Payload);
      if (message.Type == monitor::KeysType) {
        // The door's side: a watcher's key bytes go through the sysop terminal's decoder.
        decoder.Feed(message.Payload, static_cast<int64_t>(at));
        keyBytes += message.Payload.size();
      }
    }
    Check(reader.Buffered() < monitor::HeaderSize + monitor::MaxPayload);
    Check(taken.size() + reader.Buffered() == at + chunk.size());
    while (decoder.KeyWaiting()) {
      uint8_t key = decoder.ReadKey();
      ++keys;
      if (key == 0) {
        Check(decoder.KeyWaiting());
        Check(decoder.ReadKey() != 0);  // a scan code, never the start of another key
        ++keys;
      }
    }
    Check(keys <= 2 * keyBytes);

    // The watcher's side: whatever comes, the renderer is only ever fed whole frames, and a
    // watcher that stopped stays stopped.
    auto before = session.CurrentState();
    std::string paint = session.FromDoor(chunk);
    auto after = session.CurrentState();
    using State = cordavel::platform::WatchSession::State;
    if (before == State::Ended || before == State::Broken) Check(after == before && paint.empty());
    if (after == State::Broken) Check(paint.empty());
  }
  Check(taken == stream.substr(0, taken.size()));
  return 0;
}
