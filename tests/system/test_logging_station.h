// What the logging clock's and the flush tool's whole-program tests share: the station's
// clock set for the programs they start, and the programs started and waited for.
#ifndef KIV2_TEST_LOGGING_STATION_H
#define KIV2_TEST_LOGGING_STATION_H

#include "bus_probe.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <sys/time.h>

namespace kiv2test {

inline double real_now()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec + tv.tv_usec * 1e-6;
}

// Every program started from now on runs on a clock `rate` times faster than real time that
// reads `start` (seconds since 1970) now, or the real time when `start` is 0. Gives the
// clock's reading now.
inline double set_station_clock(Station &st, double rate, double start = 0)
{
    double real = real_now();
    char text[64];
    snprintf(text, sizeof text, "%.6f", real);
    st.set_env("KIV2_TIME_ANCHOR", text);
    snprintf(text, sizeof text, "%g", rate);
    st.set_env("KIV2_TIME_RATE", text);
    snprintf(text, sizeof text, "%.6f", start > 0 ? start - real : 0.0);
    st.set_env("KIV2_TIME_OFFSET", text);
    return start > 0 ? start : real;
}

// Starts a program and waits until it reports its start-up complete; a program that does not
// fails the test and gives nullptr.
inline Process *start_up(Station &st, const std::string &program,
                         const std::vector<std::string> &args = {})
{
    Process &p = st.start(program, args);
    if (!p.wait_stderr("start-up complete")) {
        ADD_FAILURE() << program << " did not start: " << p.err_text();
        return nullptr;
    }
    return &p;
}

// TRUE when `t` is a whole multiple of `interval`.
inline bool multiple_of(double t, double interval)
{
    double k = t / interval;
    return std::fabs(k - std::round(k)) < 1e-9;
}

inline std::string stamp(double t)
{
    char text[32];
    snprintf(text, sizeof text, "%.3f", t);
    return text;
}

} // namespace kiv2test

#endif
