// `mugwright-cli filter NAME IN OUT [--dir DIR]`: a filter plug-in on a picture, without a
// window (the plug-in shows no dialog and runs with its own defaults).
// `mugwright-cli filters [--dir DIR]`: every plug-in found, as category, name, file and whether
// it can run here, one a line, separated by tabs.
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "cli/Cli.h"
#include "cli/CliIO.h"
#include "filters/core/FilterRunner.h"
#include "filters/core/PSPIPL.h"

namespace cli {
namespace {

// The plug-ins of the folder and all its sub-folders; the program's own "plugins" folder by default.
filters::TPSPluginList LoadPlugins(const Options& o) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string dir = o.Get("dir", (self.parent_path() / "plugins").string());
  filters::TPSPluginList list;
  list.LoadFromDir(dir, true);
  return list;
}

int RunFilters(const std::vector<std::string>& args) {
  const Options o = ParseOptions(args, {"dir"});
  if (!o.positional.empty()) throw UsageError("filters takes no file names");
  const filters::TPSPluginList list = LoadPlugins(o);
  for (std::size_t i = 0; i < list.Count(); ++i)
    std::printf("%s\t%s\t%s\t%s\n", list[i].GetCategory().c_str(), list[i].GetName().c_str(),
                list[i].PluginName().c_str(),
                list[i].CanRunHere() ? "runs here" : "Windows plug-in, cannot run here");
  return 0;
}

int RunFilter(const std::vector<std::string>& args) {
  const Options o = ParseOptions(args, {"dir"});
  if (o.positional.size() != 3) throw UsageError("filter needs NAME, IN and OUT");
  const std::string& name = o.positional[0];
  filters::TPSPluginList list = LoadPlugins(o);
  const int index = list.IndexOfName(name);
  if (index < 0) throw std::runtime_error("Plugin \"" + name + "\" not found.");
  gr::TBitmap32 picture = ReadPicture(o.positional[1]);
  filters::TFilterJob job;
  job.Program = filters::DefaultFilterProgram();
  bool finished;
  try {
    finished = filters::RunPlugin(list[std::size_t(index)], job, {picture.Bits(), picture.Width(), picture.Height()}, {});
  } catch (const std::exception& e) {
    throw std::runtime_error(filters::FilterFailureMessage(name, e));
  }
  if (!finished) throw std::runtime_error("The filter plug-in \"" + name + "\" was stopped.");
  if (!WritePicture(o.positional[2], picture)) throw std::runtime_error("Unknown file type: " + o.positional[2]);
  return 0;
}

RegisterCommand regFilter({"filter", "filter NAME IN OUT [--dir DIR]", RunFilter});
RegisterCommand regFilters({"filters", "filters [--dir DIR]", RunFilters});

}  // namespace
}  // namespace cli
