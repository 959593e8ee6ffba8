/*
 * Reduces a picture to a limited palette in two stages. The quantizer feeds pixels one at a time
 * into an octree keyed by the bits of red, green and blue, folding or merging leaves when their
 * count passes the limit; the averages of the remaining leaves form the palette. The index image
 * then matches pixels to a palette, counts the pixels per entry, and can paint its indexes back
 * with the same or another palette. Colours accumulate across ProcessImage calls, because nothing
 * resets the tree.
 */
#include "effects/xColorQuantization.h"

#include <algorithm>
#include <mutex>

#include "gr/ThreadPool.h"
#include "gr/TargetClones.h"

namespace fx {

using gr::TColor32;

TOctreeColorQuantizer::TOctreeColorQuantizer(int MaxColors, int ColorBits)
    : FMaxColors(std::max(MaxColors, 1)), FColorBits(std::clamp(ColorBits, 1, 8)) {}

// Inner nodes go to the head of their depth's list, where ReduceTree picks them up, while leaves
// are only counted. An inner node's depth is below FColorBits, so at most 7, which fits the eight
// lists.
TOctreeNode* TOctreeColorQuantizer::NewNode(int depth) {
  TOctreeNode* n;
  if (FFree.empty()) {
    n = &FStore.emplace_back();
  } else {
    n = FFree.back();
    FFree.pop_back();
    *n = TOctreeNode{};
  }
  n->IsLeaf = depth == FColorBits;
  if (n->IsLeaf) {
    ++FLeafCount;
  } else {
    n->Next = FReducibleNodes[std::size_t(depth)];
    FReducibleNodes[std::size_t(depth)] = n;
    FListMask |= 1u << depth;
  }
  return n;
}

void TOctreeColorQuantizer::FreeNode(TOctreeNode* n) { FFree.push_back(n); }

void TOctreeColorQuantizer::AddColor(TColor32 c) {
  const TColor32 rgb = c & 0x00FFFFFFu;
  const unsigned r = gr::RedComponent(c), g = gr::GreenComponent(c), b = gr::BlueComponent(c);
  TOctreeNode* n;
  if (FLastLeaf && rgb == FLastColor) {
    n = FLastLeaf;  // same path as the previous pixel, and the tree has not changed since
  } else {
    if (!FTree) FTree = NewNode(0);
    n = FTree;
    for (int depth = 0; !n->IsLeaf; ++depth) {
      const int shift = 7 - depth;
      // Each level uses one bit per channel, highest first. For 0xFF8000 the root picks child 6
      // (bits 1, 1, 0) and the next level child 4 (bits 1, 0, 0).
      const unsigned idx = (((r >> shift) & 1u) << 2) | (((g >> shift) & 1u) << 1) | ((b >> shift) & 1u);
      auto& child = n->Child[idx];
      if (!child) {
        if (FLeafCount == FMaxColors && (FListMask >> (depth + 1)) == 0) {
          // A full tree with nothing reducible below this depth would fold the new chain of
          // single-child nodes straight back into one leaf here; make that leaf at once.
          child = NewNode(FColorBits);  // created as a leaf
        } else {
          child = NewNode(depth + 1);
        }
      }
      n = child;
    }
  }
  ++n->PixelCount;
  n->RedSum += r;
  n->GreenSum += g;
  n->BlueSum += b;
  FLastLeaf = n;
  FLastColor = rgb;
  // This must loop, because folding a node with a single child leaves the leaf count unchanged.
  // The remembered leaf is dropped since the reduction may have put it on the free list.
  while (FLeafCount > FMaxColors) {
    ReduceTree();
    FLastLeaf = nullptr;
  }
}

void TOctreeColorQuantizer::ReduceTree() {
  // Taking the deepest listed depth ensures that the children of N are all leaves, so their sums
  // are complete. The root is used only when nothing deeper is listed; that test also keeps zero
  // away from __builtin_clz, whose result would be undefined.
  const unsigned below = FListMask & ((1u << FColorBits) - 2u);  // depths 1 .. FColorBits - 1
  const int d = below ? 31 - __builtin_clz(below) : 0;
  TOctreeNode* N = FReducibleNodes[std::size_t(d)];
  int c = 0;
  for (auto& ch : N->Child) c += ch ? 1 : 0;
  // With a limit of 16 and 17 leaves, a node with 2 children folds to exactly 16, but one with 5
  // would leave 13 and is merged instead. Passing this test means N has at least two children
  // before each merge, so big and small are both found.
  if (FLeafCount - c + 1 < FMaxColors) {
    // Folding would leave too few colours: merge the smallest child into the largest instead.
    for (int k = FLeafCount - FMaxColors; k > 0; --k) {
      int big = -1;
      for (int i = 0; i < 8; ++i)
        if (N->Child[std::size_t(i)] && (big < 0 || N->Child[std::size_t(i)]->PixelCount > N->Child[std::size_t(big)]->PixelCount)) big = i;
      int small = -1;
      for (int i = 0; i < 8; ++i)
        if (i != big && N->Child[std::size_t(i)] &&
            (small < 0 || N->Child[std::size_t(i)]->PixelCount < N->Child[std::size_t(small)]->PixelCount))
          small = i;
      TOctreeNode& B = *N->Child[std::size_t(big)];
      const TOctreeNode& S = *N->Child[std::size_t(small)];
      B.PixelCount += S.PixelCount;
      B.RedSum += S.RedSum;
      B.GreenSum += S.GreenSum;
      B.BlueSum += S.BlueSum;
      FreeNode(N->Child[std::size_t(small)]);
      // The emptied slot lets a later colour on this path start a new leaf. N remains an inner
      // node in its list.
      N->Child[std::size_t(small)] = nullptr;
    }
    FLeafCount = FMaxColors;
    return;
  }
  FReducibleNodes[std::size_t(d)] = N->Next;
  if (!N->Next) FListMask &= ~(1u << d);
  N->Next = nullptr;
  for (auto& ch : N->Child) {
    if (!ch) continue;
    N->PixelCount += ch->PixelCount;
    N->RedSum += ch->RedSum;
    N->GreenSum += ch->GreenSum;
    N->BlueSum += ch->BlueSum;
    FreeNode(ch);
    ch = nullptr;
  }
  N->IsLeaf = true;
  // The c child leaves are gone and N itself now counts as one.
  FLeafCount -= c - 1;
}

bool TOctreeColorQuantizer::ProcessImage(const gr::TBitmap32& ABmp) {
  for (int y = 0; y < ABmp.Height(); ++y) {
    const TColor32* row = ABmp.ScanLine(y);
    for (int x = 0, w = ABmp.Width(); x < w; ++x) AddColor(row[x]);
  }
  return true;
}

namespace {
void CollectLeaves(const TOctreeNode* n, TArrayOfColor32Entry& out) {
  if (n->IsLeaf) {
    if (n->PixelCount != 0)
      out.push_back(gr::Color32(unsigned(n->RedSum / n->PixelCount), unsigned(n->GreenSum / n->PixelCount),
                                unsigned(n->BlueSum / n->PixelCount), 0));
    return;
  }
  for (const auto& c : n->Child)
    if (c) CollectLeaves(c, out);
}
}  // namespace

TArrayOfColor32Entry TOctreeColorQuantizer::GetPaletteArray() const {
  TArrayOfColor32Entry p;
  if (FTree) CollectLeaves(FTree, p);
  return p;
}

namespace {

// Entries in index order with a strict comparison: the lower index wins ties.
MW_VECTOR_CLONES void MapRow(const TColor32* src, int* idx, int* best, const int* pr, const int* pg, const int* pb,
                             int n, int w) {
  // The largest possible distance is 100 * 255 * 255 = 6502500, below this start value, so entry 0
  // replaces it and each idx is set whenever n is at least 1.
  for (int x = 0; x < w; ++x) best[x] = 0x7FFFFFFF;
  for (int k = 0; k < n; ++k) {
    const int kr = pr[k], kg = pg[k], kb = pb[k];
    for (int x = 0; x < w; ++x) {
      const TColor32 p = src[x];
      const int dr = int((p >> 16) & 255) - kr, dg = int((p >> 8) & 255) - kg, db = int(p & 255) - kb;
      const int d = 30 * dr * dr + 59 * dg * dg + 11 * db * db;
      const bool closer = d < best[x];
      best[x] = closer ? d : best[x];
      idx[x] = closer ? k : idx[x];
    }
  }
}

}  // namespace

TIndexedImage::TIndexedImage(const gr::TBitmap32& ABmp, const TArrayOfColor32Entry& APalette)
    : FPalette(APalette), FPalleteWeights(APalette.size(), 0) {
  const int w = ABmp.Width(), h = ABmp.Height();
  FImageIndexes.Width = w;
  FImageIndexes.Height = h;
  FImageIndexes.Indexes.assign(std::size_t(w) * std::size_t(h), -1);
  const int n = int(FPalette.size());
  if (n == 0 || w == 0 || h == 0) return;
  std::vector<int> pr(static_cast<std::size_t>(n)), pg(static_cast<std::size_t>(n)), pb(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    pr[std::size_t(k)] = int(gr::RedComponent(FPalette[std::size_t(k)]));
    pg[std::size_t(k)] = int(gr::GreenComponent(FPalette[std::size_t(k)]));
    pb[std::size_t(k)] = int(gr::BlueComponent(FPalette[std::size_t(k)]));
  }
  std::mutex m;
  // Each band has its own scratch row and counts, and takes the mutex only to add its totals, so
  // matching runs without locking.
  gr::ParallelFor(h, [&](int y0, int y1) {
    std::vector<int> best(static_cast<std::size_t>(w));
    std::vector<std::int64_t> counts(static_cast<std::size_t>(n), 0);
    for (int y = y0; y < y1; ++y) {
      const TColor32* src = ABmp.ScanLine(y);
      int* idx = FImageIndexes.Row(y);
      MapRow(src, idx, best.data(), pr.data(), pg.data(), pb.data(), n, w);
      for (int x = 0; x < w; ++x) ++counts[std::size_t(idx[x])];
    }
    std::lock_guard<std::mutex> lk(m);
    for (int k = 0; k < n; ++k) FPalleteWeights[std::size_t(k)] += counts[std::size_t(k)];
  }, 8);
}

void TIndexedImage::SetPalettedBitmap(gr::TBitmap32& ABmp, const TArrayOfColor32Entry& APalette) const {
  const int w = FImageIndexes.Width, h = FImageIndexes.Height;
  ABmp.SetSize(w, h);
  const int n = int(APalette.size());
  gr::ParallelFor(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const int* idx = FImageIndexes.Row(y);
      TColor32* dst = ABmp.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const int i = idx[x];
        // The palette passed in may be shorter than the one used for matching, and -1 marks a
        // pixel that was never matched.
        if (i >= 0 && i < n) dst[x] = APalette[std::size_t(i)];
      }
    }
  }, 8);
  ABmp.Changed();
}

std::vector<int> OrderByWeight(const std::vector<std::int64_t>& weights) {
  const int n = int(weights.size());
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[std::size_t(i)] = i;
  // Pass i leaves the heaviest remaining entry at position i. Weights 5, 9, 7 give the order 1, 0,
  // 2 after the first pass and 1, 2, 0 after the second.
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j)
      if (weights[std::size_t(order[std::size_t(i)])] < weights[std::size_t(order[std::size_t(j)])])
        std::swap(order[std::size_t(i)], order[std::size_t(j)]);
  return order;
}

}  // namespace fx
