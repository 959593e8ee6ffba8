/*
 * Saves and loads a layered project as one binary stream: four bytes ending in the version, the
 * layer count, active index and canvas size, then the layer records one after another.
 * WriteProject sends it through WriteStreamAtomically. ReadProject parses the bytes in memory
 * through Reader, while ReadProjectOutline walks the same records in the file through FileReader
 * and keeps sizes instead of pixels. The two parsers are separate code with shared checks, so a
 * change of format has to be made in WriteLayer, ReadLayer and ReadProjectOutline together.
 */
#include "storage/VantorStorage.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "storage/SafeFile.h"
#include "storage/_GR32.h"

static_assert(std::endian::native == std::endian::little, "pixels and numbers are stored little-endian");

namespace storage {
namespace {

constexpr const char* kInvalid = "Invalid file format";
constexpr std::size_t kBmpHeader = 54;
constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t(1) << 28;
// Opening allocates the canvas, so its size answers to the pixels the file holds: sixteen times
// the background's, or a small canvas whatever the background.
constexpr std::uint64_t kCanvasPerBackgroundPixel = 16;
constexpr std::uint64_t kFreeCanvasPixels = std::uint64_t(1) << 22;
// Layers may stick out of the canvas, by four times its longer side (at least 4096 pixels, at
// most 2^28), which keeps every coordinate and size well inside the int range.
constexpr double kMarginPerSide = 4;
constexpr double kMinMargin = 4096;
constexpr double kMaxMargin = double(1 << 28);
constexpr float kMaxAngle = 65536;  // radians; beyond it a float has no sensible angle left

[[noreturn]] void Invalid() { throw std::runtime_error(kInvalid); }

// ---- writing ----

void WriteBytes(std::ostream& out, const void* p, std::size_t n) {
  // An empty text or bitmap comes here with n = 0, and its pointer is then not used.
  if (n == 0) return;
  out.write(static_cast<const char*>(p), std::streamsize(n));
}
void WriteU8(std::ostream& out, std::uint8_t v) { WriteBytes(out, &v, 1); }
void WriteI32(std::ostream& out, std::int32_t v) { WriteBytes(out, &v, 4); }
void WriteU32(std::ostream& out, std::uint32_t v) { WriteBytes(out, &v, 4); }
void WriteF32(std::ostream& out, float v) { WriteBytes(out, &v, 4); }

// The count is in UTF-16 units, not bytes, and no terminator follows: "ab" is stored as the number
// 2 and four bytes.
void WriteString(std::ostream& out, const std::u16string& s) {
  if (s.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) throw std::length_error("Text too long");
  WriteI32(out, std::int32_t(s.size()));
  WriteBytes(out, s.data(), s.size() * 2);
}

// ReadFont and ReadProjectOutline take these fields in the same order.
void WriteFont(std::ostream& out, const TProjectFont& f) {
  WriteString(out, f.name);
  WriteI32(out, f.size);
  WriteU32(out, f.color);
  WriteU8(out, f.style);
}

// The 32-bit top-down form: a 54-byte header and the rows from the top.
void WriteBitmap(std::ostream& out, const gr::TBitmap32& b) {
  const std::uint32_t pixelBytes = std::uint32_t(b.Width()) * std::uint32_t(b.Height()) * 4;
  // Fields not set below stay zero, among them the compression field at offset 30, which
  // ReadBitmap requires to be zero for its direct path.
  std::uint8_t h[kBmpHeader] = {'B', 'M'};
  auto put32 = [&](int at, std::uint32_t v) { std::memcpy(h + at, &v, 4); };
  auto put16 = [&](int at, std::uint16_t v) { std::memcpy(h + at, &v, 2); };
  put32(2, std::uint32_t(kBmpHeader) + pixelBytes);
  put32(10, kBmpHeader);
  put32(14, 40);
  put32(18, std::uint32_t(b.Width()));
  // A negative height marks a BMP as top-down, so the rows can be written in one block as they lie
  // in memory. Widening to 64 bits comes before the negation; a height of 2 is stored as
  // 0xFFFFFFFE.
  put32(22, std::uint32_t(-std::int64_t(b.Height())));
  put16(26, 1);
  put16(28, 32);
  put32(34, pixelBytes);
  WriteBytes(out, h, sizeof h);
  WriteBytes(out, b.Bits(), pixelBytes);
}

// The kind byte comes first because it tells the reader whether a font and text or a bitmap ends
// the record.
void WriteLayer(std::ostream& out, const TProjectLayer& l) {
  WriteU8(out, std::uint8_t(l.kind));
  WriteF32(out, l.home.Left);
  WriteF32(out, l.home.Top);
  WriteF32(out, l.home.Right);
  WriteF32(out, l.home.Bottom);
  WriteF32(out, l.angle);
  WriteI32(out, l.opacity);
  if (l.kind == TProjectLayerKind::Text) {
    WriteFont(out, l.font);
    WriteString(out, l.text);
  } else {
    WriteBitmap(out, l.bitmap);
  }
}

// ---- reading ----

// Every read is checked against what is left, so nothing is sized from a number alone.
class Reader {
 public:
  // Keeps a pointer into the caller's bytes without copying them, so they must outlive the Reader.
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), left_(n) {}
  std::size_t Left() const { return left_; }
  const std::uint8_t* Here() const { return p_; }
  void Skip(std::size_t n) {
    Need(n);
    p_ += n;
    left_ -= n;
  }
  void Read(void* dst, std::size_t n) {
    // Returns before memcpy, since an empty destination may have no valid pointer.
    if (n == 0) return;
    Need(n);
    std::memcpy(dst, p_, n);
    Skip(n);
  }
  std::uint8_t U8() {
    std::uint8_t v;
    Read(&v, 1);
    return v;
  }
  std::int32_t I32() {
    std::int32_t v;
    Read(&v, 4);
    return v;
  }
  std::uint32_t U32() {
    std::uint32_t v;
    Read(&v, 4);
    return v;
  }
  float F32() {
    float v;
    Read(&v, 4);
    return v;
  }
  void Need(std::size_t n) const {
    // Compares counts instead of advancing the pointer, so a huge n cannot wrap round and pass.
    if (n > left_) Invalid();
  }

 private:
  const std::uint8_t* p_;
  std::size_t left_;
};

std::u16string ReadString(Reader& r) {
  const std::int32_t count = r.I32();
  if (count < 0) Invalid();
  // Checked before the string is allocated: a false count of two thousand million is refused
  // instead of reserving about 4 GB.
  r.Need(std::size_t(count) * 2);
  std::u16string s(std::size_t(count), u'\0');
  r.Read(s.data(), s.size() * 2);
  return s;
}

TProjectFont ReadFont(Reader& r) {
  TProjectFont f;
  f.name = ReadString(r);
  f.size = r.I32();
  f.color = r.U32();
  f.style = r.U8();
  return f;
}

// Copied with memcpy because header fields such as the one at offset 18 need not be aligned for a
// direct load.
std::uint16_t Get16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
std::uint32_t Get32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Leaves r just past the bitmap on both paths, so that the next layer starts in the right place.
// Until a path is chosen the header is only looked at, not consumed.
void ReadBitmap(Reader& r, gr::TBitmap32& b) {
  r.Need(kBmpHeader);
  const std::uint8_t* h = r.Here();
  if (h[0] == 'B' && h[1] == 'M' && Get16(h + 26) == 1 && Get16(h + 28) == 32 && Get32(h + 30) == 0) {
    // The form the program writes; the size and offset fields are not used.
    const std::int32_t w = std::int32_t(Get32(h + 18)), hh = std::int32_t(Get32(h + 22));
    // The smallest 32-bit integer has no positive counterpart, so it is refused before hh is
    // negated.
    if (w < 0 || hh == std::numeric_limits<std::int32_t>::min()) Invalid();
    const int height = hh < 0 ? -hh : hh;
    r.Skip(kBmpHeader);
    // Both factors are below 2^31, so the product times 4 still fits in 64 bits. The comparison
    // with what is left then comes before SetSize allocates anything.
    const std::uint64_t bytes = std::uint64_t(w) * std::uint64_t(height) * 4;
    if (bytes > r.Left()) Invalid();
    // If either side is zero the bitmap becomes 0 x 0, and the record ends after its header.
    if (bytes == 0) {
      b.SetSize(0, 0);
      return;
    }
    b.SetSize(w, height);
    const std::size_t row = std::size_t(w) * 4;
    // A positive height means the rows are stored from the bottom: with three rows, the first one
    // read goes to row 2.
    for (int y = 0; y < height; ++y) r.Read(b.ScanLine(hh <= 0 ? y : height - 1 - y), row);
    return;
  }
  // Any other bitmap goes to the general decoder; the file header's size says how long it is.
  const std::uint32_t size = Get32(h + 2);
  // The size counts from the start of the header, which has not been skipped yet, so it is
  // compared with everything left.
  if (h[0] != 'B' || h[1] != 'M' || size < kBmpHeader || size > r.Left()) Invalid();
  try {
    LoadImageFromMemory(b, TImageFileType::itBitmap, h, size);
  } catch (const std::exception&) {
    // Decoder errors are replaced by the same message as other malformed content.
    Invalid();
  }
  r.Skip(size);
}

TProjectLayer ReadLayer(Reader& r, std::uint8_t version) {
  TProjectLayer l;
  // Version 0 records have no kind byte, so the layer keeps its initial kind. Opacity is stored
  // from version 2 on; older layers get 100.
  if (version >= 1) {
    const std::uint8_t kind = r.U8();
    // Tested before the cast, so that the enum holds only the two kinds the format knows.
    if (kind > 1) Invalid();
    l.kind = TProjectLayerKind(kind);
  }
  l.home.Left = r.F32();
  l.home.Top = r.F32();
  l.home.Right = r.F32();
  l.home.Bottom = r.F32();
  l.angle = r.F32();
  l.opacity = version >= 2 ? r.I32() : 100;
  if (l.kind == TProjectLayerKind::Text) {
    l.font = ReadFont(r);
    l.text = ReadString(r);
  } else {
    ReadBitmap(r, l.bitmap);
  }
  return l;
}

// Finite numbers, on or near the canvas.
void CheckPlace(const gr::TFloatRect& home, float angle, std::int32_t width, std::int32_t height) {
  // For a 1000 x 800 canvas four times the longer side is 4000, which is raised to 4096, so Left
  // may run from -4096 to 5096. A 3000 x 2000 canvas gets a margin of 12000.
  const double margin =
      std::min(kMaxMargin, std::max(kMinMargin, kMarginPerSide * double(std::max(width, height))));
  auto within = [](float v, double lo, double hi) { return v >= lo && v <= hi; };  // false for NaN
  if (!within(home.Left, -margin, width + margin) || !within(home.Right, -margin, width + margin) ||
      !within(home.Top, -margin, height + margin) || !within(home.Bottom, -margin, height + margin) ||
      !within(angle, -kMaxAngle, kMaxAngle))
    Invalid();
}

// The canvas opening makes must be tied to what the file stores of its background.
void CheckCanvas(std::uint64_t canvas, std::uint64_t storedBackgroundPixels) {
  // A 100 x 100 background would earn only 160,000 pixels, so the free allowance of 4,194,304
  // (2048 x 2048) applies. A 1000 x 1000 background permits 16,000,000.
  if (canvas > std::max(kFreeCanvasPixels, kCanvasPerBackgroundPixel * storedBackgroundPixels)) Invalid();
}

}  // namespace

void WriteProject(std::ostream& out, const TProjectData& p) {
  const std::uint8_t magic[4] = {0, 0, 0, kProjectVersion};
  WriteBytes(out, magic, 4);
  WriteI32(out, std::int32_t(p.layers.size()));
  WriteI32(out, p.active);
  WriteI32(out, p.width);
  WriteI32(out, p.height);
  for (const TProjectLayer& l : p.layers) WriteLayer(out, l);
}

void WriteProject(const std::string& fileName, const TProjectData& p) {
  WriteStreamAtomically(fileName, [&](std::ostream& out) { WriteProject(out, p); });
}

// Reads the fixed head, refuses impossible values, then takes the layers in order. Bytes after the
// last layer are not looked at.
TProjectData ReadProject(const std::uint8_t* data, std::size_t size) {
  Reader r(data, size);
  std::uint8_t magic[4];
  r.Read(magic, 4);
  TProjectData p;
  p.version = magic[3];  // bytes 0 to 2 are not examined
  if (p.version > kProjectVersion) Invalid();
  const std::int32_t count = r.I32();
  p.active = r.I32();
  p.width = r.I32();
  p.height = r.I32();
  // active is an index into the layers, so at least one layer must exist and the index must be
  // below count.
  if (count < 1 || p.active < 0 || p.active >= count || p.width < 1 || p.height < 1) Invalid();
  // Opening makes a canvas of this size; keep it within what a picture file may hold.
  const std::uint64_t canvas = std::uint64_t(p.width) * std::uint64_t(p.height);
  if (canvas > kMaxCanvasPixels) Invalid();
  // count is not used to reserve space, as nothing has confirmed it yet; a false one runs out of
  // bytes in ReadLayer.
  for (std::int32_t i = 0; i < count; ++i) {
    p.layers.push_back(ReadLayer(r, p.version));
    CheckPlace(p.layers.back().home, p.layers.back().angle, p.width, p.height);
    // An opacity out of range is corrected, not refused: 130 becomes 100.
    p.layers.back().opacity = std::clamp(p.layers.back().opacity, 0, 100);
    // The first layer is the background. Checking it at once refuses an oversized canvas before
    // further layers are decoded.
    if (i == 0) {
      const gr::TBitmap32& b = p.layers.front().bitmap;
      CheckCanvas(canvas, std::uint64_t(b.Width()) * std::uint64_t(b.Height()));
    }
  }
  return p;
}

TProjectData ReadProject(const std::string& fileName) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(fileName);
  return ReadProject(bytes.data(), bytes.size());
}

// ---- outline: the records read from the file with the pixels stepped over ----

namespace {

// The counterpart of Reader for a file on disk. It tracks the bytes left from the size found at
// opening, so lengths in the file can be checked without loading it.
class FileReader {
 public:
  explicit FileReader(const std::string& fileName) : name_(fileName), f_(std::fopen(fileName.c_str(), "rb")) {
    struct stat st;
    // Only a regular file is accepted, because the size of a pipe or device would not tell how
    // much can be read.
    if (!f_ || fstat(fileno(f_), &st) != 0 || !S_ISREG(st.st_mode)) {
      // The destructor does not run when a constructor throws, so the file is closed here.
      if (f_) std::fclose(f_);
      throw std::runtime_error("Unable to open file: " + fileName);
    }
    left_ = std::uint64_t(st.st_size);
  }
  ~FileReader() { std::fclose(f_); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  std::uint64_t Left() const { return left_; }
  void Read(void* dst, std::size_t n) {
    if (n > left_) Invalid();
    // Falling short here is a read failure, not a format error, since the recorded size said the
    // bytes were there; the message differs accordingly.
    if (n && std::fread(dst, 1, n, f_) != n) throw std::runtime_error("Unable to open file: " + name_);
    left_ -= n;
  }
  void Skip(std::uint64_t n) {
    // Needed before the seek, because fseeko moves past the end of a file without complaint.
    if (n > left_) Invalid();
    if (fseeko(f_, off_t(n), SEEK_CUR) != 0) throw std::runtime_error("Unable to open file: " + name_);
    left_ -= n;
  }
  // Copies raw bytes into T, so T must be a plain type such as an integer or float.
  template <class T>
  T Get() {
    T v;
    Read(&v, sizeof v);
    return v;
  }
  std::u16string String() {
    const std::int32_t count = Get<std::int32_t>();
    if (count < 0 || std::uint64_t(count) * 2 > left_) Invalid();
    std::u16string s(std::size_t(count), u'\0');
    Read(s.data(), s.size() * 2);
    return s;
  }

 private:
  std::string name_;
  std::FILE* f_;
  std::uint64_t left_ = 0;
};

// Follows the same two paths as ReadBitmap and must accept the same headers, or the outline and
// the full reading would part ways at the next layer.
void OutlineBitmap(FileReader& r, TProjectLayerOutline& l) {
  std::uint8_t h[kBmpHeader];
  r.Read(h, kBmpHeader);
  if (h[0] == 'B' && h[1] == 'M' && Get16(h + 26) == 1 && Get16(h + 28) == 32 && Get32(h + 30) == 0) {
    const std::int32_t w = std::int32_t(Get32(h + 18)), hh = std::int32_t(Get32(h + 22));
    if (w < 0 || hh == std::numeric_limits<std::int32_t>::min()) Invalid();
    const int height = hh < 0 ? -hh : hh;
    r.Skip(std::uint64_t(w) * std::uint64_t(height) * 4);
    // Both sides must be nonzero, matching ReadBitmap, which makes the bitmap 0 x 0 when either is
    // zero.
    if (w && height) l.width = w, l.height = height;
    return;
  }
  // Any other bitmap: its own header says how long it is and how large.
  const std::uint32_t size = Get32(h + 2);
  // The header has already been consumed here, so only the remainder is compared with what is
  // left. The test against kBmpHeader comes first and keeps the subtraction from wrapping below
  // zero.
  if (h[0] != 'B' || h[1] != 'M' || size < kBmpHeader || size - kBmpHeader > r.Left()) Invalid();
  // The header already read is joined with the rest, because the image header reader takes the
  // bitmap as one block of memory.
  std::vector<std::uint8_t> bitmap(size);
  std::memcpy(bitmap.data(), h, kBmpHeader);
  r.Read(bitmap.data() + kBmpHeader, size - kBmpHeader);
  try {
    const TImageHeader header = ReadImageHeaderFromMemory(TImageFileType::itBitmap, bitmap.data(), size);
    l.width = header.width;
    l.height = header.height;
  } catch (const std::exception&) {
    Invalid();
  }
}

}  // namespace

// Gives the layers' places, texts and bitmap sizes without keeping pixels. Bitmaps in the
// program's own form are skipped by seeking, so their pixel data is never read.
TProjectOutline ReadProjectOutline(const std::string& fileName) {
  FileReader r(fileName);
  std::uint8_t magic[4];
  r.Read(magic, 4);
  TProjectOutline p;
  p.version = magic[3];
  if (p.version > kProjectVersion) Invalid();
  const std::int32_t count = r.Get<std::int32_t>();
  p.active = r.Get<std::int32_t>();
  p.width = r.Get<std::int32_t>();
  p.height = r.Get<std::int32_t>();
  // The same refusals as ReadProject.
  if (count < 1 || p.active < 0 || p.active >= count || p.width < 1 || p.height < 1) Invalid();
  const std::uint64_t canvas = std::uint64_t(p.width) * std::uint64_t(p.height);
  if (canvas > kMaxCanvasPixels) Invalid();
  for (std::int32_t i = 0; i < count; ++i) {
    TProjectLayerOutline l;
    // The same version rules as in ReadLayer: kind from version 1, opacity from version 2.
    if (p.version >= 1) {
      const std::uint8_t kind = r.Get<std::uint8_t>();
      if (kind > 1) Invalid();
      l.kind = TProjectLayerKind(kind);
    }
    l.home.Left = r.Get<float>();
    l.home.Top = r.Get<float>();
    l.home.Right = r.Get<float>();
    l.home.Bottom = r.Get<float>();
    l.angle = r.Get<float>();
    l.opacity = p.version >= 2 ? r.Get<std::int32_t>() : 100;
    if (l.kind == TProjectLayerKind::Text) {
      l.font.name = r.String();
      l.font.size = r.Get<std::int32_t>();
      l.font.color = r.Get<std::uint32_t>();
      l.font.style = r.Get<std::uint8_t>();
      l.text = r.String();
    } else {
      OutlineBitmap(r, l);
    }
    CheckPlace(l.home, l.angle, p.width, p.height);
    l.opacity = std::clamp(l.opacity, 0, 100);
    // Uses the size OutlineBitmap recorded for the background, and has to run before l is moved
    // into the list.
    if (i == 0) CheckCanvas(canvas, std::uint64_t(l.width) * std::uint64_t(l.height));
    p.layers.push_back(std::move(l));
  }
  return p;
}

}  // namespace storage
