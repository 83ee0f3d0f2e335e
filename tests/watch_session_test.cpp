// The watcher without its system calls: the door's hello first, frames painted through the
// renderer, the end of the call, and the terminal's keys up to the detach key.
#include "monitor/watch_session.h"

#include <gtest/gtest.h>

#include <string>

#include "monitor/monitor_protocol.h"

namespace cordavel {
namespace {

namespace monitor = platform::monitor;
using platform::WatchSession;
using State = WatchSession::State;

// A screen with TEXT at the start of line 1.
platform::VideoScreen ScreenWith(const std::string& text) {
  platform::VideoScreen screen;
  for (size_t i = 0; i < text.size(); ++i) {
    // Columns count from 1, hence the added one. Only the character is set; the cell keeps the
    // attribute of a new screen.
    screen.At(static_cast<int>(i) + 1, 1).Char = static_cast<uint8_t>(text[i]);
  }
  return screen;
}

TEST(WatchSessionTest, TheHelloThenFramesPaintTheTerminalAsTheRendererDoes) {
  WatchSession session(platform::SysopCharset::Utf8);
  EXPECT_EQ(session.FromDoor(monitor::EncodeHello()), "");
  EXPECT_EQ(session.CurrentState(), State::Watching);
  EXPECT_FALSE(session.Painted());

  platform::VideoScreen first = ScreenWith("first");
  // This second renderer is the yardstick: it is given the screens the session should draw, in the
  // same order, so both work out changes from the same earlier picture.
  platform::Renderer renderer(platform::SysopCharset::Utf8);
  std::string painted = session.FromDoor(monitor::EncodeFrame(first, 0));
  EXPECT_EQ(painted, renderer.Render(first));
  EXPECT_TRUE(painted.starts_with("\x1b[0m\x1b[H\x1b[2J")) << "the first frame paints in full";

  // Two frames in one piece are drawn as the latest one, only its changes.
  platform::VideoScreen second = ScreenWith("second");
  platform::VideoScreen third = ScreenWith("thirds");
  std::string both = monitor::EncodeFrame(second, 0) + monitor::EncodeFrame(third, 1);
  // The bell count travels as EncodeFrame's second argument, so the yardstick's screen needs the
  // same count set by hand.
  third.PendingBells = 1;
  // The yardstick never sees the second screen, so the outputs match only if the session goes
  // straight from "first" to "thirds".
  EXPECT_EQ(session.FromDoor(both), renderer.Render(third));
  // The same picture with no bell leaves nothing to send.
  EXPECT_EQ(session.FromDoor(monitor::EncodeFrame(ScreenWith("thirds"), 0)), "");
}

TEST(WatchSessionTest, TheCallsEndStopsTheWatchAndTheLastScreenIsHandedBack) {
  WatchSession session(platform::SysopCharset::Utf8);
  // All four messages arrive in one piece, so the session must stop at the end message even with a
  // whole frame still waiting behind it.
  std::string painted =
      session.FromDoor(monitor::EncodeHello() + monitor::EncodeFrame(ScreenWith("bye"), 0) +
                       monitor::EncodeEnd() + monitor::EncodeFrame(ScreenWith("after"), 0));
  EXPECT_EQ(session.CurrentState(), State::Ended);
  EXPECT_NE(painted.find("bye"), std::string::npos);
  EXPECT_EQ(painted.find("after"), std::string::npos) << "nothing after the end is shown";
  EXPECT_EQ(session.FromDoor(monitor::EncodeFrame(ScreenWith("later"), 0)), "");
  // Leaving still has bytes to send after the call has ended, although frames no longer produce
  // output.
  EXPECT_FALSE(session.Leave().empty());
}

TEST(WatchSessionTest, WhatIsNoMonitorOfThisVersionBreaksTheWatch) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string badHello = monitor::EncodeMessage(monitor::HelloType, "CORDAVEL-MONITOR\x09");
  // Both messages are properly wrapped and of a known type, so only their contents can break the
  // watch: here a payload of 10 bytes where a whole screen is due.
  std::string shortFrame = monitor::EncodeMessage(monitor::FrameType, std::string(10, 'x'));
  const Case cases[] = {
      {"another version's hello", badHello},
      {"a frame before the hello", monitor::EncodeFrame(ScreenWith("x"), 0)},
      {"another program's greeting", "SSH-2.0-OpenSSH\r\n"},
      {"a frame of the wrong size", monitor::EncodeHello() + shortFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new session, so a watch broken by one cannot make the next one pass.
    WatchSession session(platform::SysopCharset::Utf8);
    EXPECT_EQ(session.FromDoor(c.bytes), "");
    EXPECT_EQ(session.CurrentState(), State::Broken);
  }
}

TEST(WatchSessionTest, UnknownMessagesOfALaterDoorArePassedOver) {
  WatchSession session(platform::SysopCharset::Utf8);
  // The unknown message must be skipped whole, its payload included, or the frame behind it would
  // not be found.
  std::string painted = session.FromDoor(monitor::EncodeHello() + monitor::EncodeMessage('S', "?") +
                                         monitor::EncodeFrame(ScreenWith("ok"), 0));
  EXPECT_EQ(session.CurrentState(), State::Watching);
  EXPECT_NE(painted.find("ok"), std::string::npos);
}

TEST(WatchSessionTest, KeysGoToTheDoorUpToTheDetachKey) {
  WatchSession session(platform::SysopCharset::Utf8);
  // ESC is an ordinary key here and goes to the door. The literal is split because "\x1bc" would
  // be one hex escape.
  EXPECT_EQ(session.FromTerminal("\x1b"
                                 "c"),
            monitor::EncodeKeys("\x1b"
                                "c"));
  EXPECT_FALSE(session.Detached());
  // 1Dh is the detach key: "hi" before it is sent, while the key itself and "lost" after it are
  // not.
  EXPECT_EQ(session.FromTerminal("hi\x1dlost"), monitor::EncodeKeys("hi"));
  EXPECT_TRUE(session.Detached());
  // Detaching is final for the session; later keys yield no message at all.
  EXPECT_EQ(session.FromTerminal("more"), "");
}

TEST(WatchSessionTest, ASmallTerminalGetsTheRenderersSmallLayoutAndARepaintOnResize) {
  WatchSession session(platform::SysopCharset::Ascii);
  // The size is set before the first frame, so that the first paint already uses the small layout.
  session.SetWindow(40, 10);
  // A prompt typed on line 20, below what ten rows show from the top.
  platform::VideoScreen screen = ScreenWith("small");
  screen.ConsoleWrite("\x1b[20;1HQuantity desired: 2\x1b[24;1HJohn Smith");
  screen.SetCursor(20, 20);
  std::string painted = session.FromDoor(monitor::EncodeHello() + monitor::EncodeFrame(screen, 0));
  platform::Renderer renderer(platform::SysopCharset::Ascii);
  renderer.SetWindow(40, 10);
  EXPECT_EQ(painted, renderer.Render(screen));
  EXPECT_NE(painted.find("Quantity desired: 2"), std::string::npos);
  EXPECT_NE(painted.find("John Smith"), std::string::npos);
  // Nothing has changed since the paint, so there is nothing to send; only the new window size
  // below calls for a full repaint, made without another frame from the door.
  EXPECT_EQ(session.Refresh(), "");
  session.SetWindow(80, 25);
  EXPECT_TRUE(session.Refresh().starts_with("\x1b[0m\x1b[H\x1b[2J"));
}

}  // namespace
}  // namespace cordavel
