#pragma once
// The composition root: fills app/'s registries with the panels, dialogs and services of the
// modules above it. The program calls it before the main window is made (so do the window tests).

namespace program {

// Clears the registries and registers everything again (calling it twice is harmless).
void ComposeProgram();

}  // namespace program
