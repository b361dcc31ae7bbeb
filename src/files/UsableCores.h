#pragma once

// The number of processor cores this process may run on: those of its affinity (taskset, a
// container's cpuset, the affinity Windows gives a process), which may be fewer than the
// machine has. Always at least 1. Every pool of threads takes its size from here, so that a
// program kept to two cores starts no more threads than two cores can run.
unsigned UsableCores();
