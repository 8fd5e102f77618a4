/*
 * Durations come from a monotonic clock, so changes to the system time don't distort them.
 */
#ifndef BENCH_TIMING_H
#define BENCH_TIMING_H

// Wall-clock and memory helpers of the benchmarks.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

inline double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Sorts its own copy, leaving the caller's order alone. An even count yields the upper middle
// value: {1, 2, 3, 4} gives 3.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The process's peak resident memory in megabytes.
inline double peakMegabytes()
{
    FILE *status = fopen("/proc/self/status", "r");
    if (status) {
        char line[256];
        while (fgets(line, sizeof line, status)) {
            long kb = 0;
            if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) {
                fclose(status);
                return kb / 1024.0;
            }
        }
        fclose(status);
    }
    // Fallback when the status file can't be opened or has no VmHWM line; Linux reports ru_maxrss
    // in kilobytes too.
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

#endif
