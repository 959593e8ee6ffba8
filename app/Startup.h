#pragma once
// The program's start: the "install" mode, or the editor.
#include <functional>
#include <memory>

class QWidget;

namespace app {

// True when an argument after the program name is "install" introduced by '-' or '/', in any
// letter case.
bool HasInstallSwitch(int argc, char** argv);

// Runs one event's handling; an error escaping it is shown in a message box with its message
// (the application title as caption) instead of ending the program. Returns what handle
// returned, or false after an error.
bool HandleEventErrors(const std::function<bool()>& handle);

// A window shown from when the application object exists until the main window has been shown
// for the first time (the splash window); none when empty.
using TSplashMaker = std::function<std::unique_ptr<QWidget>()>;

// Frees the widget once the window has been painted for the first time.
void FreeAfterFirstShow(QWidget& window, std::unique_ptr<QWidget> widget);

// Creates the application object, the splash window and the main window and runs until the main
// window closes; errors that escape a command are shown by HandleEventErrors.
int RunEditor(int& argc, char** argv, const TSplashMaker& makeSplash = {});

// With the install switch registers the shell integration and returns 0 without creating any
// window; otherwise returns what runEditor returns.
int Startup(int& argc, char** argv,
            const std::function<int(int&, char**)>& runEditor = [](int& c, char** v) { return RunEditor(c, v); });

}  // namespace app
