// Property lists of plug-in descriptions, as a Windows resource or a native plug-in's section
// holds them.
#include <cstddef>
#include <cstdint>

#include "filters/core/PSPIPL.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto props = filters::ParsePropertyList(std::span<const std::uint8_t>(data, size));
  if (!props) return 0;
  for (const auto kind : {filters::TPluginKind::Windows, filters::TPluginKind::Native}) {
    filters::TPIPLManager m(*props, "fuzz.8bf", kind);
    (void)m.GetCategory();
    (void)m.GetName();
    (void)m.GetEntryPoint();
    (void)m.GetFilterCaseInfo();
    (void)m.CanRunHere();
  }
  return 0;
}
