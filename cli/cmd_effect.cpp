// `mugwright-cli effect NAME IN OUT [--key value]...`: any effect of the catalog.
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "cli/Cli.h"
#include "cli/CliIO.h"
#include "effects/EffectCatalog.h"

namespace cli {
namespace {

// The option's text as a value its parameter accepts; anything else is a usage error naming
// the option and its range.
double ParseValue(const fx::TEffectParam& p, const std::string& key, const std::string& text) {
  const std::string refused = "--" + key + " must be " + p.RangeText();
  if (text.empty()) throw UsageError(refused);
  char* end = nullptr;
  errno = 0;
  const double v = p.Kind == fx::TParamKind::Integer ? double(std::strtoll(text.c_str(), &end, 10))
                                                     : std::strtod(text.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !p.Accepts(v)) throw UsageError(refused);
  return v;
}

// An effect with presets takes --preset (the first when nothing is given) or every one of its
// parameters; the others take any of theirs, the rest keeping their defaults.
fx::TEffectArgs EffectArgs(const fx::TEffectEntry& e, const Options& o) {
  if (!e.Presets.empty()) {
    std::size_t given = 0;
    for (const auto& p : e.Params) given += o.Has(std::string(p.Key)) ? 1 : 0;
    if (given == 0) {
      const fx::TEffectParam preset{"preset", fx::TParamKind::Integer, 0, double(e.Presets.size() - 1), 0};
      const int n = o.Has("preset") ? int(ParseValue(preset, "preset", o.Get("preset"))) : 0;
      return e.Preset(n);
    }
    if (o.Has("preset") || given != e.Params.size()) {
      std::string all;
      for (const auto& p : e.Params) all += " --" + std::string(p.Key);
      throw UsageError(std::string(e.Name) + " takes --preset or every one of" + all);
    }
  }
  fx::TEffectArgs args = e.Defaults();
  for (const auto& [key, text] : o.values)
    if (const fx::TEffectParam* p = e.Param(key)) args.Set(key, ParseValue(*p, key, text));
  return args;
}

int RunEffect(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("effect needs a name");
  const fx::TEffectEntry* entry = fx::FindEffect(args[0]);
  if (!entry) {
    std::string known;
    for (const auto& e : fx::EffectCatalog()) known += (known.empty() ? "" : ", ") + std::string(e.Name);
    throw UsageError("unknown effect " + args[0] + " (known: " + known + ")");
  }
  std::vector<std::string> keys;
  for (const auto& p : entry->Params) keys.emplace_back(p.Key);
  if (!entry->Presets.empty()) keys.emplace_back("preset");
  const Options o = ParseOptions(std::vector<std::string>(args.begin() + 1, args.end()), keys);
  if (o.positional.size() != 2) throw UsageError("effect needs IN and OUT");
  const fx::TEffectArgs values = EffectArgs(*entry, o);
  gr::TBitmap32 picture = ReadPicture(o.positional[0]);
  entry->Run(picture, values);
  if (!WritePicture(o.positional[1], picture)) throw std::runtime_error("Unknown file type: " + o.positional[1]);
  return 0;
}

RegisterCommand reg({"effect", "effect NAME IN OUT [--key value]...", RunEffect});

}  // namespace
}  // namespace cli
