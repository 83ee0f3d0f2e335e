// The main menu and the sysop's chat key.
#pragma once

namespace cordavel {

// Sysop key 1 (Alt-C): chat with the caller, then the main menu afresh.
void StartChat();
// The menu loop; it never returns.
void MainMenu();
// Carry out one accepted menu key: B, I, P or Q in either case.
void MenuChoice(char key);

}  // namespace cordavel
