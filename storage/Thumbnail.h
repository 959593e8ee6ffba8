#pragma once
// Small copies of picture files for lists of thumbnails. Safe to call from any thread.
#include <memory>
#include <string>

#include "gr/Bitmap32.h"

namespace storage {

// The file's picture (any readable type, containers included) stretched so that its longer
// side is maxSide pixels: Floor(width x) by Floor(height x) with x = maxSide / longer side,
// transparency kept. A JPEG is decoded at the smallest of libjpeg's reduced scales that still
// covers maxSide. A file holding an empty picture gives an empty bitmap; a file that cannot be
// read raises the reader's error.
std::unique_ptr<gr::TBitmap32> LoadThumbnail(const std::string& fileName, int maxSide);

// picture reduced or enlarged to width x height: halved by 2 x 2 averages (weighted by alpha)
// while it is more than twice too large, then linearly resampled.
gr::TBitmap32 ThumbnailOf(const gr::TBitmap32& picture, int width, int height);

}  // namespace storage
