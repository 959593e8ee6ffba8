#pragma once
// The effects that `mugwright-cli effect NAME IN OUT [--key value]...` can apply. Each effect
// family registers its entries with a static RegisterEffect in its own file.
#include <functional>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "gr/Bitmap32.h"

namespace cli {

struct EffectEntry {
  std::string name;
  std::vector<std::string> keys;  // allowed --keys, without the dashes
  // Applies the effect; may replace the bitmap (for effects that change the size).
  std::function<void(gr::TBitmap32& picture, const Options& options)> apply;
};

struct RegisterEffect {
  explicit RegisterEffect(EffectEntry e);
};

const std::vector<EffectEntry>& Effects();

}  // namespace cli
