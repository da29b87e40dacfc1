#pragma once
// Which subsystems the main window carries and where they meet. Each
// subsystem installs its own commands on the window and keeps the widgets it
// uses (install<Subsystem>Commands(TFrmMain&), in its own folder); this unit
// calls them and connects the few signals that cross from one subsystem to
// another. Adding a subsystem's commands is one line in installCommands.
class TFrmMain;

namespace mainwindow {

// Installs every subsystem's commands on a newly built main window (the
// program does this once; tests do it for the windows they build).
void installCommands(TFrmMain& mainWindow);

} // namespace mainwindow
