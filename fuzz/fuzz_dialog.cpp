// A plug-in's parameter dialog as the mugwright-filter process sends it to the editor: whatever
// is accepted is a dialog that encodes back to the same bytes, and the values of an answer fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "filters/core/ParameterDialog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  auto dialog = filters::DecodeParameterDialog(bytes);
  if (!dialog) return 0;
  if (filters::EncodeParameterDialog(*dialog) != bytes) std::abort();
  // The same bytes read as an answer's values, whenever their count fits.
  if (!filters::DecodeParameterValues(bytes, *dialog)) return 0;
  for (const filters::TParameterControl& c : dialog->Controls)
    if (filters::ClampControlValue(c, c.Value) != c.Value) std::abort();
  return 0;
}
