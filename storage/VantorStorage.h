#pragma once
// The project file (".qvp"): canvas size, active layer and every document layer from the
// background up. The unit reads and writes a plain description of the layers; the layer module
// turns it into document layers and back.
//
// Layout (little-endian, floats IEEE single, text UTF-16LE):
//   header   0 0 0 version(1) | count int32 | active int32 | width int32 | height int32
//   record   v0: home 4 x float | angle float | bitmap
//            v1: kind uint8 | home | angle | payload          (opacity 100)
//            v2: kind uint8 | home | angle | opacity int32 | payload
//   payload  kind 0: a 32-bit top-down BMP (54-byte header, then W x H x 4 bytes)
//            kind 1: font (name string, size int32, colour int32, style uint8), then text string
//   string   int32 count of UTF-16 code units, then the code units
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "gr/Bitmap32.h"

namespace storage {

inline constexpr std::uint8_t kProjectVersion = 2;

enum class TProjectLayerKind : std::uint8_t { Picture = 0, Text = 1 };

// Style bits of a font record.
enum : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TProjectFont {
  std::u16string name;
  std::int32_t size = 0;    // points
  std::uint32_t color = 0;  // Windows colour 0x00BBGGRR, or a system colour value as stored
  std::uint8_t style = 0;
  friend bool operator==(const TProjectFont&, const TProjectFont&) = default;
};

struct TProjectLayer {
  TProjectLayerKind kind = TProjectLayerKind::Picture;
  gr::TFloatRect home;  // the unrotated, scaled picture in canvas pixels
  float angle = 0;      // radians, counter-clockwise on screen
  std::int32_t opacity = 100;  // percent as stored
  gr::TBitmap32 bitmap;        // picture layers: the unrotated source pixels
  TProjectFont font;           // text layers
  std::u16string text;         // text layers: lines joined with CR LF
};

struct TProjectData {
  std::uint8_t version = kProjectVersion;  // as read; the writer always writes kProjectVersion
  std::int32_t active = 0;                 // index into layers
  std::int32_t width = 0, height = 0;      // canvas size
  std::vector<TProjectLayer> layers;       // bottom first; the first is the background
};

// Writes a version 2 file. Picture layers write their bitmap's pixels, never its settings.
void WriteProject(std::ostream& out, const TProjectData& project);
// Writes through a temporary file renamed over the target when complete.
void WriteProject(const std::string& fileName, const TProjectData& project);

// Reads versions 0, 1 and 2. Anything that does not describe a whole project raises
// "Invalid file format": a version byte of 3 or more, a header or record cut short, fewer than
// one record, an unknown kind, an active index outside the records, a canvas without pixels,
// of more than 2^28 pixels or of more than the larger of 2^22 and sixteen times the
// background's stored pixels, a place or angle that is not a finite number, a place further
// outside the canvas than four times its longer side (at least 4096, at most 2^28 pixels) or an
// angle beyond 65536 radians. Opacities outside 0 to 100 are clamped into that range.
// Nothing larger than the input can describe is allocated.
TProjectData ReadProject(const std::uint8_t* data, std::size_t size);
// "Unable to open file: %s" when the file cannot be read.
TProjectData ReadProject(const std::string& fileName);

// A project's records without their pixels: a picture layer gives only its size.
struct TProjectLayerOutline {
  TProjectLayerKind kind = TProjectLayerKind::Picture;
  gr::TFloatRect home;
  float angle = 0;
  std::int32_t opacity = 100;
  int width = 0, height = 0;  // picture layers: the source picture's size
  TProjectFont font;          // text layers
  std::u16string text;
};

struct TProjectOutline {
  std::uint8_t version = kProjectVersion;
  std::int32_t active = 0, width = 0, height = 0;
  std::vector<TProjectLayerOutline> layers;
};

// Reads the records as ReadProject does, with the same checks, but steps over the pixels of
// picture layers instead of decoding them.
TProjectOutline ReadProjectOutline(const std::string& fileName);

}  // namespace storage
