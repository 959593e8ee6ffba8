#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gr/ThreadPool.h"
#include "tests/Errors.h"
#include "gr/Transforms.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using mwtest::EqualBitmaps;

namespace {

// A turned, scaled copy of src, blended over a noise background: a kernel that reads only
// its input and writes every row of the target.
TBitmap32 Turned(const TBitmap32& src, int seed) {
  TAffineTransformation t;
  t.SetSrcRect(TFloatRect{0, 0, float(src.Width()), float(src.Height())});
  t.Rotate(src.Width() / 2.0, src.Height() / 2.0, 25);
  t.Scale(1.1, 0.9);
  TBitmap32 out = mwtest::Noise(src.Width(), src.Height(), unsigned(seed));
  Transform(out, src, t);
  return out;
}

TBitmap32 LayerPicture(int w, int h, unsigned seed) {
  TBitmap32 b = mwtest::Noise(w, h, seed);
  b.SetResampler(TResamplerKind::Linear);
  b.SetDrawMode(TDrawMode::dmBlend);
  b.SetCombineMode(TCombineMode::cmMerge);
  return b;
}

// Sets the thread count for one test and puts the default back.
struct Threads {
  explicit Threads(int n) { SetThreadCount(n); }
  ~Threads() { SetThreadCount(0); }
};

}  // namespace

TEST(ThreadPool, CoversEveryIndexOnceForAnyThreadCount) {
  for (int threads : {1, 2, 8}) {
    Threads use(threads);
    for (int count : {0, 1, 7, 1000}) {
      std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
      ParallelFor(count, [&](int b, int e) { for (int i = b; i < e; ++i) ++hits[std::size_t(i)]; }, 1);
      for (int i = 0; i < count; ++i) ASSERT_EQ(hits[std::size_t(i)].load(), 1) << threads << " " << count << " " << i;
    }
  }
}

TEST(ThreadPool, RethrowsTheChunksException) {
  Threads use(4);
  EXPECT_EQ(mwtest::ErrorOf([] { ParallelFor(100, [](int b, int) { if (b > 0) throw std::runtime_error("x"); }, 1); }), "x");
  // The pool still works afterwards.
  std::atomic<int> n{0};
  ParallelFor(64, [&](int b, int e) { n += e - b; }, 1);
  EXPECT_EQ(n.load(), 64);
}

TEST(ThreadPool, CallsFromInsideAChunkRunOnThatThread) {
  Threads use(8);
  std::atomic<int> covered{0}, elsewhere{0};
  ParallelFor(64, [&](int b, int e) {
    const auto me = std::this_thread::get_id();
    ParallelFor((e - b) * 100, [&](int b2, int e2) {
      if (std::this_thread::get_id() != me) ++elsewhere;
      covered += e2 - b2;
    }, 1);
  }, 1);
  EXPECT_EQ(covered.load(), 6400);
  EXPECT_EQ(elsewhere.load(), 0);
}

// The first caller's job cannot end before the second caller's kernel has returned, so the
// second caller must get through while the first is busy; a pool that queued callers would
// hold the first job until its deadline.
TEST(ThreadPool, ASecondCallerIsServedWhileTheFirstIsBusy) {
  const TBitmap32 big = LayerPicture(900, 700, 1), small = LayerPicture(300, 200, 2);
  TBitmap32 bigWant, smallWant;
  {
    Threads one(1);
    bigWant = Turned(big, 3);
    smallWant = Turned(small, 4);
  }
  Threads use(8);
  std::atomic<bool> started{false}, secondDone{false}, overran{false};
  std::vector<TBitmap32> bigOut(8);
  std::thread first([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    ParallelFor(8, [&](int b, int e) {
      started = true;
      for (int i = b; i < e; ++i) bigOut[std::size_t(i)] = Turned(big, 3);  // nested: serial on this worker
      while (!secondDone && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!secondDone) overran = true;
    }, 1);
  });
  while (!started) std::this_thread::yield();
  const TBitmap32 smallOut = Turned(small, 4);
  secondDone = true;
  first.join();
  EXPECT_FALSE(overran.load());
  EXPECT_TRUE(EqualBitmaps(smallOut, smallWant));
  for (const TBitmap32& b : bigOut) EXPECT_TRUE(EqualBitmaps(b, bigWant));
}

TEST(ThreadPool, TwoCallersAtOnceGetTheSingleThreadedBytes) {
  const TBitmap32 big = LayerPicture(1200, 900, 5), small = LayerPicture(160, 120, 6);
  TBitmap32 bigWant, smallWant;
  {
    Threads one(1);
    bigWant = Turned(big, 7);
    smallWant = Turned(small, 8);
  }
  Threads use(8);
  std::vector<TBitmap32> bigOut(6), smallOut(60);
  std::thread first([&] {
    for (TBitmap32& b : bigOut) b = Turned(big, 7);
  });
  for (TBitmap32& b : smallOut) b = Turned(small, 8);
  first.join();
  for (const TBitmap32& b : bigOut) EXPECT_TRUE(EqualBitmaps(b, bigWant));
  for (const TBitmap32& b : smallOut) EXPECT_TRUE(EqualBitmaps(b, smallWant));
}
