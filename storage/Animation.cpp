/*
 * Writes a list of pictures as an animated GIF, a Flash movie or an animated WebP. SaveAnimation
 * picks the writer by extension, and each writer checks the frame rate before it touches a file.
 * The GIF path first reduces the frames to palettes in parallel, then writes them in order from
 * one thread, pairing frame i with reduction i. The WebP path builds the complete animation in
 * memory and writes it in one go, while the Flash path leaves numbered JPEG files for cp_SWF to
 * assemble. Apart from the false of SaveAnimation, failures travel as exceptions.
 */
#include "storage/Animation.h"

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "gr/ThreadPool.h"
#include "storage/SafeFile.h"
#include "storage/SwfWriter.h"
#include "storage/_GR32.h"
#include "storage/codecs/GifPalette.h"

namespace storage {

using gr::TBitmap32;
using gr::TColor32;
using storage::codecs::GifFail;

namespace {

// Runs before the rate is used as a divisor for delays and timestamps, so a zero never reaches
// those divisions.
void CheckRate(const TAnimationOptions& options) {
  if (options.FramesPerSecond < 1) throw std::invalid_argument("Frames per second must be at least 1");
}

// Width and height are maximised separately and may come from different frames: 40 x 10 and 20 x
// 30 give 40 x 30. An empty list gives 0 x 0.
void LargestSize(const std::vector<TBitmap32>& frames, int& width, int& height) {
  width = height = 0;
  for (const TBitmap32& f : frames) {
    width = std::max(width, f.Width());
    height = std::max(height, f.Height());
  }
}

// One frame reduced to a palette: its indices and colour map.
struct GifFrame {
  // One byte per pixel, row after row without padding, so pixel (x, y) is at y * width + x.
  std::vector<std::uint8_t> indices;
  liq_palette palette{};
};

// Each pixel goes to the palette reduction with alpha 255, whatever the frame holds, so the key
// colour competes for palette entries like any other colour.
GifFrame ReduceFrame(const TBitmap32& frame, const std::string& fileName) {
  const int w = frame.Width(), h = frame.Height();
  const std::size_t n = std::size_t(w) * h;
  std::vector<liq_color> rgba(n);
  const TColor32* src = frame.Bits();
  for (std::size_t i = 0; i < n; ++i) {
    const TColor32 c = src[i];
    rgba[i] = liq_color{std::uint8_t(gr::RedComponent(c)), std::uint8_t(gr::GreenComponent(c)),
                        std::uint8_t(gr::BlueComponent(c)), 255};
  }
  GifFrame out;
  out.indices.resize(n);
  if (!codecs::ReducePalette(rgba.data(), w, h, out.indices.data(), out.palette))
    throw std::runtime_error("Failed to write file: " + fileName);
  return out;
}

// The data block is a sub-block number, 1, followed by the loop count as 16 bits, low byte first.
void PutNetscapeLoop(GifFileType* gif, unsigned loops) {
  static const GifByteType kApp[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  const GifByteType count[3] = {1, GifByteType(loops & 0xFF), GifByteType(loops >> 8)};
  if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, 11, kApp) == GIF_ERROR || EGifPutExtensionBlock(gif, 3, count) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif) == GIF_ERROR)
    GifFail(gif->Error);
}

void WriteGif(const std::vector<TBitmap32>& frames, const std::vector<GifFrame>& reduced,
              const TAnimationOptions& options, std::FILE* f) {
  int width = 0, height = 0;
  LargestSize(frames, width, height);
  codecs::TGifFileWriter gif(f);
  // No global colour map is given, so each image has to bring its own local one.
  if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr) == GIF_ERROR) GifFail(gif->Error);
  const int delay = GifFrameDelay(options.FramesPerSecond);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const TBitmap32& frame = frames[i];
    const GifFrame& r = reduced[i];
    const int w = frame.Width(), h = frame.Height();
    if (i == 0) PutNetscapeLoop(gif.get(), options.Loop ? 0 : 1);
    // Flags, the delay with its low byte first, and the transparent index. At 1 frame per second
    // the delay is 100, which is the largest a checked rate can give.
    GifByteType control[4] = {0, GifByteType(delay & 0xFF), GifByteType(delay >> 8), 0};
    if (i > 0) {
      control[0] = 1;  // transparent colour given
      // The last row starts at (h - 1) * w, index 8 in a 4 x 3 frame. The frame must not be empty,
      // which SaveAnimationGif has checked.
      control[3] = r.indices[std::size_t(h - 1) * w];
    }
    if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR) GifFail(gif->Error);
    // giflib makes colour maps only in power-of-two sizes and returns null for others, so 5
    // colours get a map of 8.
    int mapSize = 2;
    while (mapSize < int(r.palette.count)) mapSize *= 2;
    ColorMapObject* map = GifMakeMapObject(mapSize, nullptr);
    if (!map) throw std::bad_alloc();
    // EGifPutImageDesc keeps its own copy of the map, so this one is freed at the end of each
    // round, and also when an exception leaves the loop.
    struct MapGuard {
      ColorMapObject* m;
      ~MapGuard() { GifFreeMapObject(m); }
    } mapGuard{map};
    for (int c = 0; c < int(r.palette.count); ++c)
      map->Colors[c] = GifColorType{r.palette.entries[c].r, r.palette.entries[c].g, r.palette.entries[c].b};
    if (EGifPutImageDesc(gif.get(), 0, 0, w, h, false, map) == GIF_ERROR) GifFail(gif->Error);
    for (int y = 0; y < h; ++y)
      if (EGifPutLine(gif.get(), const_cast<GifPixelType*>(r.indices.data()) + std::size_t(y) * w, w) == GIF_ERROR)
        GifFail(gif->Error);
  }
  gif.Close();
}

}  // namespace

// Only alpha 0 turns into the key: 0x00123456 becomes 0xFFFBFCFD, while 0x80FF0000 keeps its red
// and becomes 0xFFFF0000 without blending.
void KeyAnimationFrame(TBitmap32& picture) {
  TColor32* p = picture.Bits();
  const std::size_t n = std::size_t(picture.Width()) * picture.Height();
  for (std::size_t i = 0; i < n; ++i) p[i] = gr::AlphaComponent(p[i]) == 0 ? clAnimationKey32 : (p[i] | 0xFF000000u);
}

// 30 frames per second give 3.33, so 3; 8 give 12.5, which goes to the even 12. The rate must not
// be 0.
int GifFrameDelay(int framesPerSecond) { return int(std::nearbyint(100.0 / framesPerSecond)); }

void SaveAnimationGif(const std::vector<TBitmap32>& frames, const TAnimationOptions& options,
                      const std::string& fileName) {
  // Rate and sizes are checked for the whole list before any work starts. GIF stores widths and
  // heights in 16 bits, hence the limit of 65535.
  CheckRate(options);
  for (const TBitmap32& f : frames)
    if (f.Width() <= 0 || f.Height() <= 0 || f.Width() > 65535 || f.Height() > 65535)
      throw std::runtime_error("Failed to write file: " + fileName);
  // The palettes are the slow part and independent of one another; the file is written in order.
  std::vector<GifFrame> reduced(frames.size());
  // The vector already has its full size and each index is written by one range only, so the
  // workers need no lock.
  gr::ParallelFor(
      int(frames.size()),
      [&](int begin, int end) {
        for (int i = begin; i < end; ++i) reduced[std::size_t(i)] = ReduceFrame(frames[std::size_t(i)], fileName);
      },
      1);
  WriteFileAtomically(fileName, [&](std::FILE* f) { WriteGif(frames, reduced, options, f); });
}

void SaveAnimationSwf(const std::vector<TBitmap32>& frames, const TAnimationOptions& options,
                      const std::string& fileName) {
  CheckRate(options);
  int width = 0, height = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // For "a.swf" the frames become "a.swf_1_", "a.swf_2_" and so on. They must exist before
    // cp_SWF runs, because it receives only their count, the size and the name.
    WriteFileAtomically(fileName + "_" + std::to_string(i + 1) + "_", [&](std::FILE* f) {
      SaveImageToFile(frames[i], TImageFileType::itJPEG, f, fileName);
    });
  }
  LargestSize(frames, width, height);
  cp_SWF(options.FramesPerSecond, int(frames.size()), width, height, fileName);
}

void SaveAnimationWebp(const std::vector<TBitmap32>& frames, const TAnimationOptions& options,
                       const std::string& fileName) {
  CheckRate(options);
  int width = 0, height = 0;
  LargestSize(frames, width, height);
  WebPAnimEncoderOptions animOptions;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&animOptions) || !WebPConfigInit(&config))
    throw std::runtime_error("Failed to write file: " + fileName);
  animOptions.anim_params.loop_count = options.Loop ? 0 : 1;
  animOptions.anim_params.bgcolor = 0xFFFFFFFFu;
  config.quality = 80;
  config.thread_level = 1;
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &animOptions);
  if (!encoder) throw std::runtime_error("Failed to write file: " + fileName);
  WebPData data;
  WebPDataInit(&data);
  // Declared after WebPDataInit, so clearing the data is valid even if an exception comes before
  // anything was assembled.
  struct Guard {
    WebPAnimEncoder* e;
    WebPData* d;
    ~Guard() {
      WebPAnimEncoderDelete(e);
      WebPDataClear(d);
    }
  } guard{encoder, &data};
  // Each time is computed from the frame's index, so rounding errors do not add up: at 30 frames
  // per second the frames start at 0, 33, 67 and 100 ms.
  auto timestamp = [&](std::size_t i) { return int(std::nearbyint(1000.0 * double(i) / options.FramesPerSecond)); };
  TBitmap32 canvas;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const TBitmap32* frame = &frames[i];
    // The encoder takes only pictures of the canvas size. The canvas is reused between frames, so
    // it is cleared each time to keep an earlier frame from showing around a smaller one.
    if (frame->Width() != width || frame->Height() != height) {
      canvas.SetSize(width, height);
      canvas.Clear(gr::clTransparent32);
      for (int y = 0; y < frame->Height(); ++y)
        std::copy_n(frame->ScanLine(y), frame->Width(), canvas.ScanLine(y));
      frame = &canvas;
    }
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) throw std::runtime_error("Failed to write file: " + fileName);
    // The import reads this flag and the size to allocate its buffer, so they are set first.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    // TColor32 lies in memory as B, G, R, A.
    const bool ok = WebPPictureImportBGRA(&picture, reinterpret_cast<const std::uint8_t*>(frame->Bits()), width * 4) &&
                    WebPAnimEncoderAdd(encoder, &picture, timestamp(i), &config);
    // Freed before the result is tested, so the throw below does not leak the picture.
    WebPPictureFree(&picture);
    if (!ok) throw std::runtime_error("Failed to write file: " + fileName);
  }
  // The null frame only marks the end time and so gives the last frame its duration: 3 frames at
  // 10 per second end at 300 ms.
  if (!WebPAnimEncoderAdd(encoder, nullptr, timestamp(frames.size()), nullptr) ||
      !WebPAnimEncoderAssemble(encoder, &data))
    throw std::runtime_error("Failed to write file: " + fileName);
  WriteFileAtomically(fileName, [&](std::FILE* f) { std::fwrite(data.bytes, 1, data.size, f); });
}

// False means that no writer was started.
bool SaveAnimation(const std::vector<TBitmap32>& frames, const TAnimationOptions& options,
                   const std::string& fileName) {
  if (frames.empty()) return false;
  const std::string ext = LowerFileExt(fileName);
  if (ext == ".gif")
    SaveAnimationGif(frames, options, fileName);
  else if (ext == ".swf")
    SaveAnimationSwf(frames, options, fileName);
  else if (ext == ".webp")
    SaveAnimationWebp(frames, options, fileName);
  else
    return false;
  return true;
}

}  // namespace storage
