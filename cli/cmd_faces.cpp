// mugwright-cli faces: the faces the caricature wizard would find, as one line of JSON.
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "cli/Cli.h"
#include "cli/CliIO.h"
#include "cli/FindFace.h"

namespace cli {

// std::remove moves the kept arguments forward in their order and the erase drops the rest, so a
// flag given several times goes at once. It has to run before ParseOptions, which knows only
// options that carry a value.
bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
  const auto end = std::remove(args.begin(), args.end(), flag);
  const bool found = end != args.end();
  args.erase(end, args.end());
  return found;
}

// Takes the first face, so the result is the largest only while FindFaces lists the largest first.
faces::TFoundFace LargestFace(const gr::TBitmap32& picture) {
  const std::vector<faces::TFoundFace> found = faces::FindFaces(picture);
  if (found.empty()) throw std::runtime_error("No face found");
  return found.front();
}

namespace {

int RunFaces(const std::vector<std::string>& args) {
  const Options o = ParseOptions(args, {});
  if (o.positional.size() != 1) throw UsageError("faces needs IN");
  const gr::TBitmap32 picture = ReadPicture(o.positional[0]);
  std::printf("%s\n", faces::FacesToJson(faces::FindFaces(picture)).c_str());
  return 0;
}

RegisterCommand reg({"faces", "faces IN", RunFaces});

}  // namespace
}  // namespace cli
