/* The CAPS extinction monitor's reports and zero schedule (see caps_report.h). */
#include "caps_report.h"

#include "util.h"

#include <cctype>
#include <cmath>
#include <cstring>

// Parses a report into converted numbers, status digits and flag bits, and does the arithmetic of
// the zero schedule. CAPS_parse_report limits the digits before CAPS_flags uses them as indexes
// into these tables. For the schedule, CAPS_interval_base finds the current interval and
// CAPS_first_time moves an entry forward from there. The functions keep no state between calls.
const WORD g_caps_bits_baseline[3] = {0x0000, 0x0001, 0x0002};
const WORD g_caps_bits_pump[3] = {0x0010, 0x0000, 0x0020};
const WORD g_caps_bits_monitor[2] = {0x0040, 0x0000};

namespace {

constexpr int FIELD_SIZE = 64;
constexpr double HPA_PER_TORR = 1.33322;
constexpr double ZERO_CELSIUS = 273.15;

BOOL field(const char *line, int n, char *out)
{
    return UTIL_stringfield(line, n, ",", out, FIELD_SIZE);
}

BOOL number(const char *line, int n, double *value)
{
    char f[FIELD_SIZE];
    if (!field(line, n, f))
        return FALSE;
    *value = UTIL_atofv(f);
    return TRUE;
}

int digit(char c, int highest)
{
    // Characters below '0' become 0 and those above the range the highest value, so '7' with a
    // highest of 2 gives 2. The tables are indexed with the result.
    int v = c - '0';
    return v < 0 ? 0 : v > highest ? highest : v;
}

} // namespace

WORD CAPS_flags(int pump, int baseline_status, int monitor)
{
    // The arguments must lie in the ranges of the tables; nothing is checked here. Pump 0,
    // baseline status 0 and monitor 0 give 0x0010 | 0x0040 = 0x0050.
    return WORD(g_caps_bits_baseline[baseline_status] | g_caps_bits_pump[pump] |
                g_caps_bits_monitor[monitor]);
}

BOOL CAPS_parse_report(const char *line, CAPS_report *out)
{
    double press, temp;
    char status[FIELD_SIZE];
    if (!line || !number(line, 1, &out->ext) || !number(line, 2, &out->loss) ||
        !number(line, 3, &press) || !number(line, 4, &temp) || !number(line, 5, &out->signal) ||
        !number(line, 8, &out->baseline) || !field(line, 7, status))
        return FALSE;
    const char *d = status;
    while (*d && !isdigit((unsigned char)*d))
        ++d;
    if (strlen(d) < 5)
        return FALSE;
    // Converting a missing value would make it look like a number. A pressure of 750 gives 999.915
    // hPa, and a temperature of 298.15 gives 25.0 C.
    out->press = UTIL_is_missing(press) ? press : press * HPA_PER_TORR;
    out->temp = UTIL_is_missing(temp) ? temp : temp - ZERO_CELSIUS;
    // Positions count from the first digit, and the third and fifth characters are not used:
    // "10010" gives pump 1, baseline status 0 and monitor 1.
    out->pump = digit(d[0], 2);
    out->baseline_status = digit(d[1], 2);
    out->monitor = digit(d[3], 1);
    out->flags = CAPS_flags(out->pump, out->baseline_status, out->monitor);
    return TRUE;
}

BOOL CAPS_duration(const char *text, int64_t *seconds)
{
    double v = UTIL_parse_delimited_inc(text, ":", 60);
    // The bound keeps the conversion to int64_t defined; the fraction is then cut off.
    if (UTIL_is_missing(v) || !std::isfinite(v) || std::fabs(v) > 1e15)
        return FALSE;
    *seconds = int64_t(v);
    return TRUE;
}

int64_t CAPS_interval_base(int64_t midnight, int64_t now, int64_t interval)
{
    if (midnight + interval >= now)
        return midnight;
    /* The last base b = midnight + k * interval with b + interval >= now. */
    int64_t k = (now - midnight - 1) / interval;
    // For midnight 0, now 50000 and interval 3600, k is 49999 / 3600 = 13 and the start is 46800.
    // A now exactly on a boundary, such as 7200, gives the start before it, 3600.
    return midnight + k * interval;
}

int64_t CAPS_first_time(int64_t base, int64_t offset, int64_t interval, int64_t now)
{
    int64_t t = base + offset;
    // Rounds the lateness up to whole intervals, which must be positive. With base 0, offset 600,
    // interval 3600 and now 5000, two steps are added and the result is 7800.
    if (now > t)
        t += (now - t + interval - 1) / interval * interval;
    return t;
}
