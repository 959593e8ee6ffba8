#pragma once
// A plug-in's parameter dialog as the host holds it, and its bytes for the trip from the
// mugwright-filter process to the editor, which shows it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filters/core/FilterRecord.h"

namespace filters {

struct TParameterControl {
  std::int32_t Kind = kControlInteger;
  std::string Label;
  std::int32_t Min = 0, Max = 0;
  std::int32_t Value = 0;
  bool operator==(const TParameterControl&) const = default;
};

struct TParameterDialog {
  std::string Title;
  std::vector<TParameterControl> Controls;
  bool operator==(const TParameterDialog&) const = default;
};

// The value held to what the control can show: its range, or a colour's 24 bits.
std::int32_t ClampControlValue(const TParameterControl& control, std::int32_t value);

std::vector<std::uint8_t> EncodeParameterDialog(const TParameterDialog& dialog);
// None for bytes that are not a dialog the editor can show: a length or count reaching past the
// end or beyond the limits, an unknown kind, an empty range, a value outside it, bytes left over.
std::optional<TParameterDialog> DecodeParameterDialog(const std::vector<std::uint8_t>& bytes);

// The values alone, for the answer.
std::vector<std::uint8_t> EncodeParameterValues(const TParameterDialog& dialog);
// Sets the dialog's values from an answer; false when it does not have one value per control.
bool DecodeParameterValues(const std::vector<std::uint8_t>& bytes, TParameterDialog& dialog);

}  // namespace filters
