#pragma once
// Pop-art painting (a 2 x 2 grid of recoloured tiles) and posterizing with the octree palette.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "effects/xColorQuantization.h"
#include "gr/Bitmap32.h"

namespace fx {

using TQuadrantPalettes = std::array<TArrayOfColor32Entry, 4>;

// 59, 30 or 11 times the largest channel, by which channel holds it (green first, then red).
int ColorWeight(gr::TColor32 c);

class TWarholRandomPalette {
 public:
  // Per quadrant, a palette of the weights' length: the heaviest entry takes the quadrant's
  // first colour, every other entry its rest colour (alpha 255). A single entry counts as the
  // heaviest; no entries give empty palettes.
  static TQuadrantPalettes GetMonochromePalettes4Q(const std::vector<std::int64_t>& APaletteWeights);
  // An opaque colour with channels from {0, 16, ..., 240, 255} whose brightness is within 5 %
  // of p's, uniformly among all such colours; when none is that close (very dark p), uniformly
  // among the closest ones (pure black for black).
  static gr::TColor32 RandomEntry(gr::TColor32 p, std::mt19937& rng);
};

class TWarholPainter {
 public:
  // Inks below 2 count as 2; the picture is quantized to min(Inks, 7) colours.
  TWarholPainter(const gr::TBitmap32& ABmp, int Inks);
  // Classic: twice the size, tiles green/red, blue/green, red/magenta, yellow/cyan.
  void SetWarholImageMonochromePalette(gr::TBitmap32& ABmp) const;
  // Random colours of similar brightness for every tile, drawn from rng.
  void SetWarholImageRandomColors(gr::TBitmap32& ABmp, std::mt19937& rng) const;
  const TIndexedImage& IndexedImage() const { return *FIndexedImage; }

 private:
  void PaintTiles(gr::TBitmap32& ABmp, const TQuadrantPalettes& palettes) const;
  std::unique_ptr<TIndexedImage> FIndexedImage;
};

// Mode 0 classic, mode 2 random (any other mode paints nothing); the target ends in blend draw
// mode. Without a seed the random mode is seeded from the clock.
void PaintWarhol(const gr::TBitmap32& source, gr::TBitmap32& target, int mode, int inks,
                 std::optional<std::uint32_t> seed = std::nullopt);

// The source redrawn with its 8 octree colours, every pixel keeping its own alpha.
void PosterizeImage(const gr::TBitmap32& source, gr::TBitmap32& target);

}  // namespace fx
