#include "storage/SwfWriter.h"

#include <algorithm>
#include <stdexcept>

#include "storage/SafeFile.h"
#include "storage/_GR32.h"

namespace storage {

namespace {

constexpr int kTwips = 20;  // twentieths of a pixel: the unit of every SWF coordinate

enum Tag : unsigned {
  tagEnd = 0,
  tagShowFrame = 1,
  tagDefineShape = 2,
  tagSetBackgroundColor = 9,
  tagDefineBitsJPEG2 = 21,
  tagPlaceObject2 = 26,
  tagRemoveObject2 = 28,
};

// Fields packed most significant bit first, as SWF records are.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  ~BitWriter() { Align(); }
  void Unsigned(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = std::uint8_t((acc_ << 1) | ((value >> i) & 1));
      if (++used_ == 8) Align();
    }
  }
  void Signed(std::int32_t value, int bits) { Unsigned(std::uint32_t(value), bits); }
  void Align() {
    if (used_ == 0) return;
    out_.push_back(std::uint8_t(acc_ << (8 - used_)));
    acc_ = 0;
    used_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint8_t acc_ = 0;
  int used_ = 0;
};

// Bits a signed field needs for value (sign included).
int SignedBits(std::int32_t value) {
  std::uint32_t magnitude = value < 0 ? ~std::uint32_t(value) : std::uint32_t(value);
  int bits = 1;
  while (magnitude) ++bits, magnitude >>= 1;
  return bits;
}

void U16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}

void U32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// A rectangle from (0, 0) to (w, h) twips.
void Rect(std::vector<std::uint8_t>& out, std::int32_t w, std::int32_t h) {
  const int bits = std::max(SignedBits(w), SignedBits(h));
  BitWriter b(out);
  b.Unsigned(unsigned(bits), 5);
  b.Signed(0, bits);
  b.Signed(w, bits);
  b.Signed(0, bits);
  b.Signed(h, bits);
}

// The tag's header; bitmap tags always take the long form, which some players insist on.
void TagHeader(std::vector<std::uint8_t>& out, Tag code, std::size_t length, bool forceLong = false) {
  if (length < 0x3F && !forceLong) {
    U16(out, (unsigned(code) << 6) | unsigned(length));
  } else {
    U16(out, (unsigned(code) << 6) | 0x3F);
    U32(out, std::uint32_t(length));
  }
}

void Tagged(std::vector<std::uint8_t>& out, Tag code, const std::vector<std::uint8_t>& body, bool forceLong = false) {
  TagHeader(out, code, body.size(), forceLong);
  out.insert(out.end(), body.begin(), body.end());
}

// A rectangle of w × h pixels filled with the bitmap, clipped, one pixel of it per pixel.
std::vector<std::uint8_t> BitmapShape(unsigned shapeId, unsigned bitmapId, int w, int h) {
  std::vector<std::uint8_t> s;
  U16(s, shapeId);
  const std::int32_t tw = w * kTwips, th = h * kTwips;
  Rect(s, tw, th);
  s.push_back(1);     // one fill style
  s.push_back(0x41);  // clipped bitmap fill
  U16(s, bitmapId);
  {
    // The bitmap's pixels are stretched to twips.
    BitWriter m(s);
    const std::int32_t scale = kTwips << 16;  // 16.16
    const int bits = SignedBits(scale);
    m.Unsigned(1, 1);  // has scale
    m.Unsigned(unsigned(bits), 5);
    m.Signed(scale, bits);
    m.Signed(scale, bits);
    m.Unsigned(0, 1);  // no rotation
    m.Unsigned(0, 5);  // no translation
  }
  s.push_back(0);  // no line styles
  BitWriter r(s);
  r.Unsigned(1, 4);  // fill index bits
  r.Unsigned(0, 4);  // line index bits
  // Style change: fill style 1 from here, moving to (0, 0).
  r.Unsigned(0, 1);  // not an edge
  r.Unsigned(0, 1);  // no new styles
  r.Unsigned(0, 1);  // no line style
  r.Unsigned(1, 1);  // fill style 1
  r.Unsigned(0, 1);  // no fill style 0
  r.Unsigned(1, 1);  // move to
  r.Unsigned(1, 5);
  r.Signed(0, 1);
  r.Signed(0, 1);
  r.Unsigned(1, 1);
  // Four straight edges round the rectangle, clockwise on screen.
  const int bits = std::max({SignedBits(tw), SignedBits(-tw), SignedBits(th), SignedBits(-th), 2});
  auto edge = [&](bool vertical, std::int32_t delta) {
    r.Unsigned(1, 1);  // edge
    r.Unsigned(1, 1);  // straight
    r.Unsigned(unsigned(bits - 2), 4);
    r.Unsigned(0, 1);  // not a general line
    r.Unsigned(vertical ? 1 : 0, 1);
    r.Signed(delta, bits);
  };
  edge(false, tw);
  edge(true, th);
  edge(false, -tw);
  edge(true, -th);
  r.Unsigned(0, 6);  // end of shape
  r.Align();
  return s;
}

std::vector<std::uint8_t> PlaceAtDepthOne(unsigned characterId) {
  std::vector<std::uint8_t> p;
  p.push_back(0x06);  // has matrix, has character
  U16(p, 1);          // depth
  U16(p, characterId);
  p.push_back(0);     // identity matrix: no scale, no rotation, no translation
  return p;
}

}  // namespace

bool JpegSize(const std::vector<std::uint8_t>& jpeg, int& width, int& height) {
  const std::size_t n = jpeg.size();
  if (n < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
  std::size_t pos = 2;
  while (pos + 4 <= n) {
    if (jpeg[pos] != 0xFF) return false;
    const std::uint8_t marker = jpeg[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    const std::size_t length = (std::size_t(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
    if (length < 2) return false;
    const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frameHeader) {
      if (length < 7 || pos + 9 > n) return false;
      height = (jpeg[pos + 5] << 8) | jpeg[pos + 6];
      width = (jpeg[pos + 7] << 8) | jpeg[pos + 8];
      return width > 0 && height > 0;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
    pos += 2 + length;
  }
  return false;
}

std::vector<std::uint8_t> BuildSwfMovie(int framesPerSecond, int width, int height,
                                        const std::vector<std::vector<std::uint8_t>>& jpegs) {
  if (framesPerSecond < 0 || framesPerSecond > 255) throw std::invalid_argument("SWF frame rate out of range");
  if (width <= 0 || height <= 0 || width > 0xFFFFFFF / kTwips || height > 0xFFFFFFF / kTwips)
    throw std::invalid_argument("SWF stage size out of range");
  // Each frame takes two character ids: its bitmap and its shape.
  if (jpegs.size() > 0xFFFF || jpegs.size() * 2 > 0xFFFE) throw std::invalid_argument("Too many SWF frames");
  std::vector<std::uint8_t> out = {'F', 'W', 'S', std::uint8_t(kSwfVersion), 0, 0, 0, 0};
  Rect(out, width * kTwips, height * kTwips);
  U16(out, unsigned(framesPerSecond) << 8);  // 8.8 fixed point
  U16(out, unsigned(jpegs.size()));
  Tagged(out, tagSetBackgroundColor, {0xFF, 0xFF, 0xFF});
  for (std::size_t i = 0; i < jpegs.size(); ++i) {
    int w = 0, h = 0;
    if (!JpegSize(jpegs[i], w, h)) throw std::runtime_error("Invalid file format");
    const unsigned bitmapId = unsigned(2 * i + 1), shapeId = unsigned(2 * i + 2);
    TagHeader(out, tagDefineBitsJPEG2, 2 + jpegs[i].size(), true);
    U16(out, bitmapId);
    out.insert(out.end(), jpegs[i].begin(), jpegs[i].end());
    Tagged(out, tagDefineShape, BitmapShape(shapeId, bitmapId, w, h));
    if (i > 0) Tagged(out, tagRemoveObject2, {1, 0});
    Tagged(out, tagPlaceObject2, PlaceAtDepthOne(shapeId));
    TagHeader(out, tagShowFrame, 0);
  }
  TagHeader(out, tagEnd, 0);
  const std::uint32_t length = std::uint32_t(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = std::uint8_t(length >> (8 * i));
  return out;
}

void cp_SWF(int framesPerSecond, int frameCount, int width, int height, const std::string& fileName) {
  std::vector<std::vector<std::uint8_t>> jpegs;
  for (int i = 1; i <= frameCount; ++i) jpegs.push_back(ReadFileBytes(fileName + "_" + std::to_string(i) + "_"));
  const std::vector<std::uint8_t> movie = BuildSwfMovie(framesPerSecond, width, height, jpegs);
  WriteFileAtomically(fileName, [&](std::FILE* f) { std::fwrite(movie.data(), 1, movie.size(), f); });
}

}  // namespace storage
