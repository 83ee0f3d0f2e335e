#include "wire/telnet_filter.h"

#include <algorithm>

namespace cordavel::platform {

namespace {

using namespace telnet;

// Whether the door agrees to use OPTION itself: it echoes, and it sends no go-ahead.
bool WeAgreeTo(uint8_t option) {
  return option == Echo || option == SuppressGoAhead;
}

// Whether the door lets the caller's side use OPTION: suppressing go-ahead and telling its
// window size. An echoing client, a linemode client and every other option are refused (the
// terminal type only when the door asks for it).
bool TheyMayUse(uint8_t option) {
  return option == SuppressGoAhead || option == WindowSize;
}

// The longest terminal type name kept (RFC 1010 names have at most 40 characters).
constexpr size_t NameLimit = 40;

void Send(std::vector<uint8_t>& wire, uint8_t command, uint8_t option) {
  wire.push_back(Iac);
  wire.push_back(command);
  wire.push_back(option);
}

}  // namespace

void TelnetFilter::Start(std::vector<uint8_t>& wire) {
  Send(wire, Will, Echo);
  ours_[Echo] = Option::WantYes;
  Send(wire, Will, SuppressGoAhead);
  ours_[SuppressGoAhead] = Option::WantYes;
  Send(wire, Do, SuppressGoAhead);
  theirs_[SuppressGoAhead] = Option::WantYes;
  Send(wire, Dont, Linemode);
  theirs_[Linemode] = Option::WantNo;
  Send(wire, Do, WindowSize);
  theirs_[WindowSize] = Option::WantYes;
  if (askTerminalType_) {
    Send(wire, Do, TerminalType);
    theirs_[TerminalType] = Option::WantYes;
  }
}

bool TelnetFilter::Answered() const {
  return (!askTerminalType_ || terminalTypeAnswered_) && windowSizeAnswered_;
}

// Take in the subnegotiation just ended, whose option and parameters are in sub_: the client's
// terminal type (IS and the name) or its window size (width and height, two bytes each).
void TelnetFilter::Subnegotiated() {
  if (sub_.size() >= 2 && sub_[0] == TerminalType && sub_[1] == TerminalTypeIs &&
      askTerminalType_ && !terminalTypeAnswered_) {
    size_t size = std::min(sub_.size() - 2, NameLimit);
    terminalType_.assign(sub_.begin() + 2, sub_.begin() + 2 + static_cast<std::ptrdiff_t>(size));
    terminalTypeAnswered_ = true;
  } else if (sub_.size() == 5 && sub_[0] == WindowSize) {
    rows_ = sub_[3] << 8 | sub_[4];
    windowSizeAnswered_ = true;
  }
  sub_.clear();
}

void TelnetFilter::FromWire(const uint8_t* data, size_t size, std::vector<uint8_t>& toDoor,
                            std::vector<uint8_t>& reply) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t byte = data[i];
    switch (reading_) {
      case Reading::Data:
        if (byte == Iac) {
          reading_ = Reading::Command;
        } else {
          toDoor.push_back(byte);
        }
        break;
      case Reading::Command:
        if (byte == Iac) {
          toDoor.push_back(byte);
          reading_ = Reading::Data;
        } else if (byte >= Will) {
          command_ = byte;
          reading_ = Reading::Option;
        } else if (byte == Sb) {
          reading_ = Reading::Sub;
          sub_.clear();
        } else {
          // NOP, data mark, break, interrupt, abort output, are you there, erase character,
          // erase line, go ahead, a stray SE or a byte that is no command: nothing for the door.
          reading_ = Reading::Data;
        }
        break;
      case Reading::Option:
        Negotiate(command_, byte, reply);
        reading_ = Reading::Data;
        break;
      case Reading::Sub:
        // A subnegotiation runs up to IAC SE (RFC 855); IAC IAC inside is a parameter byte. Only
        // the terminal type and the window size are of use to the door.
        if (byte == Iac) {
          reading_ = Reading::SubCommand;
        } else if (sub_.size() < SubLimit) {
          sub_.push_back(byte);
        }
        break;
      case Reading::SubCommand:
        if (byte == Se) {
          Subnegotiated();
          reading_ = Reading::Data;
        } else {
          if (byte == Iac && sub_.size() < SubLimit) sub_.push_back(byte);
          reading_ = Reading::Sub;
        }
        break;
    }
  }
}

// Answer COMMAND about OPTION from the caller. A request is agreed to or refused; an answer to the
// door's own request, or a request for what already holds, gets no reply (RFC 854: acknowledge only
// a change of mode), so nothing can loop.
void TelnetFilter::Negotiate(uint8_t command, uint8_t option, std::vector<uint8_t>& reply) {
  bool aboutUs = command == Do || command == Dont;
  bool positive = command == Do || command == Will;
  Option& state = aboutUs ? ours_[option] : theirs_[option];
  const Option before = state;
  bool agree = aboutUs ? WeAgreeTo(option)
                       : TheyMayUse(option) || (option == TerminalType && askTerminalType_);
  uint8_t yes = aboutUs ? Will : Do;
  uint8_t no = aboutUs ? Wont : Dont;
  uint8_t& answered = aboutUs ? oursAnswered_[option] : theirsAnswered_[option];
  if (answered >= MaxAnswers) return;
  size_t sent = reply.size();
  if (positive) {
    switch (state) {
      case Option::Yes:
        break;
      case Option::WantYes:
        state = Option::Yes;
        break;
      case Option::No:
      case Option::WantNo:
        // A request the other side makes (or one that crossed the door's refusal). A refusal
        // is said once: the same request again is answered by silence, not by a ping-pong.
        if (agree) {
          state = Option::Yes;
          Send(reply, yes, option);
        } else {
          state = Option::No;
          std::bitset<256>& refused = aboutUs ? oursRefused_ : theirsRefused_;
          if (!refused[option]) Send(reply, no, option);
          refused[option] = true;
        }
        break;
    }
  } else {
    switch (state) {
      case Option::No:
        break;
      case Option::Yes:
        state = Option::No;
        Send(reply, no, option);
        break;
      case Option::WantNo:
      case Option::WantYes:
        state = Option::No;
        break;
    }
  }
  if (reply.size() != sent) ++answered;
  if (aboutUs) return;
  if (option == TerminalType && askTerminalType_ && before != Option::Yes && state == Option::Yes) {
    // The client will tell its terminal type: the question (RFC 1091).
    reply.insert(reply.end(), {Iac, Sb, TerminalType, TerminalTypeSend, Iac, Se});
  }
  if (state == Option::No) {
    if (option == TerminalType) terminalTypeAnswered_ = true;
    if (option == WindowSize) windowSizeAnswered_ = true;
  }
}

}  // namespace cordavel::platform
