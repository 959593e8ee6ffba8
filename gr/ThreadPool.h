#pragma once
// A small pool of worker threads for row-parallel kernels.
//
// Any thread may call ParallelFor, several at once (the caricature wizard's worker while the
// user-interface thread repaints the view): each caller works on its own job and the pool's
// workers spread over the jobs, so no caller waits for another's job to end. A kernel's result
// never depends on how its rows were split, so it is the same whoever else is running.
//
// What a chunk (the body given to ParallelFor) may touch, since it runs on a pool worker:
// - only the rows it was given of the bitmaps passed in; other rows are read only when no
//   chunk writes them (the source of a kernel that writes elsewhere);
// - its own locals and read-only tables that were built before the call;
// - trace lines (gr/Out is safe from any thread);
// - nothing else: not layers::LayerSystem(), not the settings (app::AppOptions), no Qt object,
//   no layer, collection or document: those belong to the user-interface thread.
#include <functional>

namespace gr {

// Number of threads ParallelFor uses (the calling thread included); default: the hardware's.
int ThreadCount();
// 0 restores the default. Tests set 1 and 8 to check that results do not depend on it.
void SetThreadCount(int n);

// Calls body(begin, end) over [0, count) split into contiguous chunks of at least minChunk
// items, on the pool's threads and the caller's; returns when all are done. The first
// exception thrown by a chunk is rethrown here. Calls made from inside a chunk run serially
// on that thread.
void ParallelFor(int count, const std::function<void(int begin, int end)>& body, int minChunk = 16);

}  // namespace gr
