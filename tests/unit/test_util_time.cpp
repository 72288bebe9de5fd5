// The library clock: shifted and sped-up clocks, sleeps and the idle yield.
#include "consts.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>

TEST(UtilTime, FollowsTheRealClock)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    EXPECT_NEAR(UTIL_ftime(), tv.tv_sec + tv.tv_usec * 1e-6, 0.5);
}

TEST(UtilTime, YieldLoopStaysIdle)
{
    struct rusage before, after;
    getrusage(RUSAGE_THREAD, &before);
    for (int i = 0; i < 50; ++i)
        UTIL_sched_yield();
    getrusage(RUSAGE_THREAD, &after);
    double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                 (after.ru_utime.tv_usec - before.ru_utime.tv_usec) * 1e-6 +
                 (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                 (after.ru_stime.tv_usec - before.ru_stime.tv_usec) * 1e-6;
    // Fifty yields wait about half a second; spinning would burn nearly all of it.
    EXPECT_LT(cpu, 0.1);
}
