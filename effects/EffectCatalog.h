#pragma once
// Every one-step effect described once: its name, its Effects-menu command where it has one,
// its parameters with their ranges, and how it is applied. The Effects menu, the effects
// gallery and mugwright-cli all read this table.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gr/Bitmap32.h"

namespace fx {

enum class TParamKind { Integer, Real };

struct TEffectParam {
  std::string_view Key;
  TParamKind Kind;
  double Min, Max;
  // None: when no value is given the effect decides (the random pop-art seeds from the clock).
  std::optional<double> Default;

  // Finite, within Min..Max, and whole for an integer parameter.
  bool Accepts(double v) const;
  // "a whole number from 2 to 50", "a number from 1 to 5".
  std::string RangeText() const;
};

struct TEffectEntry;

// The values an effect runs with, by key. Made from an entry: every parameter starts at its
// default.
class TEffectArgs {
 public:
  explicit TEffectArgs(const TEffectEntry& entry);
  // Throws std::invalid_argument for a key the effect does not take and std::out_of_range
  // ("KEY must be RANGE") for a value its parameter does not accept.
  void Set(std::string_view key, double value);
  bool Has(std::string_view key) const;
  // The value given or the default; throws std::invalid_argument when there is neither.
  double Get(std::string_view key) const;
  int Int(std::string_view key) const { return static_cast<int>(Get(key)); }

 private:
  std::size_t IndexOf(std::string_view key) const;
  const TEffectEntry* FEntry;
  std::vector<std::optional<double>> FValues;
};

struct TEffectEntry {
  // The name `mugwright-cli effect` takes.
  std::string_view Name;
  // The Effects-menu action and its caption; empty for an effect the menu does not run.
  std::string_view Action;
  std::string_view Caption;
  std::vector<TEffectParam> Params;
  // Complete value sets in the order of Params, picked by number (the comic print presets).
  std::vector<std::vector<double>> Presets;
  // Apply reads an unchanged copy of the picture as its source.
  bool NeedsSource = false;
  // Changes picture, which may take another size; source is the picture as it was when
  // NeedsSource is set, else the picture itself.
  void (*Apply)(gr::TBitmap32& picture, const gr::TBitmap32& source, const TEffectArgs& args) = nullptr;

  const TEffectParam* Param(std::string_view key) const;
  TEffectArgs Defaults() const { return TEffectArgs(*this); }
  // Throws std::out_of_range for a number that is not a preset.
  TEffectArgs Preset(int index) const;
  // Applies the effect; source, when given, must be an unchanged copy of the picture (the undo
  // snapshot), otherwise one is made when the effect needs it.
  void Run(gr::TBitmap32& picture, const TEffectArgs& args, const gr::TBitmap32* source = nullptr) const;
};

const std::vector<TEffectEntry>& EffectCatalog();
// The entry of that name, or nullptr.
const TEffectEntry* FindEffect(std::string_view name);

}  // namespace fx
