/*
 * Finds faces through a detector module that is loaded at run time, and writes the results as
 * JSON. FindFaces turns small pictures away, obtains the module's entry point, and hands it the
 * pixels and the cascade folder. Failures to load and failures to detect both reach the caller as
 * std::runtime_error.
 */
#include "faces/FaceFinder.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace faces {

namespace {

using TFindFaces = bool (*)(const TFaceSearch*, std::vector<TFoundFace>*, std::string*);

// The detector module beside the running program, loaded once.
TFindFaces Detector() {
  static std::once_flag once;
  static TFindFaces find = nullptr;
  static std::string why;
  // Runs once even when loading fails: the reason stays in `why`, and each later call throws it
  // again without another attempt.
  std::call_once(once, [] {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string path = ((ec ? std::filesystem::path(".") : self.parent_path()) / kDetectorModule).string();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) find = reinterpret_cast<TFindFaces>(dlsym(module, "MwFindFaces"));
    if (!find) why = dlerror();
  });
  if (!find) throw std::runtime_error("The face finder could not be loaded: " + why);
  return find;
}

}  // namespace

std::string CascadeFolder() {
  // A variable that is set but empty counts as unset.
  if (const char* own = std::getenv("MW_CASCADE_DIR"); own && *own) return own;
  return MW_CASCADE_DIR;
}

std::vector<TFoundFace> FindFaces(const gr::TBitmap32& picture) {
  // Answered before the module is needed, so tiny pictures never load it.
  if (picture.Width() < 24 || picture.Height() < 24) return {};
  const TFindFaces find = Detector();
  const std::string folder = CascadeFolder();
  const TFaceSearch search{picture.Bits(), picture.Width(), picture.Height(), folder.c_str()};
  std::vector<TFoundFace> found;
  std::string error;
  // The module reports failure by its return value and a text; it becomes an exception again here.
  if (!find(&search, &found, &error)) throw std::runtime_error(error);
  return found;
}

std::string FacesToJson(const std::vector<TFoundFace>& faces) {
  std::string s = "[";
  // Fourteen numbers of up to 11 characters plus the fixed text come to under 270, so nothing is
  // cut off.
  char item[320];
  for (const TFoundFace& f : faces) {
    std::snprintf(item, sizeof item,
                  "%s{\"rect\": [%d, %d, %d, %d], \"left_eye\": [%d, %d], \"right_eye\": [%d, %d], \"nose\": [%d, %d], "
                  "\"left_mouth\": [%d, %d], \"right_mouth\": [%d, %d]}",
                  s.size() > 1 ? ", " : "", f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, f.LeftEye.X,
                  f.LeftEye.Y, f.RightEye.X, f.RightEye.Y, f.Nose.X, f.Nose.Y, f.LeftMouth.X, f.LeftMouth.Y,
                  f.RightMouth.X, f.RightMouth.Y);
    s += item;
  }
  return s + "]";
}

}  // namespace faces
