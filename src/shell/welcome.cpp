#include "shell/welcome.h"

#include <string>

#include "config/config.h"
#include "platform/host.h"
#include "terminal/display_file.h"
#include "terminal/line_input.h"
#include "terminal/output.h"
#include "terminal/terminal_state.h"
#include "terminal/text_case.h"

namespace cordavel {

namespace {

// The product name in block letters: '#' is a full block, '%' a medium shade (the letters'
// shadow), every other character a blank.
constexpr const char* BannerArt[5] = {
    "   #####%  ####%  #####%  #####%   ####%  ##% ##% ######% ##%     ",
    "  ##%     ##% ##% ##% ##% ##% ##% ##% ##% ##% ##% ##%     ##%     ",
    "  ##%     ##% ##% #####%  ##% ##% ######% ##% ##% ####%   ##%     ",
    "  ##%     ##% ##% ##%##%  ##% ##% ##% ##%  ####%  ##%     ##%     ",
    "   #####%  ####%  ##% ##% #####%  ##% ##%   ##%   ######% ######% ",
};

constexpr char FullBlock = '\xDB';
constexpr char MediumShade = '\xB1';

constexpr const char* Credits[3] = {
    "Written by:",
    "The Cordavel developers",
    "Free software under the MIT licence",
};

constexpr const char* MakersNotice =
    "Copyright (C) 2026 The Cordavel developers.  MIT licence: see LICENSE.";

// Show TEXT centred on its own line in colour FORE.
void CentredLine(uint8_t fore, std::string_view text) {
  DisplayLine(Color{.Fore = fore}, CenterText(text, 80));
}

// An empty line in black on black, as the title screen spaces its parts.
void BlankLine() {
  DisplayLine(Black, "");
}

}  // namespace

// The banner's lines with the art's placeholders turned into block and shade characters.
std::array<std::string, 5> BannerLines() {
  std::array<std::string, 5> lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    for (const char* p = BannerArt[i]; *p; ++p) {
      lines[i].push_back(*p == '#' ? FullBlock : *p == '%' ? MediumShade : ' ');
    }
  }
  return lines;
}

// The built-in title screen, ending when the caller presses a key.
void ShowTitle() {
  NewLine();
  for (const std::string& line : BannerLines()) CentredLine(9, line);
  BlankLine();
  CentredLine(9, "Cordavel Online Sales Door");
  BlankLine();
  CentredLine(11, "Version 1.00");
  BlankLine();
  for (const char* credit : Credits) CentredLine(14, credit);
  CentredLine(14, std::string("Cordavel " CORDAVEL_VERSION " for ") + platform::HostName());
  BlankLine();
  CentredLine(10, MakersNotice);
  NewLine();
  PressAnyKey("Hit any key to continue.", 10);
}

// The screens a caller sees on entering the door: the title, then the sysop's start-up screen
// when there is one of the caller's kind.
void ShowWelcome(uint8_t graphics) {
  ShowTitle();
  ClearScreen();
  const char* name = graphics != 0 ? "STARTUP.ANS" : "STARTUP.ASC";
  // Looked for exactly where ShowFile will open it: the whole path upper-cased.
  if (FileExists(UpperCase(DisplayFilePath(name, Config.TextPath)))) {
    ShowFile(0, 0, 0, name, Config.TextPath);
    PressAnyKey("Hit any key to continue", 1);
  }
  ClearScreen();
}

// The sysop's instruction screen, shown whole without paging.
void ShowInstructions() {
  ClearScreen();
  ShowFile(0, 0, 0, TerminalState.Graphics == 1 ? "INSTRUCT.ANS" : "INSTRUCT.ASC", Config.TextPath);
  PressAnyKey("Hit any key to continue", 7);
  ClearScreen();
}

}  // namespace cordavel
