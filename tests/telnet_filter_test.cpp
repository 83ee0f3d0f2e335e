/*
 * Checks how TelnetFilter separates telnet negotiation from the bytes meant for the door, and
 * which answers it sends back. Most cases go through Received, which feeds chunks to a started
 * filter and gathers what the door and the wire get, so a command may be cut at a chunk boundary.
 * Tables of cases then compare the door bytes, the replies and the terminal details taken.
 * RoundsToSettle instead joins two filters to each other, to show that their answers die out.
 */
#include "wire/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cordavel::platform {
namespace {

using namespace std::string_literals;

constexpr char Iac = '\xff';
// Each command is three bytes: IAC (0xFF), the verb (0xFB WILL, 0xFC WONT, 0xFD DO, 0xFE DONT) and
// the option number.
const std::string WillEcho = "\xff\xfb\x01";
const std::string WontEcho = "\xff\xfc\x01";
const std::string DoEcho = "\xff\xfd\x01";
const std::string DontEcho = "\xff\xfe\x01";
const std::string WillSga = "\xff\xfb\x03";
const std::string DoSga = "\xff\xfd\x03";
const std::string DontLinemode = "\xff\xfe\x22";
const std::string DoNaws = "\xff\xfd\x1f";
const std::string DoTtype = "\xff\xfd\x18";
// The order counts, because the test of Start compares the whole byte string. DoTtype is left out,
// as only a filter constructed with true sends it, after these.
const std::string Offers = WillEcho + WillSga + DoSga + DontLinemode + DoNaws;

struct Result {
  std::string door;
  std::string reply;
};

// What the door and the wire get from CHUNKS received one after another (after the offers).
Result Received(TelnetFilter& filter, const std::vector<std::string>& chunks) {
  // Both vectors collect over all the chunks, so a case sees the total output but not which chunk
  // caused it.
  std::vector<uint8_t> door, reply;
  for (const std::string& chunk : chunks)
    filter.FromWire(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), door, reply);
  // Building from iterators keeps NUL bytes, which some cases expect in the door bytes or the
  // reply.
  return {std::string(door.begin(), door.end()), std::string(reply.begin(), reply.end())};
}

// Uses a filter that does not ask for the terminal type, and drops its offers so that the reply
// holds only answers to the chunks.
Result Received(const std::vector<std::string>& chunks) {
  TelnetFilter filter;
  std::vector<uint8_t> offers;
  filter.Start(offers);
  return Received(filter, chunks);
}

TEST(TelnetFilter, OffersEchoAndSuppressGoAheadAndRefusesLinemodeAtStart) {
  TelnetFilter filter;
  std::vector<uint8_t> wire;
  filter.Start(wire);
  EXPECT_EQ(std::string(wire.begin(), wire.end()), Offers);
  TelnetFilter asking(true);
  wire.clear();
  asking.Start(wire);
  EXPECT_EQ(std::string(wire.begin(), wire.end()), Offers + DoTtype);
}

// A client answering the door's questions (RFC 1091 terminal type, RFC 1073 window size).
TEST(TelnetFilter, TakesTheClientsTerminalTypeAndWindowSize) {
  // IAC SB, option 0x18, 1 for SEND, IAC SE: the request for the client's terminal name.
  const std::string send = "\xff\xfa\x18\x01\xff\xf0";
  struct Case {
    const char* name;
    // Chunks holding a NUL need the s suffix, since a plain literal would end there. A window
    // report is width then height, two bytes each, high byte first: 00 50 00 18 gives 80 columns
    // and 24 rows.
    std::vector<std::string> chunks;
    std::string reply;  // the door's answers
    // A refusal counts as an answer too, so WONT for both options gives true with no name and 0
    // rows.
    bool answered;      // every question has its answer
    std::string type;   // the terminal type taken
    int rows;           // the window's rows taken
  } cases[] = {
      {"nothing yet", {}, "", false, "", 0},
      {"WILL TTYPE is asked SEND", {"\xff\xfb\x18"}, send, false, "", 0},
      {"the whole exchange, split everywhere",
       {"\xff\xfb\x18\xff\xfb", "\x1f\xff\xfa\x1f\x00\x50\x00"s, "\x18\xff\xf0",
        "\xff\xfa\x18\x00XTERM-256"s, "COLOR\xff", "\xf0"},
       send,
       true,
       "XTERM-256COLOR",
       24},
      {"only the first name counts",
       {"\xff\xfb\x18\xff\xfc\x1f\xff\xfa\x18\x00"
        "ansi-bbs\xff\xf0\xff\xfa\x18\x00xterm\xff\xf0"s},
       send,
       true,
       "ansi-bbs",
       0},
      {"a window of 255 rows has its IAC doubled",
       {"\xff\xfc\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\xff\xff\xff\xf0"s},
       "",
       true,
       "",
       255},
      {"both refused", {"\xff\xfc\x18\xff\xfc\x1f"}, "", true, "", 0},
      {"a name longer than 40 characters is cut",
       {"\xff\xfb\x18\xff\xfc\x1f\xff\xfa\x18\x00"s + std::string(70, 'a') + "\xff\xf0"s},
       send,
       true,
       std::string(40, 'a'),
       0},
  };
  for (const Case& c : cases) {
    // A new filter for each case, since options already agreed and a name already taken would
    // change the next result.
    TelnetFilter filter(true);
    std::vector<uint8_t> offers;
    filter.Start(offers);
    Result r = Received(filter, c.chunks);
    EXPECT_EQ(r.door, "") << c.name;
    EXPECT_EQ(r.reply, c.reply) << c.name;
    EXPECT_EQ(filter.Answered(), c.answered) << c.name;
    EXPECT_EQ(filter.TerminalTypeName(), c.type) << c.name;
    EXPECT_EQ(filter.WindowRows(), c.rows) << c.name;
  }
}

TEST(TelnetFilter, CommandsNeverReachTheDoor) {
  struct Case {
    const char* name;
    // Literals are broken before letters such as b because a hex escape takes in every hex digit
    // that follows: "\xffb" would be one escape, not 0xFF and b.
    std::vector<std::string> chunks;
    std::string door;
    std::string reply;
  } cases[] = {
      {"plain bytes", {"abc\r"}, "abc\r", ""},
      {"IAC IAC is one 0xFF",
       {"a\xff\xff"
        "b"},
       "a\xff"
       "b",
       ""},
      {"IAC IAC split",
       {"a\xff",
        "\xff"
        "b"},
       "a\xff"
       "b",
       ""},
      {"the answers a character-mode client gives",
       {"\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03x"},
       "x",
       ""},
      {"NOP, AYT, GA, BRK, IP, DM",
       {"a\xff\xf1\xff\xf6\xff\xf9\xff\xf3\xff\xf4\xff\xf2"
        "b"},
       "ab",
       ""},
      {"a stray SE",
       {"a\xff\xf0"
        "b"},
       "ab",
       ""},
      {"IAC then a byte that is no command",
       {"a\xff"
        "b"
        "c"},
       "ac",
       ""},
      {"a command split after IAC",
       {"a\xff", "\xfd",
        "\x18"
        "b"},
       "ab",
       "\xff\xfc\x18"},
      {"terminal type refused", {"\xff\xfd\x18"}, "", "\xff\xfc\x18"},
      {"the window size agreed to, as the door asked", {"\xff\xfb\x1f"}, "", ""},
      {"a terminal type offered unasked is refused", {"\xff\xfb\x18"}, "", "\xff\xfe\x18"},
      {"a client that wants to echo itself", {"\xff\xfb\x01"}, "", DontEcho},
      {"linemode offered", {"\xff\xfb\x22"}, "", "\xff\xfe\x22"},
      {"binary refused both ways", {"\xff\xfd\x00\xff\xfb\x00"s}, "", "\xff\xfc\x00\xff\xfe\x00"s},
      {"a subnegotiation",
       {"a\xff\xfa\x18\x00xterm\xff\xf0"
        "b"s},
       "ab",
       ""},
      {"a subnegotiation split everywhere",
       {"a\xff", "\xfa", "\x1f\x00"s, "\x50\xff",
        "\xf0"
        "b"},
       "ab",
       ""},
      {"IAC IAC inside a subnegotiation",
       {"\xff\xfa\x18\xff\xff\xff\xf0"
        "b"},
       "b",
       ""},
      {"IAC SB with IAC other inside",
       {"\xff\xfa\x18\xff\x01zz\xff\xf0"
        "b"},
       "b",
       ""},
      {"CR NUL and CR LF are left to the fold", {"\r\0\r\n"s}, "\r\0\r\n"s, ""},
  };
  for (const Case& c : cases) {
    Result r = Received(c.chunks);
    EXPECT_EQ(r.door, c.door) << c.name;
    EXPECT_EQ(r.reply, c.reply) << c.name;
  }
}

// Silence depends on the state already reached. In the echo case the first DO confirms the offer
// and gets nothing, DONT then turns echo off and gets WONT, and the second DO turns it on and gets
// WILL.
TEST(TelnetFilter, AnswersOnlyAChangeOfMode) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string reply;
  } cases[] = {
      {"DO ECHO after the offer is its answer", {DoEcho, DoEcho}, ""},
      {"DONT ECHO answering the offer is its refusal", {DontEcho}, ""},
      {"DONT ECHO switches echo off once", {DoEcho, DontEcho, DontEcho}, WontEcho},
      {"echo off, then on again", {DoEcho, DontEcho, DoEcho}, WontEcho + WillEcho},
      {"refused once, then silence",
       {"\xff\xfd\x18", "\xff\xfd\x18", "\xff\xfd\x18"},
       "\xff\xfc\x18"},
      {"WONT and DONT for what is off get nothing", {"\xff\xfc\x18\xff\xfe\x18"}, ""},
      {"the linemode refusal crossing a WILL LINEMODE",
       {"\xff\xfb\x22", "\xff\xfc\x22"},
       "\xff\xfe\x22"},
      {"WONT SGA refused by the client", {"\xff\xfc\x03"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Received(c.chunks).reply, c.reply) << c.name;
}

// Two telnet layers answering each other: how many rounds until both are quiet.
int RoundsToSettle(const std::string& strayBytesForA) {
  TelnetFilter a, b;
  std::vector<uint8_t> toB, toA, door;
  a.Start(toB);
  b.Start(toA);
  // The stray bytes are read before b's offers, and their answers join a's offers in toB. If they
  // end in IAC, it pairs with the IAC opening b's WILL ECHO, so a takes one 0xFF as data and never
  // sees that offer.
  a.FromWire(reinterpret_cast<const uint8_t*>(strayBytesForA.data()), strayBytesForA.size(), door,
             toB);
  int rounds = 0;
  // The cap ends an exchange that never settles, so the test fails on the count instead of
  // hanging.
  while ((!toA.empty() || !toB.empty()) && rounds < 1000) {
    // Separate vectors keep a round simultaneous: each side answers only what the other sent in
    // the round before.
    std::vector<uint8_t> nextToA, nextToB;
    b.FromWire(toB.data(), toB.size(), door, nextToA);
    a.FromWire(toA.data(), toA.size(), door, nextToB);
    toA = nextToA;
    toB = nextToB;
    ++rounds;
  }
  return rounds;
}

TEST(TelnetFilter, TwoTelnetLayersNegotiatingWithEachOtherSettle) {
  // Here each side meets the other's WILL ECHO with DONT ECHO, which is taken silently as a
  // refusal of the offer.
  EXPECT_LE(RoundsToSettle(""), 3);
  // A request and its reversal from a stray peer, then an IAC that swallows the other side's
  // first byte: the two sides' answers cross, and each takes the other's for a new request.
  EXPECT_LE(RoundsToSettle("\xff\xfd\x03\xff\xfe\x03\xff"), TelnetFilter::MaxAnswers + 4);
}

TEST(TelnetFilter, DoublesIacOnOutput) {
  std::vector<uint8_t> wire;
  // The braces give every element the type uint8_t, without which the list's type could not be
  // deduced. 0xFE goes out single, as only 0xFF needs doubling.
  for (uint8_t b : {uint8_t{'a'}, uint8_t{0xFF}, uint8_t{0xFE}}) TelnetFilter::ToWire(b, wire);
  EXPECT_EQ(std::string(wire.begin(), wire.end()), "a\xff\xff\xfe");
}

}  // namespace
}  // namespace cordavel::platform
