/* The serial server's one clock: real, monotonic seconds. Requests carry real durations (the
 * library has already applied the station clock's rate), so the server never needs it. */
#ifndef SERIALD_CLOCK_H
#define SERIALD_CLOCK_H

#include <chrono>
#include <limits>

inline double seriald_now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

constexpr double NEVER = std::numeric_limits<double>::infinity();

#endif
