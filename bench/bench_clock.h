// The real-time clock of the benchmarks' own measurements (never the station's clock, which
// a benchmark may run faster).
#ifndef KIV2_BENCH_CLOCK_H
#define KIV2_BENCH_CLOCK_H

#include <chrono>

namespace kiv2bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace kiv2bench

#endif
