#pragma once
// Runs a filter plug-in in a mugwright-filter process of its own: the input picture goes over
// as shared memory, the plug-in's output blocks come back as memory the editor maps and writes
// into the picture, and the callbacks the plug-in expects to be answered at once (abort test,
// colour picker) are answered from here. A crash, a hang or a scribbling plug-in costs only that
// process; the picture is then put back as it was.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "filters/core/PSFilterHost.h"

namespace filters {

class TPIPLManager;

// The run failed outside the plug-in's result codes; What() is a phrase about the plug-in,
// e.g. "crashed (Segmentation fault)".
class EFilterProcessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message for the user: names the plug-in and what went wrong.
std::string FilterFailureMessage(const std::string& pluginName, const std::exception& failure);

struct TFilterJob {
  std::string Program;  // the mugwright-filter program
  std::string PluginFile, EntryPoint;
  std::intptr_t PluginData = 0;         // in and out
  std::vector<std::uint8_t> Parameters;  // in and out: the parameters kept from the last run
  bool ExecuteLast = false;
  std::uintptr_t Window = 0;  // the host window for the plug-in's dialog; 0: none may be shown
  std::uint32_t ForeColor = 0, BackColor = 0;
  int TimeoutMs = 60000;  // without a sign of life from the plug-in
};

struct TFilterEvents {
  std::function<void(int done, int total)> Progress;
  // Called about every 20 ms while the plug-in runs; true asks it to stop.
  std::function<bool()> Idle;
  // The colour picker: colors (red, green, blue) in and out; false when cancelled.
  std::function<bool(std::int16_t colors[4])> PickColor;
  // The plug-in gave no sign of life for the time-out: true waits another time-out, false ends
  // it. Without a handler it is ended.
  std::function<bool()> KeepWaiting;
  // The plug-in's parameter dialog, asked only when the job has a window: true for OK with the
  // values set. Without a handler the answer is OK, values unchanged.
  std::function<bool(TParameterDialog& dialog)> ShowParameterDialog;
};

// Runs the job on the picture in place. True when the filter ran to its end; false when it was
// stopped (by its result or the user), the picture then as it was. EPhotoshopError for an error
// result and EFilterProcessError when the process failed, the picture then as it was too.
bool RunFilterProcess(TFilterJob& job, TPixelView picture, const TFilterEvents& events);

// Runs an entry of a plug-in list the same way; EFilterProcessError for a Windows plug-in.
bool RunPlugin(TPIPLManager& plugin, TFilterJob& job, TPixelView picture, const TFilterEvents& events);

// mugwright-filter beside the running program.
std::string DefaultFilterProgram();

}  // namespace filters
