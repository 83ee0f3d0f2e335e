// The monitor's protocol: messages split however the socket delivers them, frames that carry the
// whole screen, and the readers' answer to what they do not know.
#include "monitor/monitor_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cordavel {
namespace {

namespace monitor = platform::monitor;

// Every message READER has whole.
std::vector<monitor::Message> Drain(monitor::Reader& reader) {
  // Next hands over one message per call and answers false when the bytes held do not make a whole
  // one, so the loop leaves an unfinished message in the reader.
  std::vector<monitor::Message> messages;
  monitor::Message message;
  while (reader.Next(message)) messages.push_back(message);
  return messages;
}

TEST(MonitorProtocolTest, MessagesComeWholeHoweverTheBytesAreSplit) {
  // The 300-byte payload needs both length bytes (300 is 0x012C), and pieces of one or two bytes
  // also split the three-byte headers.
  std::string stream = monitor::EncodeHello() + monitor::EncodeKeys("abc") +
                       monitor::EncodeMessage('Z', std::string(300, 'z')) + monitor::EncodeEnd();
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, stream.size()}) {
    SCOPED_TRACE(piece);
    monitor::Reader reader;
    std::vector<monitor::Message> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.Feed(std::string_view(stream).substr(at, piece));
      // Draining after each piece makes the reader stop in the middle of headers and payloads and
      // resume there with the next Feed.
      for (auto& message : Drain(reader)) got.push_back(message);
    }
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].Type, monitor::HelloType);
    EXPECT_TRUE(monitor::IsCurrentHello(got[0].Payload));
    EXPECT_EQ(got[1].Type, monitor::KeysType);
    EXPECT_EQ(got[1].Payload, "abc");
    EXPECT_EQ(got[2].Type, 'Z');  // a type this side does not know is still read past whole
    EXPECT_EQ(got[2].Payload.size(), 300u);
    EXPECT_EQ(got[3].Type, monitor::EndType);
    // Nothing may be left over: a stray byte here would be taken for the start of the next
    // message.
    EXPECT_EQ(reader.Buffered(), 0u);
  }
}

TEST(MonitorProtocolTest, TheLengthIsTwoBytesMostSignificantFirst) {
  // 0x0102 is 258, whose two bytes differ, so swapping them would show. Neither is zero, so the
  // plain literal below holds the whole header.
  std::string message = monitor::EncodeMessage('K', std::string(0x0102, 'x'));
  ASSERT_EQ(message.size(), 3u + 0x0102);
  EXPECT_EQ(message.substr(0, 3), std::string("K\x01\x02"));
}

TEST(MonitorProtocolTest, LongKeyTextIsSplitIntoMessagesThatFit) {
  // Ten bytes more than one payload can hold forces at least two messages, whose payloads must
  // join up in order.
  std::string keys(monitor::MaxPayload + 10, 'k');
  monitor::Reader reader;
  reader.Feed(monitor::EncodeKeys(keys));
  std::string joined;
  for (auto& message : Drain(reader)) {
    EXPECT_EQ(message.Type, monitor::KeysType);
    joined += message.Payload;
  }
  EXPECT_EQ(joined, keys);
  // No keys means no message at all, not one with an empty payload.
  EXPECT_EQ(monitor::EncodeKeys(""), "");
}

TEST(MonitorProtocolTest, AFrameCarriesEveryCellTheCursorAndTheBells) {
  platform::VideoScreen screen;
  screen.At(1, 1) = {'A', 0x1E};
  // The character 0xDB lies above 0x7F, where a signed char would turn negative.
  screen.At(80, 25) = {0xDB, 0x70};
  screen.SetCursor(17, 24);
  std::string frame = monitor::EncodeFrame(screen, 3);
  monitor::Reader reader;
  reader.Feed(frame);
  auto messages = Drain(reader);
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_EQ(messages[0].Payload.size(), monitor::FramePayloadSize);

  platform::VideoScreen shown;
  // Two bells already wait here, so the frame's three must bring the count to five rather than
  // replace it.
  shown.PendingBells = 2;
  ASSERT_TRUE(monitor::ApplyFrame(messages[0].Payload, shown));
  EXPECT_EQ(shown.Cells, screen.Cells);
  EXPECT_EQ(shown.CursorColumn, 17);
  EXPECT_EQ(shown.CursorLine, 24);
  EXPECT_EQ(shown.PendingBells, 5);  // added to the ones not yet sounded
}

TEST(MonitorProtocolTest, BellsAndCursorStayInTheScreensBounds) {
  platform::VideoScreen screen;
  std::string payload = monitor::EncodeFrame(screen, 5000).substr(monitor::HeaderSize);
  // The last four bytes are the cursor's column, its line, and the bell count with its high byte
  // first.
  size_t tail = monitor::FramePayloadSize - 4;
  EXPECT_EQ(
      (static_cast<uint8_t>(payload[tail + 2]) << 8) | static_cast<uint8_t>(payload[tail + 3]),
      platform::VideoScreen::BellLimit);
  // A frame whose cursor stands outside the screen puts it on the nearest cell.
  payload[tail] = static_cast<char>(200);
  payload[tail + 1] = 0;
  platform::VideoScreen shown;
  ASSERT_TRUE(monitor::ApplyFrame(payload, shown));
  EXPECT_EQ(shown.CursorColumn, 80);
  EXPECT_EQ(shown.CursorLine, 1);
  EXPECT_EQ(shown.PendingBells, platform::VideoScreen::BellLimit);
}

TEST(MonitorProtocolTest, APayloadOfAnotherSizeIsNoFrameAndChangesNothing) {
  platform::VideoScreen shown;
  shown.At(1, 1).Char = 'q';
  // One byte too few and one too many show that the size must match exactly.
  for (size_t size : {size_t{0}, monitor::FramePayloadSize - 1, monitor::FramePayloadSize + 1}) {
    EXPECT_FALSE(monitor::ApplyFrame(std::string(size, 'x'), shown)) << size;
    EXPECT_EQ(shown.At(1, 1).Char, 'q');
  }
}

TEST(MonitorProtocolTest, OnlyThisVersionsHelloIsTaken) {
  std::string hello = monitor::EncodeHello().substr(monitor::HeaderSize);
  EXPECT_TRUE(monitor::IsCurrentHello(hello));
  std::string later = hello;
  // The version stands in the last byte of the hello's payload, so raising that byte alone makes
  // it a different version's hello.
  later.back() = static_cast<char>(monitor::Version + 1);
  EXPECT_FALSE(monitor::IsCurrentHello(later));
  EXPECT_FALSE(monitor::IsCurrentHello(hello + "x"));
  EXPECT_FALSE(monitor::IsCurrentHello("SSH-2.0-"));
}

}  // namespace
}  // namespace cordavel
