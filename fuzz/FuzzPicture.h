#pragma once
// Shared by the picture fuzz targets: any input either decodes or raises (never a crash, hang or
// huge allocation), and the header reader agrees with the decoder: whatever decodes has a
// header of the decoded size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "storage/_GR32.h"

inline int FuzzPicture(storage::TImageFileType type, const std::uint8_t* data, std::size_t size, const char* name) {
  gr::TBitmap32 bitmap;
  bool decoded = false;
  try {
    storage::LoadImageFromMemory(bitmap, type, data, size, name);
    decoded = true;
  } catch (const std::exception&) {
  }
  try {
    const storage::TImageHeader h = storage::ReadImageHeaderFromMemory(type, data, size, name);
    if (decoded && (h.width != bitmap.Width() || h.height != bitmap.Height())) std::abort();
  } catch (const std::exception&) {
    if (decoded) std::abort();
  }
  return 0;
}
