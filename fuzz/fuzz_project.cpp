// Project reader: any input either reads or raises; what reads must write and read back the same,
// and opening it as a document (text rendered, turned layers cached, everything flattened)
// either works or raises "Invalid file format".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <QGuiApplication>

#include "layers/Document.h"
#include "layers/ProjectLayers.h"
#include "storage/VantorStorage.h"

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameLayer(const storage::TProjectLayer& a, const storage::TProjectLayer& b) {
  if (a.kind != b.kind || !SameBits(a.home.Left, b.home.Left) || !SameBits(a.home.Top, b.home.Top) ||
      !SameBits(a.home.Right, b.home.Right) || !SameBits(a.home.Bottom, b.home.Bottom) ||
      !SameBits(a.angle, b.angle) || a.opacity != b.opacity || a.text != b.text || !(a.font == b.font))
    return false;
  const gr::TBitmap32 &x = a.bitmap, &y = b.bitmap;
  return x.Width() == y.Width() && x.Height() == y.Height() &&
         (x.Empty() || std::memcmp(x.Bits(), y.Bits(), std::size_t(x.Width()) * x.Height() * 4) == 0);
}

}  // namespace

// Font look-ups fill caches that live until exit; each new font name looks like a leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libfreetype.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Text layers render through Qt Gui, which needs an application object and a platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int qtArgc = 1;
  static char* qtArgv[] = {(*argv)[0], nullptr};
  static QGuiApplication app(qtArgc, qtArgv);
  (void)argc;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  storage::TProjectData p;
  try {
    p = storage::ReadProject(data, size);
  } catch (const std::runtime_error&) {
    return 0;
  }
  std::ostringstream out;
  storage::WriteProject(out, p);
  const std::string bytes = out.str();
  const storage::TProjectData q =
      storage::ReadProject(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (q.active != p.active || q.width != p.width || q.height != p.height || q.layers.size() != p.layers.size())
    std::abort();
  for (std::size_t i = 0; i < p.layers.size(); ++i)
    if (!SameLayer(p.layers[i], q.layers[i])) std::abort();
  try {
    layers::TDocument document;
    document.LoadProject(p);
    const std::unique_ptr<gr::TBitmap32> flat = document.GetFlattenedImage();
    if (flat->Width() != p.width || flat->Height() != p.height) std::abort();
  } catch (const std::runtime_error& e) {
    if (std::strcmp(e.what(), "Invalid file format") != 0) std::abort();
  }
  return 0;
}
