/*
 * Turns a picture file into a small bitmap whose longer side has a requested length. LoadThumbnail
 * sends a JPEG to DecodeReduced, which lets libjpeg drop resolution while decoding; what that
 * declines, and files of other types, are loaded at full size by LoadFromImageFile. Both routes
 * end in ThumbnailOf, which halves the picture repeatedly and then resamples it to the exact size.
 * libjpeg errors jump back into DecodeReduced, so its state sits in a TJpegState owned by the
 * caller, which survives the jump and frees the decoder afterwards.
 */
#include "storage/Thumbnail.h"

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <stdexcept>
#include <vector>

#include "storage/_GR32.h"

namespace storage {

using gr::TBitmap32;
using gr::TColor32;

namespace {

struct TJpegError {
  // Must stay the first member: libjpeg hands back a pointer to mgr, and ErrorExit casts it to the
  // whole TJpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "JPEG error";
};

void ErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<TJpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  // libjpeg does not expect error_exit to return, so control goes to the setjmp in DecodeReduced.
  // The text is formatted first, while the decoder still holds the error's parameters.
  std::longjmp(e->jump, 1);
}

void Silent(j_common_ptr) {}

// A cut or damaged file is refused, as the full reader refuses it.
void EmitMessage(j_common_ptr cinfo, int level) {
  // Negative levels are warnings about corrupt data, the others are trace output. Warnings not
  // listed below are tolerated and decoding goes on.
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE) ErrorExit(cinfo);
}

struct TJpegState {
  jpeg_decompress_struct cinfo;
  TJpegError error;
  // Set once jpeg_create_decompress has returned; if that call itself fails, the destructor leaves
  // cinfo alone.
  bool created = false;
  ~TJpegState() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

enum class TJpegResult { Decoded, NotHandled, Failed };

// Decodes at the reduced scale; CMYK pictures, very large pictures and progressive files with
// more scans than a sane encoder writes are left to the full reader, which refuses or converts them.
TJpegResult DecodeReduced(TJpegState& st, const std::vector<std::uint8_t>& data, int maxSide, TBitmap32& out,
                          int& fullWidth, int& fullHeight) {
  j_decompress_ptr c = &st.cinfo;
  c->err = jpeg_std_error(&st.error.mgr);
  st.error.mgr.error_exit = ErrorExit;
  st.error.mgr.output_message = Silent;
  st.error.mgr.emit_message = EmitMessage;
  // Has to follow the handler setup and precede the first libjpeg call that can fail, since
  // ErrorExit jumps to this point.
  if (setjmp(st.error.jump)) return TJpegResult::Failed;
  jpeg_create_decompress(c);
  st.created = true;
  jpeg_mem_src(c, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(c, TRUE);
  if (c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK) return TJpegResult::NotHandled;
  if (std::uint64_t(c->image_width) * c->image_height > (std::uint64_t(1) << 28)) return TJpegResult::NotHandled;
  if (c->progressive_mode) return TJpegResult::NotHandled;
  fullWidth = int(c->image_width);
  fullHeight = int(c->image_height);
  const unsigned longer = std::max(c->image_width, c->image_height);
  // Finds the smallest num/8 scale whose longer side, rounded up, still reaches maxSide. With
  // longer 4000 and maxSide 1000, num falls to 2 (1000 pixels) and stops there, because 1/8 would
  // give only 500.
  unsigned num = 8;
  while (num > 1 && (longer * (num - 1) + 7) / 8 >= unsigned(maxSide)) --num;
  c->scale_num = num;
  c->scale_denom = 8;
  // Bytes in the order B, G, R, A match a little-endian TColor32, so rows are decoded straight
  // into the bitmap.
  c->out_color_space = JCS_EXT_BGRA;
  c->dct_method = JDCT_ISLOW;
  jpeg_start_decompress(c);
  // The scaled output size is settled once jpeg_start_decompress has run.
  out.SetSize(int(c->output_width), int(c->output_height));
  while (c->output_scanline < c->output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(out.ScanLine(int(c->output_scanline)));
    if (jpeg_read_scanlines(c, &row, 1) != 1) ErrorExit(reinterpret_cast<j_common_ptr>(c));
  }
  jpeg_finish_decompress(c);
  return TJpegResult::Decoded;
}

// 2 x 2 averages; an odd last row or column is averaged with itself.
TBitmap32 Halved(const TBitmap32& src) {
  // A side of 1 stays 1; the min calls below then take the same pixel twice.
  const int w = std::max(1, src.Width() / 2), h = std::max(1, src.Height() / 2);
  TBitmap32 out(w, h);
  for (int y = 0; y < h; ++y) {
    const TColor32* r0 = src.ScanLine(std::min(2 * y, src.Height() - 1));
    const TColor32* r1 = src.ScanLine(std::min(2 * y + 1, src.Height() - 1));
    TColor32* o = out.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int x0 = std::min(2 * x, src.Width() - 1), x1 = std::min(2 * x + 1, src.Width() - 1);
      const TColor32 p[4] = {r0[x0], r0[x1], r1[x0], r1[x1]};
      unsigned a = 0, r = 0, g = 0, b = 0;
      for (TColor32 q : p) {
        const unsigned qa = q >> 24;
        a += qa;
        // Colours are weighted by alpha so that transparent pixels do not tint the result. One
        // opaque red pixel among three clear ones gives a = 255 and r = 65025, hence red 255 at
        // alpha 64.
        r += ((q >> 16) & 255) * qa;
        g += ((q >> 8) & 255) * qa;
        b += (q & 255) * qa;
      }
      o[x] = a == 0 ? 0u : gr::Color32((r + a / 2) / a, (g + a / 2) / a, (b + a / 2) / a, (a + 2) / 4);
    }
  }
  return out;
}

}  // namespace

TBitmap32 ThumbnailOf(const TBitmap32& picture, int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  TBitmap32 reduced;
  const TBitmap32* src = &picture;
  // Stops as soon as either side is within twice its goal: 1000 x 800 for 100 x 80 passes through
  // 500 x 400 and 250 x 200 to 125 x 100, and the resampler does the rest.
  while (src->Width() > 2 * width && src->Height() > 2 * height) {
    // src may already point at reduced; Halved builds a separate bitmap before the assignment
    // replaces it.
    reduced = Halved(*src);
    src = &reduced;
  }
  TBitmap32 out(width, height);
  if (src->Width() == width && src->Height() == height) {
    std::copy(src->Bits(), src->Bits() + std::size_t(width) * height, out.Bits());
  } else {
    // Draw mode and resampler are set on a copy because picture is const.
    TBitmap32 copy = *src;
    copy.SetDrawMode(gr::TDrawMode::dmOpaque);
    copy.SetResampler(gr::TResamplerKind::Linear);
    copy.DrawTo(out, out.BoundsRect());
  }
  return out;
}

std::unique_ptr<TBitmap32> LoadThumbnail(const std::string& fileName, int maxSide) {
  TBitmap32 picture;
  bool decoded = false;
  // The thumbnail's size follows the picture's own size, not that of its reduced decoding.
  int width = 0, height = 0;
  if (ImageFileType(fileName) == TImageFileType::itJPEG) {
    const std::vector<std::uint8_t> data = ReadFileBytes(fileName);
    TJpegState st;
    switch (DecodeReduced(st, data, maxSide, picture, width, height)) {
      case TJpegResult::Decoded: decoded = true; break;
      // A damaged JPEG is an error here and is not retried with the full reader; only NotHandled
      // falls through to it.
      case TJpegResult::Failed: throw std::runtime_error(st.error.message);
      case TJpegResult::NotHandled: break;
    }
  }
  if (!decoded) {
    LoadFromImageFile(picture, fileName);
    width = picture.Width();
    height = picture.Height();
  }
  // A container may hold no picture at all: the caller shows its error picture then.
  if (picture.Empty()) return std::make_unique<TBitmap32>();
  // A 1024 x 768 picture with maxSide 256 has x = 0.25 and becomes 256 x 192. For 1024 x 2 the
  // height floors to 0, which ThumbnailOf raises to 1.
  const double x = double(maxSide) / std::max(width, height);
  return std::make_unique<TBitmap32>(ThumbnailOf(picture, int(std::floor(width * x)), int(std::floor(height * x))));
}

}  // namespace storage
