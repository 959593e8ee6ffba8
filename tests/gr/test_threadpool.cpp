#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "gr/ThreadPool.h"
#include "tests/Errors.h"

using namespace gr;

TEST(ThreadPool, CoversEveryIndexOnceForAnyThreadCount) {
  for (int threads : {1, 2, 8}) {
    SetThreadCount(threads);
    for (int count : {0, 1, 7, 1000}) {
      std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
      ParallelFor(count, [&](int b, int e) { for (int i = b; i < e; ++i) ++hits[std::size_t(i)]; }, 1);
      for (int i = 0; i < count; ++i) ASSERT_EQ(hits[std::size_t(i)].load(), 1) << threads << " " << count << " " << i;
    }
  }
  SetThreadCount(0);
}

TEST(ThreadPool, RethrowsTheChunksException) {
  SetThreadCount(4);
  EXPECT_EQ(mwtest::ErrorOf([] { ParallelFor(100, [](int b, int) { if (b > 0) throw std::runtime_error("x"); }, 1); }), "x");
  // The pool still works afterwards, nested calls included.
  std::atomic<int> n{0};
  ParallelFor(64, [&](int b, int e) { ParallelFor(e - b, [&](int b2, int e2) { n += e2 - b2; }, 1); }, 1);
  EXPECT_EQ(n.load(), 64);
  SetThreadCount(0);
}
