/*
 * Chooses a codec from a table by file extension and uses it to read, probe or write a picture.
 * ImageFileType turns a name into a type and FindCodec turns the type into a table entry;
 * projects, containers and unknown names have none, so each caller settles those cases itself.
 * Loading streams from an open file where the codec offers that, and otherwise reads the whole
 * file into memory first. Pictures without pixels are refused after loading and before the codec
 * table's writers run. The path functions write through WriteFileAtomically, while SaveImageToFile
 * writes to the caller's open file.
 */
#include "storage/_GR32.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <new>

#include "storage/KXMImg.h"
#include "storage/SafeFile.h"
#include "storage/codecs/Codec.h"

namespace storage {

using codecs::Fail;
using gr::TBitmap32;
using gr::TColor32;

namespace {

// Every picture format, in the order the extensions are tried.
constexpr codecs::Codec kCodecs[] = {
    {TImageFileType::itBitmap, {".bmp"}, codecs::DecodeBmp, codecs::EncodeBmp, codecs::ReadBmpHeader,
     codecs::ReadBmpFile},
    {TImageFileType::itPNG, {".png"}, codecs::DecodePng, codecs::EncodePng, codecs::ReadPngHeader, nullptr},
    {TImageFileType::itGIF, {".gif"}, codecs::DecodeGif, codecs::EncodeGif, codecs::ReadGifHeader, nullptr},
    {TImageFileType::itJPEG, {".jpeg", ".jpg"}, codecs::DecodeJpeg, codecs::EncodeJpeg, codecs::ReadJpegHeader,
     codecs::ReadJpegFile},
    {TImageFileType::itTIFF, {".tif", ".tiff"}, codecs::DecodeTiff, codecs::EncodeTiff, codecs::ReadTiffHeader,
     nullptr},
};

// The result points into the constant table, so it stays valid for the whole run and nobody frees
// it. Null is an ordinary answer, and callers test for it before use.
const codecs::Codec* FindCodec(TImageFileType type) {
  for (const codecs::Codec& codec : kCodecs)
    if (codec.type == type) return &codec;
  return nullptr;
}

}  // namespace

// A dot before the last slash belongs to a directory: "/a.b/c" has its dot at 2 and its slash at
// 4, so the result is empty. "x/Photo.JPG" gives ".jpg".
std::string LowerFileExt(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = fileName.substr(dot);
  // tolower is undefined for negative values other than EOF, and a plain char may be negative for
  // bytes above 127, hence the cast.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The container test comes last, so an extension listed in the codec table can't be taken for a
// container.
TImageFileType ImageFileType(const std::string& fileName) {
  const std::string ext = LowerFileExt(fileName);
  if (ext == ".qvp") return TImageFileType::itProject;
  for (const codecs::Codec& codec : kCodecs)
    for (std::string_view e : codec.extensions)
      if (!e.empty() && ext == e) return codec.type;
  return IsContainerFile(fileName) ? TImageFileType::itContainer : TImageFileType::itUnknown;
}

// Opening at the end makes tellg return the file's size, so the buffer is allocated once. An empty
// file gives an empty vector, not an error; the decoders decide what that means.
std::vector<std::uint8_t> ReadFileBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary | std::ios::ate);
  if (!in) Fail("Unable to open file: " + fileName);
  const std::streamoff size = in.tellg();
  if (size < 0) Fail("Unable to open file: " + fileName);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) Fail("Unable to open file: " + fileName);
  return data;
}

// The key has alpha 0, so storing it clears a matching pixel's alpha and keeps its colour. The
// comparison ignores alpha: with the key 0x00800000, both 0xFF800000 and 0x40800000 become
// 0x00800000.
void MakeColorTransparent(TBitmap32& bitmap, std::uint32_t color) {
  const TColor32 key = gr::WinColorToColor32(color) & 0x00FFFFFFu;
  TColor32* p = bitmap.Bits();
  const std::size_t n = std::size_t(bitmap.Width()) * bitmap.Height();
  for (std::size_t i = 0; i < n; ++i)
    if ((p[i] & 0x00FFFFFFu) == key) p[i] = key;
  bitmap.Changed();
}

namespace {

// A picture without pixels is no picture: refused here, it never reaches a writer either.
void Decode(const codecs::Codec& codec, TBitmap32& bitmap, const std::uint8_t* data, std::size_t size,
            const std::string& fileName) {
  codec.read(bitmap, data, size, fileName);
  if (bitmap.Empty()) Fail("Invalid bitmap");
}

void RefuseEmpty(const TBitmap32& bitmap, const std::string& fileName) {
  if (bitmap.Empty()) Fail("Failed to write file: " + fileName);
}

}  // namespace

void LoadImageFromMemory(TBitmap32& bitmap, TImageFileType type, const std::uint8_t* data, std::size_t size,
                         const std::string& fileName) {
  const codecs::Codec* codec = FindCodec(type);
  if (!codec) Fail("Invalig graphic format");
  Decode(*codec, bitmap, data, size, fileName);
}

void SaveImageToFile(const TBitmap32& bitmap, TImageFileType type, std::FILE* file, const std::string& fileName) {
  const codecs::Codec* codec = FindCodec(type);
  if (!codec) Fail("Unsupported image format");
  RefuseEmpty(bitmap, fileName);
  codec->write(bitmap, file, fileName);
}

namespace {

// An open file and its size; "Unable to open file: %s" when it cannot be read.
struct OpenFile {
  std::FILE* file = nullptr;
  std::uint64_t size = 0;
  // A destructor does not run for an object whose constructor throws, so the file is closed by
  // hand before Fail. The S_ISREG test matters because fopen can succeed on a directory, and
  // st_size is only a usable length for a regular file.
  explicit OpenFile(const std::string& fileName) {
    file = std::fopen(fileName.c_str(), "rb");
    struct stat st;
    if (!file || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
      if (file) std::fclose(file);
      Fail("Unable to open file: " + fileName);
    }
    size = std::uint64_t(st.st_size);
  }
  ~OpenFile() { std::fclose(file); }
  // A copy would close the same FILE twice.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

}  // namespace

// The fallback serves only names without a codec. A recognised picture that can't be read or
// decoded still raises its error, even when a fallback was given.
void LoadFromImageFile(TBitmap32& bitmap, const std::string& fileName, const TBitmap32* fallback) {
  const TImageFileType type = ImageFileType(fileName);
  if (type == TImageFileType::itContainer) {
    LoadContainerGraphic(bitmap, fileName);
    return;
  }
  const codecs::Codec* codec = FindCodec(type);
  if (!codec) {
    if (!fallback) Fail("Unknown file type");
    bitmap.Assign(*fallback);
    return;
  }
  if (codec->readFile) {
    OpenFile in(fileName);
    codec->readFile(bitmap, in.file, in.size, fileName);
    if (bitmap.Empty()) Fail("Invalid bitmap");
    return;
  }
  const std::vector<std::uint8_t> data = ReadFileBytes(fileName);
  Decode(*codec, bitmap, data.data(), data.size(), fileName);
}

TImageHeader ReadImageHeaderFromMemory(TImageFileType type, const std::uint8_t* data, std::size_t size,
                                       const std::string& fileName) {
  const codecs::Codec* codec = FindCodec(type);
  if (!codec) Fail("Invalig graphic format");
  // An empty buffer may have no address; fmemopen wants one.
  static std::uint8_t none = 0;
  // The "rb" mode never writes to the buffer, so casting away const leaves the caller's data
  // unchanged.
  std::FILE* f = fmemopen(size ? const_cast<std::uint8_t*>(data) : &none, size, "rb");
  if (!f) throw std::bad_alloc();
  // Closes the stream on every way out, including an exception from readHeader or the size check
  // below.
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  TImageHeader header = codec->readHeader(f, size, fileName);
  if (header.width <= 0 || header.height <= 0) Fail("Invalid bitmap");
  header.type = type;
  return header;
}

// A container is read and unscrambled whole in memory. Its payload extension is then joined to a
// made-up name so that ImageFileType can pick the codec, and the header returned carries the
// payload's type instead of itContainer.
TImageHeader ReadImageHeader(const std::string& fileName) {
  const TImageFileType type = ImageFileType(fileName);
  if (type == TImageFileType::itContainer) {
    std::vector<std::uint8_t> data = ReadFileBytes(fileName);
    UnscrambleContainer(data.data(), data.size());
    return ReadImageHeaderFromMemory(ImageFileType("payload" + ContainerPayloadExtension(LowerFileExt(fileName))),
                                     data.data(), data.size(), fileName);
  }
  const codecs::Codec* codec = FindCodec(type);
  if (!codec) Fail("Unknown file type");
  OpenFile in(fileName);
  TImageHeader header = codec->readHeader(in.file, in.size, fileName);
  // As reading does: a picture without pixels is none.
  if (header.width <= 0 || header.height <= 0) Fail("Invalid bitmap");
  header.type = type;
  return header;
}

TBitmap32 LoadTiffFile(const std::string& fileName) {
  const std::vector<std::uint8_t> data = ReadFileBytes(fileName);
  TBitmap32 bitmap;
  codecs::DecodeTiff(bitmap, data.data(), data.size(), fileName);
  return bitmap;
}

// Writes TIFF whatever the extension of fileName, unlike SaveToImageFile.
void SaveToTiffFile(const TBitmap32& bitmap, const std::string& fileName) {
  WriteFileAtomically(fileName, [&](std::FILE* f) { codecs::EncodeTiff(bitmap, f, fileName); });
}

std::unique_ptr<TBitmap32> CreateFromImageFile(const std::string& fileName, const TBitmap32* fallback) {
  auto bitmap = std::make_unique<TBitmap32>();
  LoadFromImageFile(*bitmap, fileName, fallback);
  return bitmap;
}

void SaveToImageFile(const TBitmap32& bitmap, const std::string& fileName) {
  const codecs::Codec* codec = FindCodec(ImageFileType(fileName));
  if (!codec) return;  // projects, containers and unknown names are not written here
  // Checked before WriteFileAtomically is entered, so refusing an empty picture leaves an existing
  // target as it was.
  RefuseEmpty(bitmap, fileName);
  WriteFileAtomically(fileName, [&](std::FILE* f) { codec->write(bitmap, f, fileName); });
}

}  // namespace storage
