#pragma once
// Faces found in a picture by themselves: the face's rectangle and the five features the
// caricature wizard's manual templates are placed on, all in picture pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "gr/Bitmap32.h"

namespace faces {

// Left and right as seen in the picture.
struct TFoundFace {
  gr::TRect Rect;
  gr::TPoint LeftEye, RightEye, Nose, LeftMouth, RightMouth;
};

// Every face found, largest first; none for a picture without a face. The eyes and the mouth
// come from their own detectors where these find them, otherwise (and the nose always) from
// the proportions of a face. Throws std::runtime_error when the detector data is missing.
std::vector<TFoundFace> FindFaces(const gr::TBitmap32& picture);

// [{"rect": [L, T, R, B], "left_eye": [X, Y], "right_eye": ..., "nose": ..., "left_mouth": ...,
// "right_mouth": ...}] on one line; "[]" for none.
std::string FacesToJson(const std::vector<TFoundFace>& faces);

// Where the detector data is read from: $MW_CASCADE_DIR, else the folder found at build time.
std::string CascadeFolder();

// What the detector module is asked: a picture of B, G, R, A pixels, rows one after the other.
struct TFaceSearch {
  const std::uint32_t* Bits;
  int Width, Height;
  const char* CascadeFolder;
};

// The module's file, beside the program.
inline constexpr const char* kDetectorModule = "libmugwright-faces.so";

}  // namespace faces
