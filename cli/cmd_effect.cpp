#include <cstdio>
#include <stdexcept>

#include "cli/CliIO.h"
#include "cli/EffectRegistry.h"

namespace cli {
namespace {

std::vector<EffectEntry>& Registry() {
  static std::vector<EffectEntry> r;
  return r;
}

int RunEffect(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("effect needs a name");
  const EffectEntry* entry = nullptr;
  for (const auto& e : Registry())
    if (e.name == args[0]) entry = &e;
  if (!entry) {
    std::string known;
    for (const auto& e : Registry()) known += (known.empty() ? "" : ", ") + e.name;
    throw UsageError("unknown effect " + args[0] + " (known: " + known + ")");
  }
  Options o = ParseOptions(std::vector<std::string>(args.begin() + 1, args.end()), entry->keys);
  if (o.positional.size() != 2) throw UsageError("effect needs IN and OUT");
  gr::TBitmap32 picture = ReadPicture(o.positional[0]);
  entry->apply(picture, o);
  if (!WritePicture(o.positional[1], picture)) throw std::runtime_error("Unknown file type: " + o.positional[1]);
  return 0;
}

RegisterCommand reg({"effect", "effect NAME IN OUT [--key value]...", RunEffect});

}  // namespace

RegisterEffect::RegisterEffect(EffectEntry e) { Registry().push_back(std::move(e)); }
const std::vector<EffectEntry>& Effects() { return Registry(); }

}  // namespace cli
