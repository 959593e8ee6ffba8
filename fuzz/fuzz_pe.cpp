// The PE resource reader and the plug-in descriptions read from what it finds.
#include <cstddef>
#include <cstdint>

#include "filters/core/PEResources.h"
#include "filters/core/PSPIPL.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (const filters::TPEResource& r : filters::ReadPEResources(bytes))
    for (std::uint8_t b : r.Data) (void)b;
  for (const auto& entry : filters::ReadPluginEntries(bytes, "fuzz.8bf")) {
    (void)entry->GetCategory();
    (void)entry->GetName();
    (void)entry->GetEntryPoint();
  }
  return 0;
}
