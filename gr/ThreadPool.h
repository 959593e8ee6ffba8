#pragma once
// A small pool of worker threads for row-parallel kernels.
#include <functional>

namespace gr {

// Number of threads ParallelFor uses (the calling thread included); default: the hardware's.
int ThreadCount();
// 0 restores the default. Tests set 1 and 8 to check that results do not depend on it.
void SetThreadCount(int n);

// Calls body(begin, end) over [0, count) split into contiguous chunks of at least minChunk
// items, on the pool's threads and the caller's; returns when all are done. The first
// exception thrown by a chunk is rethrown here. Nested calls run serially.
void ParallelFor(int count, const std::function<void(int begin, int end)>& body, int minChunk = 16);

}  // namespace gr
