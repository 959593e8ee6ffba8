#pragma once
// Picture containers: a BMP, PNG, GIF or JPEG file whose bytes are XOR-ed with a fixed key, so
// that other programs do not open the shipped clip art. Only read, never written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gr/Bitmap32.h"

namespace storage {

// Byte i of a container is byte i of its payload XOR kContainerKey[i % 26].
inline constexpr char kContainerKey[] = "Mugwright-Graphics-Key-v6!";
inline constexpr std::size_t kContainerKeyLength = sizeof(kContainerKey) - 1;
static_assert(kContainerKeyLength == 26);

// True for the extensions ".kxb", ".kxp", ".kxm" and ".kxj" in any letter case.
bool IsContainerFile(const std::string& fileName);
// The extension lower-cased, or the payload extension when it is a container extension
// (".kxb" -> ".bmp", ".kxp" -> ".png", ".kxm" -> ".gif", ".kxj" -> ".jpeg").
std::string ContainerPayloadExtension(const std::string& extension);
// XOR with the key; applying it twice gives the input back.
void UnscrambleContainer(std::uint8_t* data, std::size_t size);
// Reads and unscrambles the container and decodes its payload with the payload format's rules.
void LoadContainerGraphic(gr::TBitmap32& bitmap, const std::string& fileName);
// The same for a container held in memory (the buffer is unscrambled in a copy).
void LoadContainerFromMemory(gr::TBitmap32& bitmap, const std::string& fileName, const std::uint8_t* data,
                             std::size_t size);

}  // namespace storage
