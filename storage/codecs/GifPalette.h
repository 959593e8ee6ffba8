#pragma once
// Inside storage/: the colour reduction shared by still and animated GIF writing.
#include <libimagequant.h>

#include <cstdint>

namespace storage::codecs {

// Indices (w × h) and a palette of at most 256 entries for rgba: the colours themselves when
// there are no more than 256, else libimagequant's reduction with dithering. False when
// libimagequant fails.
bool ReducePalette(const liq_color* rgba, int w, int h, std::uint8_t* indices, liq_palette& palette);

}  // namespace storage::codecs
