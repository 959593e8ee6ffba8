#pragma once
// Picture files by extension: BMP, PNG, GIF, JPEG and TIFF read and written, picture containers
// read. The extension alone decides the format, never the content.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gr/Bitmap32.h"

namespace storage {

enum class TImageFileType { itUnknown, itProject, itBitmap, itPNG, itGIF, itJPEG, itTIFF, itContainer };

// The text from the last dot of the name (after the last '/'), lower-cased; "" without a dot.
std::string LowerFileExt(const std::string& fileName);
TImageFileType ImageFileType(const std::string& fileName);

// The key colour that marks transparency in GIF pictures: maroon, as a Windows colour 0x00BBGGRR.
inline constexpr std::uint32_t clMaroon = 0x000080;
inline constexpr gr::TColor32 clMaroon32 = 0xFF800000u;

// Replaces bitmap's size and pixels with the file's picture. For a project or unknown name the
// bitmap becomes a copy of fallback when one is given, else "Unknown file type" is raised. On
// failure the bitmap may already have changed: read into a fresh bitmap.
void LoadFromImageFile(gr::TBitmap32& bitmap, const std::string& fileName, const gr::TBitmap32* fallback = nullptr);
std::unique_ptr<gr::TBitmap32> CreateFromImageFile(const std::string& fileName,
                                                   const gr::TBitmap32* fallback = nullptr);
// Writes in the format of the name's extension, through a temporary file renamed over the
// target. A project, container or unknown extension writes nothing and reports nothing.
void SaveToImageFile(const gr::TBitmap32& bitmap, const std::string& fileName);

// What a picture file's header says, read without decoding its pixels.
struct TImageHeader {
  TImageFileType type = TImageFileType::itUnknown;  // the format read (a container's payload format)
  int width = 0, height = 0;                        // the size LoadFromImageFile gives
};
// The header of a BMP, PNG, GIF, JPEG, TIFF or container file. A damaged header raises the
// reader's message, a project or unknown name "Unknown file type"; pixels are not examined, so
// a file whose pixels are cut short still gives its header.
TImageHeader ReadImageHeader(const std::string& fileName);
// The same for a picture file of the given type held in memory.
TImageHeader ReadImageHeaderFromMemory(TImageFileType type, const std::uint8_t* data, std::size_t size,
                                       const std::string& fileName = std::string());

// Decodes a whole picture file held in memory with the rules of type (BMP, PNG, GIF, JPEG or
// TIFF; any other type raises "Invalig graphic format"). fileName only fills messages.
void LoadImageFromMemory(gr::TBitmap32& bitmap, TImageFileType type, const std::uint8_t* data, std::size_t size,
                         const std::string& fileName = std::string());
// Encodes as type (BMP, PNG, GIF, JPEG or TIFF) into an open, seekable file.
void SaveImageToFile(const gr::TBitmap32& bitmap, TImageFileType type, std::FILE* file,
                     const std::string& fileName = std::string());

// Alpha 0 for every pixel whose red, green and blue are those of color (a Windows colour).
void MakeColorTransparent(gr::TBitmap32& bitmap, std::uint32_t color);

// TIFF through libtiff: the first image as RGBA; written as LZW RGB strips without alpha.
gr::TBitmap32 LoadTiffFile(const std::string& fileName);
void SaveToTiffFile(const gr::TBitmap32& bitmap, const std::string& fileName);
// Rows per strip of a written TIFF: 262144 div (3 * width), at most height, at least 1.
int TiffRowsPerStrip(int width, int height);

// The whole file; raises "Unable to open file: %s" when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::string& fileName);

}  // namespace storage
