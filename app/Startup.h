#pragma once
// The program's start: the "install" mode, or the editor.
#include <functional>

namespace app {

// True when an argument after the program name is "install" introduced by '-' or '/', in any
// letter case.
bool HasInstallSwitch(int argc, char** argv);

// Runs one event's handling; an error escaping it is shown in a message box with its message
// (the application title as caption) instead of ending the program. Returns what handle
// returned, or false after an error.
bool HandleEventErrors(const std::function<bool()>& handle);

// Creates the application object and the window and runs until the window closes; errors that
// escape a command are shown by HandleEventErrors.
int RunEditor(int& argc, char** argv);

// With the install switch registers the shell integration and returns 0 without creating any
// window; otherwise returns what runEditor returns.
int Startup(int& argc, char** argv, const std::function<int(int&, char**)>& runEditor = RunEditor);

}  // namespace app
