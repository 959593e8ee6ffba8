#pragma once
// The program's start: the "install" mode, or the editor.
#include <functional>

namespace app {

// True when an argument after the program name is "install" introduced by '-' or '/', in any
// letter case.
bool HasInstallSwitch(int argc, char** argv);

// Creates the application object and the window and runs until the window closes.
int RunEditor(int& argc, char** argv);

// With the install switch registers the shell integration and returns 0 without creating any
// window; otherwise returns what runEditor returns.
int Startup(int& argc, char** argv, const std::function<int(int&, char**)>& runEditor = RunEditor);

}  // namespace app
