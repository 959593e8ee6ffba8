#pragma once
// Row loops shared by the xImageFilters families: rows split across the thread pool in chunks.
#include "gr/ThreadPool.h"

namespace effects::detail {

inline constexpr int kRowChunk = 8;

template <class F>
void ForRows(int height, F&& f) {
  gr::ParallelFor(height, [&](int b, int e) {
    for (int y = b; y < e; ++y) f(y);
  }, kRowChunk);
}

}  // namespace effects::detail
