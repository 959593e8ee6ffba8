#include "cli/Cli.h"
#include "cli/CliIO.h"

namespace cli {
namespace {

// An OUT extension without a writer writes nothing and still succeeds, as the editor's save
// routine behaves; scripts rely on that.
int RunConvert(const std::vector<std::string>& args) {
  const Options o = ParseOptions(args, {});
  if (o.positional.size() != 2) throw UsageError("convert needs IN and OUT");
  const gr::TBitmap32 picture = ReadPicture(o.positional[0]);
  WritePicture(o.positional[1], picture);
  return 0;
}

RegisterCommand reg({"convert", "convert IN OUT", RunConvert});

}  // namespace
}  // namespace cli
