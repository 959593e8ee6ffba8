/*
 * Prints the type and size of one picture or project as a single line of JSON. An ordinary picture
 * is described from its header. A project goes through its outline: the text layers are rebuilt in
 * a temporary document to learn their rendered size, while the picture layers report the size
 * stored in the file. The helpers that write strings and numbers keep the output valid JSON
 * whatever the file holds.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/Cli.h"
#include "cli/CliIO.h"
#include "layers/Document.h"
#include "layers/ProjectLayers.h"
#include "layers/VantorGlobals.h"
#include "storage/VantorStorage.h"
#include "storage/_GR32.h"

namespace cli {
namespace {

// A JSON string from UTF-16: valid pairs become UTF-8, lone surrogates and control characters
// \u escapes, so that any stored text prints as valid JSON.
std::string JsonString(const std::u16string& s) {
  std::string out = "\"";
  // Six characters and the terminating zero fit the buffer, since u is a single UTF-16 unit of at
  // most four hex digits.
  auto escape = [&](unsigned u) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", u);
    out += buf;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned c = s[i];
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20) {
      escape(c);
    } else if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 and 6 bits: U+00E9 becomes C3 A9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // The ++i consumes the low half, so the loop doesn't meet it again as a lone surrogate. D83D
      // DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, written as F0 9F 98 80.
      const unsigned cp = 0x10000 + ((c - 0xD800) << 10) + (unsigned(s[++i]) - 0xDC00);
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else if (c >= 0xD800 && c < 0xE000) {
      // A half without its partner has no valid UTF-8 form, so it stays an escape.
      escape(c);
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out + "\"";
}

// The shortest text that reads back as the same float; JSON has no NaN or infinity.
std::string JsonNumber(float v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  // to_chars writes no terminating zero, so the string is built from the range up to r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Without a default label, a compiler that checks switches can point out a newly added type that
// has no name here. itUnknown gives an empty string.
const char* TypeName(storage::TImageFileType t) {
  switch (t) {
    case storage::TImageFileType::itBitmap: return "bmp";
    case storage::TImageFileType::itPNG: return "png";
    case storage::TImageFileType::itGIF: return "gif";
    case storage::TImageFileType::itJPEG: return "jpeg";
    case storage::TImageFileType::itTIFF: return "tiff";
    case storage::TImageFileType::itContainer: return "container";
    case storage::TImageFileType::itProject: return "project";
    case storage::TImageFileType::itUnknown: break;
  }
  return "";
}

std::string ProjectInfo(const storage::TProjectOutline& p) {
  // Text layers only get their size by being rendered, so they are built as on opening; picture
  // layers give the size their records state, their pixels unread.
  storage::TProjectData texts;
  texts.width = p.width;
  texts.height = p.height;
  // One layer is added for each outline, in the same order and with pictures left without pixels,
  // because the loop below pairs both lists by index.
  for (const storage::TProjectLayerOutline& l : p.layers) {
    storage::TProjectLayer layer;
    layer.kind = l.kind;
    layer.home = l.home;
    layer.angle = l.angle;
    layer.opacity = l.opacity;
    layer.font = l.font;
    layer.text = l.text;
    texts.layers.push_back(std::move(layer));
  }
  layers::TDocument doc;
  doc.LoadProject(texts);
  const std::vector<layers::TLayer*> layers = doc.DocumentLayers();
  std::string s = "{\"type\": \"project\", \"width\": " + std::to_string(p.width) +
                  ", \"height\": " + std::to_string(p.height) + ", \"version\": " + std::to_string(p.version) +
                  ", \"active\": " + std::to_string(p.active) + ", \"layers\": [";
  for (std::size_t i = 0; i < p.layers.size(); ++i) {
    const storage::TProjectLayerOutline& l = p.layers[i];
    const bool text = l.kind == storage::TProjectLayerKind::Text;
    // This needs DocumentLayers to return the layers in the order they were loaded, with none left
    // out. For a picture layer the bitmap is not used.
    const gr::TBitmap32& rendered = layers[i]->Bitmap();
    const int width = text ? rendered.Width() : l.width, height = text ? rendered.Height() : l.height;
    if (i) s += ", ";
    s += std::string("{\"kind\": \"") + (text ? "text" : "picture") + "\", \"home\": [" + JsonNumber(l.home.Left) +
         ", " + JsonNumber(l.home.Top) + ", " + JsonNumber(l.home.Right) + ", " + JsonNumber(l.home.Bottom) +
         "], \"angle\": " + JsonNumber(l.angle) + ", \"opacity\": " + std::to_string(l.opacity) +
         ", \"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height);
    // The colour prints as a signed 32-bit number, so one with the top bit set is negative:
    // 0xFF000000 becomes -16777216.
    if (text)
      s += ", \"text\": " + JsonString(l.text) + ", \"font\": {\"name\": " + JsonString(l.font.name) +
           ", \"size\": " + std::to_string(l.font.size) +
           ", \"color\": " + std::to_string(std::int32_t(l.font.color)) +
           ", \"style\": " + std::to_string(l.font.style) + "}";
    s += "}";
  }
  return s + "]}";
}

int RunInfo(const std::vector<std::string>& args) {
  const Options o = ParseOptions(args, {});
  if (o.positional.size() != 1) throw UsageError("info needs FILE");
  const std::string& path = o.positional[0];
  const storage::TImageFileType type = storage::ImageFileType(path);
  std::string json;
  // The JSON is built completely inside the callback and printed after it, so an exception while
  // reading leaves no partial line on the output.
  OpeningFile(path, [&] {
    if (type == storage::TImageFileType::itProject) {
      // Must come before ProjectInfo, whose text layers need the Qt application to render. Other
      // files never start it.
      NeedGui();
      json = ProjectInfo(storage::ReadProjectOutline(path));
    } else {
      // The header alone; raises "Unknown file type" for other names.
      const storage::TImageHeader h = storage::ReadImageHeader(path);
      json = std::string("{\"type\": \"") + TypeName(type) + "\", \"width\": " + std::to_string(h.width) +
             ", \"height\": " + std::to_string(h.height) + "}";
    }
  });
  std::printf("%s\n", json.c_str());
  return 0;
}

RegisterCommand reg({"info", "info FILE", RunInfo});

}  // namespace
}  // namespace cli
