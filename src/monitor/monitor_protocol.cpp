/*
 * Turns screens, typed keys and the start and end of a call into length-prefixed messages, and
 * such bytes back into messages and screens. The encoders all go through EncodeMessage; on the
 * receiving side Reader cuts the byte stream into messages, whose payloads IsCurrentHello and
 * ApplyFrame then check. Both directions must agree on cell order and byte order, so a change to
 * an encoder needs the same change in its reader.
 */
#include "monitor/monitor_protocol.h"

#include <algorithm>

namespace cordavel::platform::monitor {

namespace {

// The two bytes of N, most significant first.
void AppendU16(std::string& out, size_t n) {
  out.push_back(static_cast<char>((n >> 8) & 0xFF));
  out.push_back(static_cast<char>(n & 0xFF));
}

uint8_t ByteAt(std::string_view text, size_t at) {
  return static_cast<uint8_t>(text[at]);
}

}  // namespace

std::string EncodeMessage(uint8_t type, std::string_view payload) {
  std::string out;
  // The length field has 16 bits, so a longer payload is cut to 65535 bytes to keep header and
  // payload in step; EncodeKeys splits its input beforehand and loses nothing.
  size_t length = std::min(payload.size(), MaxPayload);
  out.reserve(HeaderSize + length);
  out.push_back(static_cast<char>(type));
  AppendU16(out, length);
  out.append(payload.substr(0, length));
  return out;
}

std::string EncodeHello() {
  std::string payload(HelloName);
  payload.push_back(static_cast<char>(Version));
  return EncodeMessage(HelloType, payload);
}

std::string EncodeFrame(const VideoScreen& screen, int bells) {
  std::string payload;
  payload.reserve(FramePayloadSize);
  for (const Cell& cell : screen.Cells) {
    payload.push_back(static_cast<char>(cell.Char));
    payload.push_back(static_cast<char>(cell.Attr));
  }
  payload.push_back(static_cast<char>(std::clamp(screen.CursorColumn, 1, VideoScreen::Columns)));
  payload.push_back(static_cast<char>(std::clamp(screen.CursorLine, 1, VideoScreen::Lines)));
  AppendU16(payload, static_cast<size_t>(std::clamp(bells, 0, VideoScreen::BellLimit)));
  return EncodeMessage(FrameType, payload);
}

std::string EncodeEnd() {
  return EncodeMessage(EndType, "");
}

std::string EncodeKeys(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    size_t piece = std::min(bytes.size(), MaxPayload);
    out += EncodeMessage(KeysType, bytes.substr(0, piece));
    bytes.remove_prefix(piece);
  }
  return out;
}

bool IsCurrentHello(std::string_view payload) {
  return payload.size() == HelloName.size() + 1 && payload.starts_with(HelloName) &&
         ByteAt(payload, HelloName.size()) == Version;
}

bool CanBeginHello(std::string_view bytes) {
  // The header is 'H', 0, 17: sixteen name bytes and the version byte. The version's value plays
  // no part here; IsCurrentHello checks it later. With no bytes yet, two empty strings are
  // compared and the answer is true.
  std::string header = EncodeHello().substr(0, HeaderSize);
  size_t known = std::min(bytes.size(), header.size());
  return bytes.substr(0, known) == std::string_view(header).substr(0, known);
}

bool ApplyFrame(std::string_view payload, VideoScreen& screen) {
  if (payload.size() != FramePayloadSize) return false;
  size_t at = 0;
  for (Cell& cell : screen.Cells) {
    cell.Char = ByteAt(payload, at);
    cell.Attr = ByteAt(payload, at + 1);
    at += 2;
  }
  screen.SetCursor(ByteAt(payload, at), ByteAt(payload, at + 1));
  // 1000 bells arrive as the bytes 3 and 232: 3 * 256 + 232.
  int bells = ByteAt(payload, at + 2) << 8 | ByteAt(payload, at + 3);
  screen.PendingBells = std::min(screen.PendingBells + bells, VideoScreen::BellLimit);
  return true;
}

void Reader::Feed(std::string_view bytes) {
  // What was taken is let go before more comes, so the buffer never holds more than the
  // message being read and the bytes that came with it.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

bool Reader::Next(Message& message) {
  size_t left = buffer_.size() - start_;
  if (left < HeaderSize) return false;
  size_t length =
      static_cast<size_t>(ByteAt(buffer_, start_ + 1)) << 8 | ByteAt(buffer_, start_ + 2);
  // A partial message leaves start_ where it is, so a later call reads the same header again once
  // more bytes have been fed.
  if (left < HeaderSize + length) return false;
  message.Type = ByteAt(buffer_, start_);
  message.Payload.assign(buffer_, start_ + HeaderSize, length);
  start_ += HeaderSize + length;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return true;
}

}  // namespace cordavel::platform::monitor
