#include <stdexcept>

#include "cli/Cli.h"
#include "cli/CliIO.h"

namespace cli {
namespace {

// An OUT extension without a writer is refused, as the editor's Save As refuses it.
int RunConvert(const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError("convert needs IN and OUT");
  const gr::TBitmap32 picture = ReadPicture(args[0]);
  if (!WritePicture(args[1], picture)) throw std::runtime_error("Unknown file type: " + args[1]);
  return 0;
}

RegisterCommand reg({"convert", "convert IN OUT", RunConvert});

}  // namespace
}  // namespace cli
