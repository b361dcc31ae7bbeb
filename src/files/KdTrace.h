/*
 * When KD_T is set at the first call, prints each label to stderr with the wall-clock and
 * processor milliseconds since the previous call; the first call sets the starting point.
 */
#pragma once
// TEMPORARY profiling aid, not to be committed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
inline void KdTrace(const char* what) {
    static const bool on = std::getenv("KD_T") != nullptr;
    if (!on) return;
    static auto last = std::chrono::steady_clock::now();
    static std::clock_t lastCpu = std::clock();
    auto now = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
    std::fprintf(stderr, "%s %.1f/%.1f  ", what, std::chrono::duration<double, std::milli>(now - last).count(), double(cpu - lastCpu) * 1000.0 / CLOCKS_PER_SEC);
    last = now; lastCpu = cpu;
}
