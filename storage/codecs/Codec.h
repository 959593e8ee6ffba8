#pragma once
// Inside storage/_GR32: the row of its codec table, each codec's reader and writer, and the
// limits every reader applies. Not for use outside storage/.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "gr/Bitmap32.h"
#include "storage/_GR32.h"

namespace storage::codecs {

[[noreturn]] inline void Fail(const std::string& message) { throw std::runtime_error(message); }

// A damaged file must not make us allocate far more than its bytes can encode. Each format gives
// its best compression ratio (pixels a byte); small pictures always pass.
inline constexpr std::uint64_t kFreePixels = std::uint64_t(1) << 22;
inline constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;
inline bool WithinBudget(std::uint64_t width, std::uint64_t height, std::size_t fileSize,
                         std::uint64_t pixelsPerByte) {
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  const std::uint64_t pixels = width * height;
  if (pixels > kMaxPixels) return false;
  return pixels <= kFreePixels || pixels / pixelsPerByte <= fileSize;
}

// Every reader refuses a picture of more than kMaxPixels as soon as it knows the size, whatever
// the file holds: the user is told the real reason.
inline void CheckPictureSize(std::uint64_t width, std::uint64_t height) {
  static_assert(kMaxPixels == 268435456, "the message states the limit");
  if (width * height > kMaxPixels)
    Fail("The picture is too large (" + std::to_string(width) + " \u00D7 " + std::to_string(height) +
         " pixels; at most 268,435,456 pixels).");
}

// A whole file in memory into bitmap; fileName only fills messages.
using ReadCodec = void (*)(gr::TBitmap32& bitmap, const std::uint8_t* data, std::size_t size,
                           const std::string& fileName);
// bitmap into an open, seekable file; fileName only fills messages.
using WriteCodec = void (*)(const gr::TBitmap32& bitmap, std::FILE* file, const std::string& fileName);

// The same from an open file of size bytes, read as needed rather than held whole.
using ReadFileCodec = void (*)(gr::TBitmap32& bitmap, std::FILE* file, std::uint64_t size,
                               const std::string& fileName);
// Width and height from the header of an open file of size bytes, without decoding pixels.
// It raises what the reader raises for a damaged header and refuses what the reader refuses
// by size alone.
using ReadHeaderCodec = TImageHeader (*)(std::FILE* file, std::uint64_t size, const std::string& fileName);

struct Codec {
  TImageFileType type;
  std::array<std::string_view, 2> extensions;  // lower case with the dot; "" for none
  ReadCodec read;
  WriteCodec write;
  ReadHeaderCodec readHeader;
  ReadFileCodec readFile;  // null: the file is read whole and given to read
};

// Reads up to size bytes from the file's current position; fewer only at its end.
inline std::size_t ReadUpTo(std::FILE* file, void* out, std::size_t size) { return std::fread(out, 1, size, file); }

TImageHeader ReadBmpHeader(std::FILE* file, std::uint64_t size, const std::string& fileName);
void ReadBmpFile(gr::TBitmap32& bitmap, std::FILE* file, std::uint64_t size, const std::string& fileName);
TImageHeader ReadPngHeader(std::FILE* file, std::uint64_t size, const std::string& fileName);
TImageHeader ReadGifHeader(std::FILE* file, std::uint64_t size, const std::string& fileName);
TImageHeader ReadJpegHeader(std::FILE* file, std::uint64_t size, const std::string& fileName);
void ReadJpegFile(gr::TBitmap32& bitmap, std::FILE* file, std::uint64_t size, const std::string& fileName);
TImageHeader ReadTiffHeader(std::FILE* file, std::uint64_t size, const std::string& fileName);

void DecodeBmp(gr::TBitmap32& bitmap, const std::uint8_t* data, std::size_t size, const std::string& fileName);
void EncodeBmp(const gr::TBitmap32& bitmap, std::FILE* file, const std::string& fileName);
void DecodePng(gr::TBitmap32& bitmap, const std::uint8_t* data, std::size_t size, const std::string& fileName);
void EncodePng(const gr::TBitmap32& bitmap, std::FILE* file, const std::string& fileName);
void DecodeGif(gr::TBitmap32& bitmap, const std::uint8_t* data, std::size_t size, const std::string& fileName);
void EncodeGif(const gr::TBitmap32& bitmap, std::FILE* file, const std::string& fileName);
void DecodeJpeg(gr::TBitmap32& bitmap, const std::uint8_t* data, std::size_t size, const std::string& fileName);
void EncodeJpeg(const gr::TBitmap32& bitmap, std::FILE* file, const std::string& fileName);
void DecodeTiff(gr::TBitmap32& bitmap, const std::uint8_t* data, std::size_t size, const std::string& fileName);
void EncodeTiff(const gr::TBitmap32& bitmap, std::FILE* file, const std::string& fileName);

}  // namespace storage::codecs
