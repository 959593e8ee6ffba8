/*
 * Loads pictures stored XOR-ed with a repeating key. The container's extension decides the
 * payload's format, the bytes are unscrambled in memory, and the ordinary image loader decodes
 * them under the original file name.
 */
#include "storage/KXMImg.h"

#include <vector>

#include "storage/_GR32.h"

namespace storage {

namespace {
// Payload and container extensions; a container extension maps to its first pair.
constexpr std::pair<const char*, const char*> kPairs[] = {
    {".bmp", ".kxb"}, {".png", ".kxp"}, {".gif", ".kxm"}, {".jpeg", ".kxj"}, {".jpg", ".kxj"}};
}  // namespace

bool IsContainerFile(const std::string& fileName) {
  const std::string ext = LowerFileExt(fileName);
  for (const auto& [payload, container] : kPairs)
    if (ext == container) return true;
  return false;
}

std::string ContainerPayloadExtension(const std::string& extension) {
  // Accepts the extension with or without its dot: "KXJ" becomes ".kxj" and gives ".jpeg", the
  // first pair that matches.
  const std::string ext = LowerFileExt(extension.find('.') == std::string::npos ? "." + extension : extension);
  for (const auto& [payload, container] : kPairs)
    if (ext == container) return payload;
  return ext;
}

void UnscrambleContainer(std::uint8_t* data, std::size_t size) {
  // The key starts over every 26 bytes, so the data must begin at the container's first byte.
  for (std::size_t i = 0; i < size; ++i) data[i] ^= std::uint8_t(kContainerKey[i % kContainerKeyLength]);
}

void LoadContainerFromMemory(gr::TBitmap32& bitmap, const std::string& fileName, const std::uint8_t* data,
                             std::size_t size) {
  // The caller's bytes are const, so the XOR works on a copy.
  std::vector<std::uint8_t> payload(data, data + size);
  UnscrambleContainer(payload.data(), payload.size());
  const TImageFileType type = ImageFileType("payload" + ContainerPayloadExtension(LowerFileExt(fileName)));
  LoadImageFromMemory(bitmap, type, payload.data(), payload.size(), fileName);
}

void LoadContainerGraphic(gr::TBitmap32& bitmap, const std::string& fileName) {
  std::vector<std::uint8_t> data = ReadFileBytes(fileName);
  UnscrambleContainer(data.data(), data.size());
  // ImageFileType is given a made-up name with the payload's extension, such as "payload.png" for
  // a ".kxp" file.
  const TImageFileType type = ImageFileType("payload" + ContainerPayloadExtension(LowerFileExt(fileName)));
  LoadImageFromMemory(bitmap, type, data.data(), data.size(), fileName);
}

}  // namespace storage
