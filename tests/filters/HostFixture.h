#pragma once
// Pictures and probe scripts shared by the host's tests.
#include <cstring>
#include <string>
#include <vector>

#include "filters/core/FilterRunner.h"
#include "filters/core/PSFilterHost.h"
#include "gr/Bitmap32.h"
#include "tests/filters/plugins/ProbeScript.h"

namespace hosttest {

inline std::string TestPlugin(const std::string& name) { return std::string(MW_TEST_PLUGIN_DIR "/") + name + ".8bf"; }

// A picture whose every pixel differs: red x, green y, blue x + y, alpha 200.
inline gr::TBitmap32 Gradient(int w, int h) {
  gr::TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = gr::Color32(x & 255, y & 255, (x + y) & 255, 200);
  return b;
}

inline std::vector<std::uint8_t> ScriptBytes(const probe::TScript& s) {
  std::vector<std::uint8_t> b(sizeof s);
  std::memcpy(b.data(), &s, sizeof s);
  return b;
}
inline probe::TScript Seen(const std::vector<std::uint8_t>& b) {
  probe::TScript s;
  if (b.size() == sizeof s) std::memcpy(&s, b.data(), sizeof s);
  return s;
}

inline filters::TPixelView View(gr::TBitmap32& b) { return {b.Bits(), b.Width(), b.Height()}; }

// A run of the plug-in's entry in a mugwright-filter process.
inline filters::TFilterJob Job(const std::string& file, const std::string& entry) {
  filters::TFilterJob job;
  job.Program = MW_FILTER_PROGRAM;
  job.PluginFile = file;
  job.EntryPoint = entry;
  return job;
}

}  // namespace hosttest
