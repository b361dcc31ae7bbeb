/*
 * Takes the processor count from the affinity the system reports, falling back to the machine's
 * count when that query fails or gives none, and runs numbered parts of a job on threads, carrying
 * an exception back to the caller.
 */
#include "files/UsableCores.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <bit>
#else
#include <sched.h>

#include <cerrno>
#include <memory>
#endif

namespace {

unsigned MachineCores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

#ifdef _WIN32

unsigned UsableCores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return MachineCores();
    return unsigned(std::popcount(static_cast<unsigned long long>(process)));
}

#else

unsigned UsableCores() {
    // A set as big as the machine's processors need; the kernel refuses one too small.
    for (int processors = 1024; processors <= (1 << 16); processors *= 4) {
        // In bytes: 1024 processors take 128; the later tries are 4096, 16384 and 65536
        // processors.
        const size_t size = CPU_ALLOC_SIZE(processors);
        std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(processors),
                                                             [](cpu_set_t* s) { CPU_FREE(s); });
        if (!set)
            break;
        if (sched_getaffinity(0, size, set.get()) == 0) {
            const int count = CPU_COUNT_S(size, set.get());
            return count > 0 ? unsigned(count) : MachineCores();
        }
        // EINVAL means the set was too small, so a larger one is tried; other errors go to the
        // fallback.
        if (errno != EINVAL)
            break;
    }
    return MachineCores();
}

#endif

void RunTogether(unsigned count, const std::function<void(unsigned part)>& work) {
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto run = [&](unsigned part) {
        try {
            work(part);
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is stored;
            // parts may fail at once, hence the lock.
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    {
        // The threads join as this block ends, so failure can be read below without the lock.
        std::vector<std::jthread> others;
        others.reserve(count > 1 ? count - 1 : 0);
        for (unsigned part = 1; part < count; ++part)
            others.emplace_back(run, part);
        if (count > 0)
            run(0);
    }
    if (failure)
        std::rethrow_exception(failure);
}
