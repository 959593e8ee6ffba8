// Project reader: any input either reads or raises; what reads must write and read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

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
  return 0;
}
