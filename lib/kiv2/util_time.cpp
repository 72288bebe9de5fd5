/* The library clock and the waits built on it: shifted and sped-up clocks for tests, sleeps,
 * and a yield that waits on library activity instead of spinning. */
#include "util.h"
#include "util_internal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/time.h>

namespace {

struct ClockSetting {
    double offset = 0.0;
    double rate = 1.0;
    double anchor = 0.0;
};

double env_number(const char *name, double fallback)
{
    const char *text = getenv(name);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    double v = strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v))
        return fallback;
    return v;
}

const ClockSetting &clock_setting()
{
    static const ClockSetting setting = [] {
        ClockSetting s;
        s.offset = env_number("KIV2_TIME_OFFSET", 0.0);
        s.rate = env_number("KIV2_TIME_RATE", 1.0);
        if (s.rate <= 0.0)
            s.rate = 1.0;
        s.anchor = env_number("KIV2_TIME_ANCHOR", 0.0);
        return s;
    }();
    return setting;
}

double real_now()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec + tv.tv_usec * 1e-6;
}

/* Yielders wait here; a generation counter makes a wake-up that comes before the wait count. */
std::mutex g_yield_mutex;
std::condition_variable g_yield_cond;
unsigned long g_yield_generation = 0;

/* Longest a bare yield waits for library activity. */
constexpr auto YIELD_MAX_WAIT = std::chrono::milliseconds(10);
/* Longest real wait of UTIL_wait_activity: a stop signal cannot wake a condition variable. */
constexpr double MAX_ACTIVITY_WAIT = 0.25;

/* Each thread remembers the last wake-up it returned for, so work that arrived while it was
 * busy (between its last wait and this one) ends this wait at once. */
bool wait_for_activity(std::chrono::duration<double> limit)
{
    thread_local unsigned long t_seen = 0;
    std::unique_lock<std::mutex> lock(g_yield_mutex);
    bool woken = g_yield_cond.wait_for(lock, limit, [&] { return g_yield_generation != t_seen; });
    t_seen = g_yield_generation;
    return woken;
}

} // namespace

FTIME UTIL_ftime(void)
{
    const ClockSetting &s = clock_setting();
    double real = real_now();
    if (s.rate == 1.0)
        return real + s.offset;
    return s.anchor + s.offset + (real - s.anchor) * s.rate;
}

double UTIL_real_duration(double clock_seconds)
{
    return clock_seconds / clock_setting().rate;
}

void UTIL_fsleep(double seconds)
{
    if (!(seconds > 0.0))
        return;
    util_wait_unless_stopped(UTIL_real_duration(seconds));
}

BOOL UTIL_fsleep_fd(double seconds, int fd)
{
    if (!(seconds > 0.0))
        return FALSE;
    return util_wait_unless_stopped(UTIL_real_duration(seconds), fd) ? TRUE : FALSE;
}

void UTIL_sched_yield(void)
{
    wait_for_activity(YIELD_MAX_WAIT);
}

BOOL UTIL_wait_activity(double seconds)
{
    double real = std::min(UTIL_real_duration(seconds), MAX_ACTIVITY_WAIT);
    if (!(real > 0.0))
        return FALSE;
    return wait_for_activity(std::chrono::duration<double>(real)) ? TRUE : FALSE;
}

void UTIL_wake_yielders(void)
{
    {
        std::lock_guard<std::mutex> lock(g_yield_mutex);
        ++g_yield_generation;
    }
    g_yield_cond.notify_all();
}

time_t UTIL_timegm(struct tm *tm)
{
    return timegm(tm);
}
