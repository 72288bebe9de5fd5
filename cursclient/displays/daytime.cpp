/*
 * Checks a time before converting it to time_t, then formats its UTC clock part; the padded
 * variant turns an empty result into blanks as wide as that text.
 */
#include "daytime.h"

#include "util.h"

#include <cmath>
#include <cstdio>
#include <ctime>

std::string DAYTIME_hms(FTIME t)
{
    double v = double(t);
    if (v == -1.0 || UTIL_is_missing(v) || !std::isfinite(v) || v < 0 || v > 4e9)
        return "";
    time_t secs = time_t(std::floor(v));
    struct tm tm;
    if (!gmtime_r(&secs, &tm))
        return "";
    char buf[16];
    snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string DAYTIME_hms_or_blanks(FTIME t)
{
    std::string s = DAYTIME_hms(t);
    return s.empty() ? std::string(8, ' ') : s;
}
