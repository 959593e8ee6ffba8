// GIF through giflib, palettes by libimagequant. Reading takes the first frame drawn at the
// picture's full size over maroon, then maroon made transparent, so real maroon pixels turn
// transparent too.
#include "storage/codecs/Codec.h"
#include "storage/codecs/GifPalette.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <unordered_map>
#include <vector>

namespace storage::codecs {

using gr::TBitmap32;
using gr::TColor32;

namespace {

// Both directions run giflib through read and write callbacks and turn its error codes into
// exceptions, so the handles' destructors do the closing on failure. A read opens a GifHandle over
// memory or an open file, steps through the records to the first image descriptor and settles the
// canvas size; the header reader stops there, while DecodeGif goes on to pull index lines and map
// them through a colour table. A write turns the pixels into RGBA, has ReducePalette make indices
// and a palette, and then feeds TGifFileWriter the screen, transparency, image descriptor and
// lines in that order.
[[noreturn]] void TooLarge() { Fail("Picture is larger than its file can hold"); }

struct GifInput {
  const std::uint8_t* data;
  std::size_t size, pos;
};

int GifRead(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  // A request past the end is cut to what is left, so pos never exceeds size: with size 10 and pos
  // 8, asking for 5 copies 2. giflib takes the short count as a read error.
  const std::size_t n = std::min(std::size_t(length < 0 ? 0 : length), in->size - in->pos);
  if (n) std::memcpy(out, in->data + in->pos, n);  // an empty payload has no buffer at all
  in->pos += n;
  return int(n);
}


}  // namespace

namespace {

int GifReadFile(GifFileType* gif, GifByteType* out, int length) {
  return int(ReadUpTo(static_cast<std::FILE*>(gif->UserData), out, std::size_t(length < 0 ? 0 : length)));
}

struct GifHandle {
  GifFileType* gif;
  GifHandle(void* input, InputFunc read) {
    int error = 0;
    gif = DGifOpen(input, read, &error);
    // Throwing from the constructor keeps the destructor from running, so DGifCloseFile is not
    // called on a null handle.
    if (!gif) GifFail(error);
  }
  ~GifHandle() {
    int e;
    // The error is dropped because this may run while another exception unwinds. The FILE stays
    // open: giflib only closes files it opened itself.
    DGifCloseFile(gif, &e);
  }
  GifHandle(const GifHandle&) = delete;
  GifHandle& operator=(const GifHandle&) = delete;
};

// Reads up to the first image's descriptor; returns the transparent index the graphics control
// extension before it names, or -1.
int SeekFirstImage(GifFileType* gif) {
  int transparent = -1;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) GifFail(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) Fail("GIF file holds no image");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) GifFail(gif->Error);
      // ext[0] is the block's length, then come flags, two delay bytes and the index: 4, 1, 0, 0,
      // 7 gives 7. The last such extension before the image wins, and one without the flag resets
      // the result to -1.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
      // The remaining sub-blocks must be read until ext is null, or the next record type would be
      // taken from the middle of this extension.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) GifFail(gif->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    // This fills gif->Image and leaves the stream at the pixels, so CanvasSize and DGifGetLine may
    // only follow it.
    if (DGifGetImageDesc(gif) == GIF_ERROR) GifFail(gif->Error);
    return transparent;
  }
}

// The logical screen, or the first frame's extent when the screen is empty.
void CanvasSize(const GifFileType* gif, int& w, int& h) {
  w = gif->SWidth, h = gif->SHeight;
  // An offset counts towards the extent: a frame 100 wide at left 10 needs a canvas 110 wide.
  if (w <= 0 || h <= 0) w = gif->Image.Left + gif->Image.Width, h = gif->Image.Top + gif->Image.Height;
  CheckPictureSize(std::uint64_t(w), std::uint64_t(h));
}

}  // namespace

TImageHeader ReadGifHeader(std::FILE* file, std::uint64_t, const std::string&) {
  GifHandle handle(file, GifReadFile);
  SeekFirstImage(handle.gif);
  TImageHeader header;
  CanvasSize(handle.gif, header.width, header.height);
  return header;
}

void DecodeGif(TBitmap32& bitmap, const std::uint8_t* data, std::size_t size, const std::string&) {
  GifInput input{data, size, 0};
  GifHandle handle(&input, GifRead);
  GifFileType* gif = handle.gif;
  const int transparent = SeekFirstImage(gif);
  const GifImageDesc& desc = gif->Image;
  // The frame's own colour table takes precedence over the global one.
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map) Fail("GIF image has no color map");
  const int frameW = desc.Width, frameH = desc.Height;
  int canvasW = 0, canvasH = 0;
  // Checked before the budget so that an oversized picture gets the message with its dimensions.
  // The budget then asks a 3000 × 3000 picture, for example, for a file of at least 2197 bytes.
  CanvasSize(gif, canvasW, canvasH);
  // LZW codes stand for at most 4096 pixels; beyond that the canvas is empty space.
  if (!WithinBudget(std::uint64_t(canvasW), std::uint64_t(canvasH), size, 4096) || frameW <= 0 || frameH <= 0 ||
      !WithinBudget(std::uint64_t(frameW), std::uint64_t(frameH), size, 4096))
    TooLarge();
  // With 256 entries each byte is a valid index; those beyond the file's table draw black.
  TColor32 lut[256];
  std::fill(std::begin(lut), std::end(lut), gr::clBlack32);
  for (int i = 0; i < map->ColorCount && i < 256; ++i)
    lut[i] = gr::Color32(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
  if (transparent >= 0) lut[transparent] = clMaroon32;

  bitmap.SetSize(canvasW, canvasH);
  TBitmap32& out = bitmap;
  out.Clear(clMaroon32);
  std::vector<GifPixelType> line(std::size_t(frameW), 0);
  // Draws the row now in line, clipped to the canvas. Rows outside it must still be read by the
  // caller, as the LZW stream cannot skip them.
  auto drawRow = [&](int row) {
    const int y = desc.Top + row;
    if (y < 0 || y >= canvasH) return;
    TColor32* o = out.ScanLine(y);
    for (int x = 0; x < frameW; ++x) {
      const int cx = desc.Left + x;
      if (cx >= 0 && cx < canvasW) o[cx] = lut[line[std::size_t(x)]];
    }
  };
  if (desc.Interlace) {
    // Interlaced rows arrive in four passes: a frame of 10 rows comes as 0, 8, then 4, then 2, 6,
    // then 1, 3, 5, 7, 9.
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int row = start[pass]; row < frameH; row += step[pass]) {
        if (DGifGetLine(gif, line.data(), frameW) == GIF_ERROR) GifFail(gif->Error);
        drawRow(row);
      }
  } else {
    for (int row = 0; row < frameH; ++row) {
      if (DGifGetLine(gif, line.data(), frameW) == GIF_ERROR) GifFail(gif->Error);
      drawRow(row);
    }
  }
  MakeColorTransparent(out, clMaroon);
}

bool ReducePalette(const liq_color* rgba, int w, int h, std::uint8_t* indices, liq_palette& palette) {
  const std::size_t n = std::size_t(w) * h;
  // A picture of at most 256 colours (the key counting as one) keeps them exactly.
  std::unordered_map<std::uint32_t, std::uint8_t> exact;
  // Stops at the 257th colour; the indices written so far are then overwritten by the quantizer.
  for (std::size_t i = 0; i < n && exact.size() <= 256; ++i) {
    const liq_color& c = rgba[i];
    const std::uint32_t key = std::uint32_t(c.r) | (std::uint32_t(c.g) << 8) | (std::uint32_t(c.b) << 16) |
                              (std::uint32_t(c.a) << 24);
    // The size is taken before the insertion, so the first colour gets index 0 and goes to
    // entries[0]. For a 257th colour the index wraps to 0, but that result is discarded.
    auto [it, added] = exact.try_emplace(key, std::uint8_t(exact.size()));
    if (added && exact.size() <= 256) palette.entries[exact.size() - 1] = c;
    indices[i] = it->second;
  }
  if (exact.size() <= 256) {
    palette.count = unsigned(exact.size());
  } else {
    liq_attr* attr = liq_attr_create();
    if (!attr) throw std::bad_alloc();
    // Speed 8 is five times faster than the default for a slightly larger error: the user waits
    // for a save.
    liq_set_speed(attr, 8);
    liq_image* image = liq_image_create_rgba(attr, const_cast<liq_color*>(rgba), w, h, 0);
    liq_result* result = nullptr;
    bool ok = image && liq_image_quantize(image, attr, &result) == LIQ_OK;
    if (ok) {
      liq_set_dithering_level(result, 1.0f);
      ok = liq_write_remapped_image(result, image, indices, n) == LIQ_OK;
      // Copied by value, because liq_result_destroy frees the palette it points to.
      if (ok) palette = *liq_get_palette(result);
    }
    if (result) liq_result_destroy(result);
    if (image) liq_image_destroy(image);
    liq_attr_destroy(attr);
    return ok;
  }
  return true;
}

// Transparent and maroon pixels become the transparent index; every other pixel is opaque in
// its own colour, reduced to at most 256 colours by libimagequant.
void EncodeGif(const TBitmap32& bitmap, std::FILE* f, const std::string& fileName) {
  const int w = bitmap.Width(), h = bitmap.Height();
  // GIF stores each side in 16 bits.
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) Fail("Failed to write file: " + fileName);
  const std::size_t n = std::size_t(w) * h;
  std::vector<liq_color> rgba(n);
  const TColor32* src = bitmap.Bits();
  for (std::size_t i = 0; i < n; ++i) {
    const TColor32 c = src[i];
    // All key pixels share one RGBA value and so take a single palette entry. Partial alpha is not
    // kept: a pixel of alpha 10 is written opaque.
    if (gr::AlphaComponent(c) == 0 || (c & 0x00FFFFFFu) == (clMaroon32 & 0x00FFFFFFu))
      rgba[i] = liq_color{128, 0, 0, 0};
    else
      rgba[i] = liq_color{std::uint8_t(gr::RedComponent(c)), std::uint8_t(gr::GreenComponent(c)),
                          std::uint8_t(gr::BlueComponent(c)), 255};
  }
  std::vector<std::uint8_t> indices(n);
  liq_palette palette{};
  if (!ReducePalette(rgba.data(), w, h, indices.data(), palette)) Fail("Failed to write file: " + fileName);
  int transparent = -1;
  // A GIF colour table has a power of two entries, at least 2: 5 colours need a table of 8.
  int mapSize = 2;
  while (mapSize < int(palette.count)) mapSize *= 2;
  ColorMapObject* map = GifMakeMapObject(mapSize, nullptr);
  if (!map) throw std::bad_alloc();
  struct MapGuard {
    ColorMapObject* m;
    ~MapGuard() { GifFreeMapObject(m); }
  } mapGuard{map};
  for (int i = 0; i < int(palette.count); ++i) {
    const liq_color& c = palette.entries[i];
    // Only the first entry below half alpha becomes the transparent index; a later one is written
    // as an opaque colour.
    if (c.a < 128 && transparent < 0) {
      transparent = i;
      map->Colors[i] = GifColorType{128, 0, 0};
    } else if (c.r == 128 && c.g == 0 && c.b == 0) {
      // An opaque colour quantized onto the key would read back transparent.
      map->Colors[i] = GifColorType{128, 0, 1};
    } else {
      map->Colors[i] = GifColorType{c.r, c.g, c.b};
    }
  }

  TGifFileWriter gif(f);
  if (EGifPutScreenDesc(gif.get(), w, h, 8, 0, map) == GIF_ERROR) GifFail(gif->Error);
  // The control extension applies to the image after it, so it must precede the descriptor;
  // SeekFirstImage relies on the same order.
  if (transparent >= 0) {
    const GifByteType control[4] = {1, 0, 0, GifByteType(transparent)};
    if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR) GifFail(gif->Error);
  }
  if (EGifPutImageDesc(gif.get(), 0, 0, w, h, false, nullptr) == GIF_ERROR) GifFail(gif->Error);
  for (int y = 0; y < h; ++y)
    if (EGifPutLine(gif.get(), indices.data() + std::size_t(y) * w, w) == GIF_ERROR) GifFail(gif->Error);
  // Closed explicitly so that a failure to finish the stream is raised; the destructor would
  // swallow it.
  gif.Close();
}

void GifFail(int code) {
  const char* text = GifErrorString(code);
  // GifErrorString gives null for a code it does not know.
  Fail(text ? text : "GIF error");
}

namespace {

int GifWrite(GifFileType* gif, const GifByteType* in, int length) {
  return int(std::fwrite(in, 1, std::size_t(length), static_cast<std::FILE*>(gif->UserData)));
}

}  // namespace

TGifFileWriter::TGifFileWriter(std::FILE* f) {
  int error = 0;
  gif_ = EGifOpen(f, GifWrite, &error);
  if (!gif_) GifFail(error);
  // Must come before EGifPutScreenDesc, which writes the version into the file's signature.
  EGifSetGifVersion(gif_, true);
}

TGifFileWriter::~TGifFileWriter() {
  int error = 0;
  // gif_ is still set only when Close was not reached, so the error gives way to the one already
  // on its way.
  if (gif_) EGifCloseFile(gif_, &error);
}

// May be called once only, as gif_ is null afterwards.
void TGifFileWriter::Close() {
  int error = 0;
  GifFileType* gif = gif_;
  gif_ = nullptr;  // closed either way: giflib frees it
  if (EGifCloseFile(gif, &error) == GIF_ERROR) GifFail(error);
}

}  // namespace storage::codecs
