// The main menu and the two sysop hot-key procedures.
#pragma once

namespace cordavel {

// Sysop key 1 (Alt-C): chat with the caller, then the main menu afresh.
void StartChat();
// Sysop key 2 (Alt-X): clear both screens, drop the status area and end the call.
void PuntUser();
// The menu loop; it never returns.
void MainMenu();
// Carry out one accepted menu key: B, I, P or Q in either case.
void MenuChoice(char key);

}  // namespace cordavel
