/*
 * Compares UsableCores with the process's affinity mask, then narrows the mask to one core and to
 * two and compares again. Both platform branches define the same helpers, so one test body serves
 * both. The mask outlives the test, which is why the starting one is kept and put back at the end.
 */
#include "files/UsableCores.h"

#include <gtest/gtest.h>

#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace {

#ifdef _WIN32

using CoreMask = DWORD_PTR;

CoreMask CurrentMask() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    return process;
}

bool KeepTo(CoreMask mask) {
    return SetProcessAffinityMask(GetCurrentProcess(), mask) != 0;
}

// The cores of the mask, each alone.
std::vector<CoreMask> CoresOf(CoreMask mask) {
    std::vector<CoreMask> cores;
    // Walks each bit of the mask: 0b1010 gives 0b0010 and 0b1000, lowest core first.
    for (unsigned bit = 0; bit < sizeof(CoreMask) * 8; ++bit)
        if (mask & (CoreMask(1) << bit))
            cores.push_back(CoreMask(1) << bit);
    return cores;
}

#else

using CoreMask = cpu_set_t;

CoreMask CurrentMask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 means the calling thread, the same one KeepTo changes.
    sched_getaffinity(0, sizeof set, &set);
    return set;
}

bool KeepTo(const CoreMask& mask) {
    return sched_setaffinity(0, sizeof mask, &mask) == 0;
}

std::vector<CoreMask> CoresOf(const CoreMask& mask) {
    std::vector<CoreMask> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &mask))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        cores.push_back(one);
    }
    return cores;
}

CoreMask Joined(const CoreMask& first, const CoreMask& second) {
    cpu_set_t both;
    CPU_OR(&both, &first, &second);
    return both;
}

#endif

#ifdef _WIN32
CoreMask Joined(CoreMask first, CoreMask second) {
    return first | second;
}
#endif

// A process kept to some of the machine's cores (taskset, a container) counts only those.
TEST(UsableCores, CountsTheCoresTheProcessIsKeptTo) {
    const CoreMask before = CurrentMask();
    const std::vector<CoreMask> cores = CoresOf(before);
    ASSERT_FALSE(cores.empty());
    EXPECT_EQ(UsableCores(), cores.size());

    // Counting again after each change also shows that UsableCores does not hold on to its first
    // answer.
    ASSERT_TRUE(KeepTo(cores.back()));
    EXPECT_EQ(UsableCores(), 1u);
    // With a single core, front and back are the same, and the joined mask would count 1, not 2.
    if (cores.size() >= 2) {
        ASSERT_TRUE(KeepTo(Joined(cores.front(), cores.back())));
        EXPECT_EQ(UsableCores(), 2u);
    }
    ASSERT_TRUE(KeepTo(before));
    EXPECT_EQ(UsableCores(), cores.size());
}

}  // namespace
