#pragma once
// Inside storage/: what still and animated GIF writing share: the colour reduction and the
// giflib writer with its error handling.
#include <gif_lib.h>
#include <libimagequant.h>

#include <cstdint>
#include <cstdio>

namespace storage::codecs {

// Indices (w × h) and a palette of at most 256 entries for rgba: the colours themselves when
// there are no more than 256, else libimagequant's reduction with dithering. False when
// libimagequant fails.
bool ReducePalette(const liq_color* rgba, int w, int h, std::uint8_t* indices, liq_palette& palette);

// giflib's message for the code, raised as the picture error.
[[noreturn]] void GifFail(int code);

// A GIF 89a stream written to an open file; closed by Close, or on the way out of an error.
class TGifFileWriter {
 public:
  explicit TGifFileWriter(std::FILE* f);
  ~TGifFileWriter();
  TGifFileWriter(const TGifFileWriter&) = delete;
  TGifFileWriter& operator=(const TGifFileWriter&) = delete;
  GifFileType* operator->() const { return gif_; }
  GifFileType* get() const { return gif_; }
  // Finishes the stream; raises giflib's message when that fails.
  void Close();

 private:
  GifFileType* gif_ = nullptr;
};

}  // namespace storage::codecs
