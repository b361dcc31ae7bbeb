#pragma once

#include <functional>

// The number of processor cores this process may run on: those of its affinity (taskset, a
// container's cpuset, the affinity Windows gives a process), which may be fewer than the
// machine has. Always at least 1. Every pool of threads takes its size from here, so that a
// program kept to two cores starts no more threads than two cores can run.
unsigned UsableCores();

// Runs work(0) .. work(count - 1) at once: work(0) on the calling thread, each other one on a
// thread of its own, and returns when all have ended. The first exception any of them threw
// is thrown on then (the others still run to their end).
void RunTogether(unsigned count, const std::function<void(unsigned part)>& work);
