#pragma once

// Costs a busy machine cannot move much: the calling thread's own CPU time (time spent
// waiting for a processor is not in it), held against a reference measured in the same
// run instead of against a fixed number of milliseconds. A slower or shared processor
// slows the reference as much as the work it is compared with.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace quillmoor::testing {

// The CPU time the calling thread has used so far.
inline std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The time the calling thread has spent ready to run but waiting for a processor (the
// second field of its schedstat): other programs' share of a busy machine. Zero where the
// kernel does not keep it.
inline std::chrono::nanoseconds threadProcessorWait() {
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "re");
    if (!file)
        return std::chrono::nanoseconds(0);
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    return std::chrono::nanoseconds(read == 2 ? waiting : 0);
}

// The calling thread's CPU time for one run of `work`.
template <typename Work>
std::chrono::nanoseconds threadCpuCost(Work&& work) {
    const std::chrono::nanoseconds before = threadCpuTime();
    work();
    return threadCpuTime() - before;
}

// The least cost of `runs` runs: the run the machine disturbed least (evicted caches,
// a lowered clock), so work and reference are compared at their best.
template <typename Work>
std::chrono::nanoseconds leastThreadCpuCost(Work&& work, int runs = 5) {
    std::chrono::nanoseconds least = std::chrono::nanoseconds::max();
    for (int i = 0; i < runs; ++i)
        least = std::min(least, threadCpuCost(work));
    return least;
}

// A fixed piece of plain work, about a millisecond on a current desktop processor:
// sorting 20,000 pseudo-random numbers. The result keeps the compiler from dropping it.
inline std::uint64_t referenceWork() {
    std::vector<std::uint32_t> numbers(20'000);
    std::uint32_t state = 2463534242u;
    for (std::uint32_t& number : numbers) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        number = state;
    }
    std::sort(numbers.begin(), numbers.end());
    return std::uint64_t(numbers.front()) + numbers[numbers.size() / 2] + numbers.back();
}

// The reference's least cost on the calling thread now.
inline std::chrono::nanoseconds referenceCost(int runs = 7) {
    volatile std::uint64_t sink = 0;
    return leastThreadCpuCost([&] { sink = sink + referenceWork(); }, runs);
}

// `work` over `reference` as a plain number, for messages and comparisons.
inline double costRatio(std::chrono::nanoseconds work, std::chrono::nanoseconds reference) {
    return double(work.count()) / double(std::max<std::chrono::nanoseconds::rep>(reference.count(), 1));
}

}  // namespace quillmoor::testing
