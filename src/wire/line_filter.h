// What lies between the door's bytes and the bytes on the caller's wire: the telnet layer, the
// folding of a terminal's newline into one Enter, and the caller's character set. Pure: bytes in,
// bytes out, no system calls, so the tests and the fuzz targets drive it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cordavel::platform {

// What the caller's terminal has told of itself over telnet.
struct CallerTerminal {
  bool Answered = true;  // every question asked at the start has had its answer or its refusal
  int Rows = 0;          // the rows of its window (NAWS), 0 when not told
  std::string Type;      // its terminal type (TERMINAL-TYPE), empty when not told
};

// A translation between the door's bytes and the bytes on the wire. The line runs every received
// chunk and every transmitted byte through it.
class LineFilter {
 public:
  virtual ~LineFilter() = default;
  // Turn bytes received from the wire into bytes for the door; REPLY takes bytes to be sent
  // back on the wire (an answer to a negotiation), sent at the next flush point.
  virtual void FromWire(const uint8_t* data, size_t size, std::vector<uint8_t>& toDoor,
                        std::vector<uint8_t>& reply) = 0;
  // Turn one byte of the door's output into the bytes sent on the wire.
  virtual void ToWire(uint8_t byte, std::vector<uint8_t>& wire) = 0;
  // The bytes the line sends first, once it is open (a telnet layer's offers).
  virtual void Opened(std::vector<uint8_t>& /*wire*/) {}
  // Whether every byte of the door's output goes on the wire as it is, so the line may skip
  // ToWire.
  virtual bool PassesOutput() const { return false; }
  // What the caller's terminal has told of itself.
  virtual CallerTerminal Terminal() const { return {}; }
};

// How the caller's line is to be spoken, from the command line.
struct CallerLineSettings {
  bool Telnet = false;     // a raw telnet connection: commands stripped, 0xFF doubled
  bool Utf8 = false;       // the caller's terminal speaks UTF-8, not CP437
  bool AnsiClear = false;  // clears go out as ESC[H ESC[2J, for a terminal of the xterm family
  // No charset was given: on a telnet line the client's terminal type decides it (UTF-8 and the
  // ANSI clear for the xterm family, unless ClearGiven; CP437 for ANSI-BBS terminals).
  bool FindCharset = false;
  bool ClearGiven = false;  // AnsiClear was chosen on the command line
};

// The kinds of terminal a telnet client may name.
enum class TerminalFamily : uint8_t {
  Unknown,  // keeps the charset the door has without an answer
  Xterm,    // xterm, screen, tmux, linux, vt100 and the like: UTF-8, no clear on a form feed
  AnsiBbs,  // ansi, ansi-bbs, syncterm, pcansi, cterm: CP437
};

// The family of the terminal type NAME (as a client sends it: any case).
[[nodiscard]] TerminalFamily FamilyOfTerminal(std::string_view name);

// The filter of a caller's line with SETTINGS: a terminal's newline arrives as one CR whatever
// the settings; without telnet, UTF-8 and the ANSI clear every other byte passes untouched.
[[nodiscard]] std::unique_ptr<LineFilter> MakeCallerFilter(const CallerLineSettings& settings);

}  // namespace cordavel::platform
