#include "storage/grFloodFill.h"

#include <vector>

namespace storage {

void BoundaryFill(gr::TBitmap32& b, int x, int y, gr::TColor32 color) {
  const int w = b.Width(), h = b.Height();
  if (w == 0 || h == 0) return;
  // A painted pixel equals the fill colour and is skipped from then on, so the pixels themselves
  // are the visited marks and every pixel is queued at most once.
  struct Pos {
    int x, y;
  };
  std::vector<Pos> queue;
  queue.reserve(1024);
  queue.push_back({x, y});
  std::size_t head = 0;
  static constexpr int dx[4] = {1, -1, 0, 0};
  static constexpr int dy[4] = {0, 0, 1, -1};
  while (head < queue.size()) {
    const Pos p = queue[head++];
    for (int d = 0; d < 4; ++d) {
      const int nx = p.x + dx[d], ny = p.y + dy[d];
      if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
      gr::TColor32& c = b.Pixel(nx, ny);
      if (c == color) continue;
      c = color;
      queue.push_back({nx, ny});
    }
    // Drop the processed front now and then so the queue holds about the pending front only.
    if (head >= 65536 && head * 2 >= queue.size()) {
      queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(head));
      head = 0;
    }
  }
  b.Changed();
}

}  // namespace storage
