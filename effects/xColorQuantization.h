#pragma once
// Octree colour quantizer and the palette-index image built from its palette.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "gr/Bitmap32.h"

namespace fx {

using TArrayOfColor32Entry = std::vector<gr::TColor32>;

struct TOctreeNode {
  bool IsLeaf = false;
  // 64-bit so that whole photos of one colour cannot overflow the sums.
  std::int64_t PixelCount = 0;
  std::int64_t RedSum = 0, GreenSum = 0, BlueSum = 0;
  TOctreeNode* Next = nullptr;            // reducible list of its depth
  std::array<TOctreeNode*, 8> Child{};  // TReducibleNodes; nodes live in the quantizer's store
};

class TOctreeColorQuantizer {
 public:
  // ColorBits is kept in 1..8; MaxColors below 1 counts as 1 (no tree can hold fewer leaves).
  TOctreeColorQuantizer(int MaxColors, int ColorBits);
  TOctreeColorQuantizer(const TOctreeColorQuantizer&) = delete;
  TOctreeColorQuantizer& operator=(const TOctreeColorQuantizer&) = delete;

  // Adds every pixel, rows from the top, reducing the tree after each one. Alpha is ignored.
  bool ProcessImage(const gr::TBitmap32& ABmp);
  void AddColor(gr::TColor32 c);
  // Leaves in depth-first order (children 0..7): channel averages, alpha 0.
  TArrayOfColor32Entry GetPaletteArray() const;
  int ColorCount() const { return FLeafCount; }

 private:
  TOctreeNode* NewNode(int depth);
  void FreeNode(TOctreeNode* n);
  void ReduceTree();

  // Nodes are recycled: the tree keeps creating and folding short chains.
  std::deque<TOctreeNode> FStore;
  std::vector<TOctreeNode*> FFree;
  TOctreeNode* FTree = nullptr;
  int FLeafCount = 0;
  std::array<TOctreeNode*, 8> FReducibleNodes{};
  unsigned FListMask = 0;  // bit d: FReducibleNodes[d] is not empty
  int FMaxColors;
  int FColorBits;
  // Leaf of the last colour added; cleared whenever the tree is reduced.
  gr::TColor32 FLastColor = 0;
  TOctreeNode* FLastLeaf = nullptr;
};

struct TImageIndexes {
  int Width = 0, Height = 0;
  std::vector<int> Indexes;  // row after row
  int* Row(int y) { return Indexes.data() + std::size_t(y) * std::size_t(Width); }
  const int* Row(int y) const { return Indexes.data() + std::size_t(y) * std::size_t(Width); }
};

// Each pixel mapped to the nearest palette entry (30/59/11-weighted squared distance, the lower
// index on ties); -1 everywhere when the palette is empty.
class TIndexedImage {
 public:
  TIndexedImage(const gr::TBitmap32& ABmp, const TArrayOfColor32Entry& APalette);

  // Sizes ABmp to the index image and writes, where the index is valid for the palette, that
  // palette colour (all four bytes); other pixels are left as they are.
  void SetPalettedBitmap(gr::TBitmap32& ABmp) const { SetPalettedBitmap(ABmp, FPalette); }
  void SetPalettedBitmap(gr::TBitmap32& ABmp, const TArrayOfColor32Entry& APalette) const;

  const TImageIndexes& ImageIndexes() const { return FImageIndexes; }
  const TArrayOfColor32Entry& Palette() const { return FPalette; }
  TArrayOfColor32Entry& Palette() { return FPalette; }
  const std::vector<std::int64_t>& PalleteWeights() const { return FPalleteWeights; }

 private:
  TImageIndexes FImageIndexes;
  TArrayOfColor32Entry FPalette;
  std::vector<std::int64_t> FPalleteWeights;
};

// Palette positions from the heaviest weight down; equal weights keep their order.
std::vector<int> OrderByWeight(const std::vector<std::int64_t>& weights);

}  // namespace fx
