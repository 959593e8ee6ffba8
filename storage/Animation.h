#pragma once
// Animations from a list of frames: animated GIF, a Flash movie of JPEG frames and animated
// WebP. A frame is a flattened picture keyed by KeyAnimationFrame; the panel and
// mugwright-cli both write through these routines, so equal frames give equal files.
#include <cstdint>
#include <string>
#include <vector>

#include "gr/Bitmap32.h"

namespace storage {

// The colour that stands for transparency in a frame: red 251, green 252, blue 253 (a Windows
// colour 0xFDFCFB).
inline constexpr std::uint32_t clAnimationKey = 0xFDFCFB;
inline constexpr gr::TColor32 clAnimationKey32 = 0xFFFBFCFDu;

// Makes a flattened picture a frame: fully transparent pixels take the key colour, then every
// pixel becomes opaque.
void KeyAnimationFrame(gr::TBitmap32& picture);

struct TAnimationOptions {
  int FramesPerSecond = 1;  // 1 to 30 in the panel; any number from 1 is written
  bool Loop = false;
};

// The delay of a GIF frame in hundredths of a second: round(100 / fps), ties to even.
int GifFrameDelay(int framesPerSecond);

// One GIF frame per picture, each with its own palette. The first carries the Netscape loop
// count (0, endless, when looping, else 1); every frame a graphic control extension with the
// delay; frames after the first are transparent in the index of their bottom-left pixel. The
// screen is the largest width by the largest height. Written through a temporary file.
void SaveAnimationGif(const std::vector<gr::TBitmap32>& frames, const TAnimationOptions& options,
                      const std::string& fileName);

// The frames as JPEG files named fileName + "_" + i + "_" (i from 1; they stay in place), then
// cp_SWF turns them into the movie.
void SaveAnimationSwf(const std::vector<gr::TBitmap32>& frames, const TAnimationOptions& options,
                      const std::string& fileName);

// Animated WebP (lossy) on a canvas of the largest width by the largest height; a smaller
// frame sits at the top left with transparency around it. Loop count 0 when looping, else 1.
void SaveAnimationWebp(const std::vector<gr::TBitmap32>& frames, const TAnimationOptions& options,
                       const std::string& fileName);

// The writer the lower-cased extension names (".gif", ".swf", ".webp"); any other writes
// nothing and returns false. No frames: nothing is written either.
bool SaveAnimation(const std::vector<gr::TBitmap32>& frames, const TAnimationOptions& options,
                   const std::string& fileName);

}  // namespace storage
