#pragma once
// Holds the benchmark process to the first two processors it may use, so that its thread pool
// (which counts them) and the numbers match a two-core machine.
#include <sched.h>

namespace benchutil {

inline void HoldToTwoCores() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++n;
    }
  sched_setaffinity(0, sizeof two, &two);
}

}  // namespace benchutil
