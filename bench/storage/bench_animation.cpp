// Writing a 60-frame animation of 1024 x 768 photos: our animated GIF beside ImageMagick's
// convert writing the same frames as an animated GIF in one run, and the same frames as
// animated WebP. Counters: time per frame, file bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/Animation.h"
#include "storage/_GR32.h"

namespace {

constexpr int kW = 1024, kH = 768, kFrames = 60;
namespace fs = std::filesystem;

// A camera pan over a fixture photo stretched to 1536 x 1024: every frame is a photo of its own.
const std::vector<gr::TBitmap32>& Frames() {
  static const std::vector<gr::TBitmap32> frames = [] {
    gr::TBitmap32 src;
    storage::LoadFromImageFile(src, std::string(MW_FIXTURES_DIR) + "/rocket.jpg");
    src.SetResamplerClassName(gr::kLinearResampler);
    gr::TBitmap32 big(1536, 1024);
    src.DrawTo(big, big.BoundsRect());
    std::vector<gr::TBitmap32> out;
    for (int i = 0; i < kFrames; ++i) {
      gr::TBitmap32 f(kW, kH);
      const int dx = i * 8, dy = i * 4;
      for (int y = 0; y < kH; ++y) std::copy_n(big.ScanLine(y + dy) + dx, kW, f.ScanLine(y));
      storage::KeyAnimationFrame(f);
      out.push_back(std::move(f));
    }
    return out;
  }();
  return frames;
}

struct Folder {
  fs::path path;
  Folder() {
    std::string t = (fs::temp_directory_path() / "mw-bench-anim-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~Folder() { fs::remove_all(path); }
};

void PerFrame(benchmark::State& state, const std::string& file) {
  state.counters["per_frame_ms"] = benchmark::Counter(kFrames / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                            benchmark::Counter::kInvert);
  state.counters["bytes"] = double(fs::file_size(file));
}

void BM_AnimationGif60(benchmark::State& state) {
  Frames();
  Folder dir;
  const std::string out = (dir.path / "a.gif").string();
  for (auto _ : state) storage::SaveAnimationGif(Frames(), {4, true}, out);
  PerFrame(state, out);
}
BENCHMARK(BM_AnimationGif60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The real ImageMagick 6 (not any wrapper on the path), reading the frames as PPM (its cheapest
// reader) and writing one animated GIF.
void BM_ImageMagickConvertGif60(benchmark::State& state) {
  const char* convert = "/usr/bin/convert-im6.q16";
  if (!fs::exists(convert)) {
    state.SkipWithError("ImageMagick 6 is not installed");
    return;
  }
  Folder dir;
  for (int i = 0; i < kFrames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%02d.ppm", i);
    std::ofstream ppm(dir.path / name, std::ios::binary);
    ppm << "P6\n" << kW << " " << kH << "\n255\n";
    const gr::TBitmap32& f = Frames()[std::size_t(i)];
    std::vector<char> rgb(std::size_t(kW) * kH * 3);
    for (std::size_t p = 0; p < std::size_t(kW) * kH; ++p) {
      rgb[p * 3] = char(gr::RedComponent(f.Bits()[p]));
      rgb[p * 3 + 1] = char(gr::GreenComponent(f.Bits()[p]));
      rgb[p * 3 + 2] = char(gr::BlueComponent(f.Bits()[p]));
    }
    ppm.write(rgb.data(), std::streamsize(rgb.size()));
  }
  const std::string out = (dir.path / "a.gif").string();
  const std::string command =
      std::string(convert) + " -delay 25 -loop 0 '" + (dir.path / "f*.ppm").string() + "' '" + out + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
  PerFrame(state, out);
}
BENCHMARK(BM_ImageMagickConvertGif60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AnimationWebp60(benchmark::State& state) {
  Frames();
  Folder dir;
  const std::string out = (dir.path / "a.webp").string();
  for (auto _ : state) storage::SaveAnimationWebp(Frames(), {4, true}, out);
  PerFrame(state, out);
}
BENCHMARK(BM_AnimationWebp60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
