// The windows above the shell, registered with the main window: the shell opens consoles, data windows,
// designers and dialogs through these factories without knowing their classes.
#pragma once

namespace tessaly {

class TfrmMain;

void RegisterApplicationWindows(TfrmMain& main);
// The look every run of the program shares: names, and message boxes through Qt's dialogs.
void PrepareApplication();

} // namespace tessaly
