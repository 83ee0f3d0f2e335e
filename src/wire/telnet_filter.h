// The telnet layer of a raw telnet connection (RFC 854): commands and subnegotiations are taken
// out of what the caller sends, option requests are answered, and a data byte 0xFF is sent
// doubled. The door above never sees telnet.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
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
constexpr uint8_t TerminalType = 24;    // RFC 1091
constexpr uint8_t WindowSize = 31;      // NAWS, RFC 1073
constexpr uint8_t Linemode = 34;        // RFC 1184

constexpr uint8_t TerminalTypeIs = 0;    // the client's answer: IS and the name
constexpr uint8_t TerminalTypeSend = 1;  // the door's question
}  // namespace telnet

class TelnetFilter {
 public:
  // How many answers the door gives about one option of one side: two parties whose messages
  // crossed (after a peer's stray bytes, say) would otherwise toggle it forever.
  static constexpr int MaxAnswers = 16;

  // ASK_TERMINAL_TYPE: the door asks the client's terminal type once the connection is open.
  explicit TelnetFilter(bool askTerminalType = false) : askTerminalType_(askTerminalType) {}

  // The offers the door makes once the connection is open: it echoes (the caller's terminal
  // must not), both sides suppress go-ahead (character at a time), and no linemode; the client
  // is asked for its window size and, when asked for, its terminal type.
  void Start(std::vector<uint8_t>& wire);
  // Append the data bytes of DATA to TODOOR; answers to option requests go to REPLY.
  void FromWire(const uint8_t* data, size_t size, std::vector<uint8_t>& toDoor,
                std::vector<uint8_t>& reply);
  // Append BYTE as it goes on the wire: 0xFF doubled, everything else as it is.
  static void ToWire(uint8_t byte, std::vector<uint8_t>& wire) {
    wire.push_back(byte);
    if (byte == telnet::Iac) wire.push_back(byte);
  }

  // The client's first answer to the terminal type question, as it was sent (empty: none yet,
  // or none will come).
  const std::string& TerminalTypeName() const { return terminalType_; }
  // The rows the client last reported of its window (0: none reported).
  int WindowRows() const { return rows_; }
  // Whether every question the door asked at the start has had its answer or its refusal.
  bool Answered() const;

 private:
  // Where the reader is in the command syntax.
  enum class Reading : uint8_t { Data, Command, Option, Sub, SubCommand };
  // The longest subnegotiation the door keeps the parameters of (a terminal type name is at
  // most 40 characters, RFC 1010); the rest of a longer one is skipped.
  static constexpr size_t SubLimit = 64;
  // One side's view of one option, as in RFC 1143: the state only changes on an answer, so
  // two sides that keep to it never loop.
  enum class Option : uint8_t { No, Yes, WantNo, WantYes };

  void Negotiate(uint8_t command, uint8_t option, std::vector<uint8_t>& reply);
  void Subnegotiated();

  Reading reading_ = Reading::Data;
  uint8_t command_ = 0;
  std::array<Option, 256> ours_{};           // options of the door's side (WILL/WONT from it)
  std::array<Option, 256> theirs_{};         // options of the caller's side (DO/DONT from the door)
  std::bitset<256> oursRefused_;             // options the door has once refused to use
  std::bitset<256> theirsRefused_;           // options the door has once refused the caller
  std::array<uint8_t, 256> oursAnswered_{};  // answers the door has given about each option
  std::array<uint8_t, 256> theirsAnswered_{};
  bool askTerminalType_;
  bool terminalTypeAnswered_ = false;  // the name came, or the client will not send one
  bool windowSizeAnswered_ = false;    // a size came, or the client will not send one
  std::string terminalType_;
  int rows_ = 0;
  std::vector<uint8_t> sub_;  // the parameters of the subnegotiation being read
};

}  // namespace cordavel::platform
