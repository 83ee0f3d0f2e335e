// Terminal output: colours, and the display routines that send every text to the caller and to
// the sysop's local console.
#include "terminal/output.h"

#include <algorithm>

#include "console/ansi_color.h"
#include "platform/platform.h"
#include "terminal/keys.h"
#include "terminal/screen_blocks.h"
#include "terminal/terminal_state.h"
#include "terminal/text_util.h"
#include "terminal/transmit.h"

namespace cordavel {

namespace {

constexpr char Esc = 27;
constexpr char Bell = 7;

}  // namespace

// Write TEXT to the local console stream (the sysop's screen only).
void ConsoleWrite(std::string_view text) {
  if (platform::Sys().Video) platform::Sys().Video->ConsoleWrite(text);
}

// Select colours with one ANSI sequence, for ANSI callers only, on both sides.
void SetColor(Color color) {
  if (TerminalState.Graphics != 1) return;
  uint8_t fore = color.Fore;
  char bright = '0';
  if (fore > 7) {
    bright = '1';
    fore -= 8;
  }
  std::string sequence{Esc, '['};
  if (color.Blink == 1) {
    sequence += bright;
    sequence += ";5";
  } else {
    sequence += "0;";
    sequence += bright;
  }
  sequence += ";3";
  sequence += platform::AnsiColorDigit(fore);
  sequence += ";4";
  sequence += platform::AnsiColorDigit(color.Back);
  sequence += 'm';
  if (!TerminalState.LocalMode) {
    for (char c : sequence) SendByte(static_cast<uint8_t>(c));
  }
  ConsoleWrite(sequence);
}

// The colours the last display call selected.
Color CurrentColor() {
  return Color{.Back = TerminalState.CurrentBack,
               .Fore = TerminalState.CurrentFore,
               .Blink = TerminalState.CurrentBlink};
}

// Show TEXT in COLOR on both sides; MODE "CrLf" ends the line.
void Display(std::string_view text, std::string_view mode, Color color) {
  std::string shown(text);
  if (mode == "CrLf") shown += "\r\n";
  shown = CutText(shown);
  CheckSession();
  if (color != CurrentColor()) {
    TerminalState.CurrentBack = color.Back;
    TerminalState.CurrentFore = color.Fore;
    TerminalState.CurrentBlink = color.Blink;
    CheckSession();
    SetColor(color);
  }
  if (TerminalState.LocalMode) {
    ConsoleWrite(shown);
  } else {
    // The bell rings at the caller's end only.
    std::string local;
    local.reserve(shown.size());
    for (char c : shown) {
      SendByte(static_cast<uint8_t>(c));
      if (c != Bell) local += c;
    }
    ConsoleWrite(local);
  }
  CheckSession();
}

// Show TEXT and end the line, keeping the local output above the status area.
void DisplayLine(Color color, std::string_view text) {
  Display(text, "CrLf", color);
  if (TerminalState.StatusLineOn) KeepStatusLine();
}

// Show TEXT without ending the line.
void DisplayText(Color color, std::string_view text) {
  Display(text, "NoCrLf", color);
}

// End the line on both sides, without a session check or a colour change.
void NewLine() {
  if (!TerminalState.LocalMode) {
    SendByte('\r');
    SendByte('\n');
  }
  ConsoleWrite("\r\n");
  if (TerminalState.StatusLineOn) KeepStatusLine();
}

// Rub out the character left of the cursor on both screens with FILL.
void EraseBack(char fill) {
  std::string rubOut{'\b', fill, '\b'};
  if (!TerminalState.LocalMode) {
    CheckSession();
    for (char c : rubOut) SendByte(static_cast<uint8_t>(c));
  }
  ConsoleWrite(rubOut);
}

// Clear the caller's screen and the local one; with the status area on, the local clear spares
// lines 24 and 25.
void ClearScreen() {
  platform::VideoScreen* video = platform::Sys().Video;
  if (video) video->TextAttr = MakeAttr(LightGrey);
  // An ANSI caller's clear is the cursor home and ED 2, so that the screen is cleared and starts
  // at the top left on every ANSI terminal (a form feed clears only ANSI-BBS terminals, and ED 2
  // moves the cursor on those alone); with FormFeedClear the form feed stays.
  const bool ansiClear = TerminalState.Graphics != 0 && !TerminalState.FormFeedClear;
  const std::string homeAndClear{Esc, '[', 'H', Esc, '[', '2', 'J'};
  if (!TerminalState.StatusLineOn) {
    std::string sequence = TerminalState.Graphics == 0 ? "\f"
                           : ansiClear                 ? homeAndClear
                                                       : std::string{Esc, '[', '2', 'J'};
    DisplayText(White, sequence);
    return;
  }
  if (!TerminalState.LocalMode) {
    if (ansiClear) {
      for (char c : homeAndClear) SendByte(static_cast<uint8_t>(c));
    } else {
      SendByte('\f');
    }
  }
  if (!video) return;
  for (int line = 1; line <= 23; ++line) {
    video->SetCursor(1, line);
    video->ClearToEndOfLine();
  }
  video->SetCursor(1, 1);
}

// TEXT with blanks in front so that it stands in the middle of WIDTH columns.
std::string CenterText(std::string_view text, int16_t width) {
  std::string body = CutText(text);
  int blanks = (static_cast<int>(width) - static_cast<int>(body.size())) / 2;
  blanks = std::clamp(blanks, 0, 255);
  return CutText(std::string(static_cast<size_t>(blanks), ' ') + body);
}

// The decimal digits of VALUE, with a leading "-" when negative.
std::string NumberText(int32_t value) {
  return std::to_string(value);
}

}  // namespace cordavel
