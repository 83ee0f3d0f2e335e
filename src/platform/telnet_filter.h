// The telnet layer of a raw telnet connection (RFC 854): commands and subnegotiations are taken
// out of what the caller sends, option requests are answered, and a data byte 0xFF is sent
// doubled. The door above never sees telnet.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cordavel::platform {

namespace telnet {
constexpr uint8_t Se = 240;    // end of subnegotiation (RFC 855)
constexpr uint8_t Sb = 250;    // start of subnegotiation (RFC 855)
constexpr uint8_t Will = 251;  // the sender will use an option
constexpr uint8_t Wont = 252;  // the sender will not use it
constexpr uint8_t Do = 253;    // the sender asks the other side to use it
constexpr uint8_t Dont = 254;  // the sender asks the other side not to use it
constexpr uint8_t Iac = 255;   // "interpret as command"

constexpr uint8_t Echo = 1;             // RFC 857
constexpr uint8_t SuppressGoAhead = 3;  // RFC 858
constexpr uint8_t Linemode = 34;        // RFC 1184
}  // namespace telnet

class TelnetFilter {
 public:
  // How many answers the door gives about one option of one side: two parties whose messages
  // crossed (after a peer's stray bytes, say) would otherwise toggle it forever.
  static constexpr int MaxAnswers = 16;

  // The offers the door makes once the connection is open: it echoes (the caller's terminal
  // must not), both sides suppress go-ahead (character at a time), and no linemode.
  void Start(std::vector<uint8_t>& wire);
  // Append the data bytes of DATA to TODOOR; answers to option requests go to REPLY.
  void FromWire(const uint8_t* data, size_t size, std::vector<uint8_t>& toDoor,
                std::vector<uint8_t>& reply);
  // Append BYTE as it goes on the wire: 0xFF doubled, everything else as it is.
  static void ToWire(uint8_t byte, std::vector<uint8_t>& wire) {
    wire.push_back(byte);
    if (byte == telnet::Iac) wire.push_back(byte);
  }

 private:
  // Where the reader is in the command syntax.
  enum class Reading : uint8_t { Data, Command, Option, Sub, SubCommand };
  // One side's view of one option, as in RFC 1143: the state only changes on an answer, so
  // two sides that keep to it never loop.
  enum class Option : uint8_t { No, Yes, WantNo, WantYes };

  void Negotiate(uint8_t command, uint8_t option, std::vector<uint8_t>& reply);

  Reading reading_ = Reading::Data;
  uint8_t command_ = 0;
  std::array<Option, 256> ours_{};           // options of the door's side (WILL/WONT from it)
  std::array<Option, 256> theirs_{};         // options of the caller's side (DO/DONT from the door)
  std::bitset<256> oursRefused_;             // options the door has once refused to use
  std::bitset<256> theirsRefused_;           // options the door has once refused the caller
  std::array<uint8_t, 256> oursAnswered_{};  // answers the door has given about each option
  std::array<uint8_t, 256> theirsAnswered_{};
};

}  // namespace cordavel::platform
