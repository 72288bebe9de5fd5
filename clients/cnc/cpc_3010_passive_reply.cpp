/* The listen-only model 3010 client's lines (see cpc_3010_passive_reply.h). */
#include "cpc_3010_passive_reply.h"
#include "cpc_3010_reply.h"

#include "util.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

BOOL CPC3010P_time_line(const char *line, int *seconds)
{
    if (!line)
        return FALSE;
    for (const char *p = line; *p; ++p)
        if (!isdigit((unsigned char)*p) && !isspace((unsigned char)*p))
            return FALSE;
    // strtoll leaves errno alone on success, so a stale ERANGE would make a good line foreign.
    errno = 0;
    long long v = strtoll(line, nullptr, 10);
    // No lower bound is needed, as the loop has already refused any minus sign.
    if (errno == ERANGE || v > INT_MAX)
        return FALSE;
    *seconds = int(v);
    return TRUE;
}

BOOL CPC3010P_count_line(const char *line, int *counts)
{
    int first, second;
    // The parser's first slot is its counting time, but here it takes the count: "120,5" gives
    // 120, and the 5 must parse but is dropped.
    if (!CPC3010_parse_counts(line, &first, &second))
        return FALSE;
    *counts = first;
    return TRUE;
}

BOOL CPC3010P_read_timeout(const char *text, double *seconds)
{
    double v = UTIL_parse_delimited_inc(text, ":", 60);
    if (UTIL_is_missing(v) || !std::isfinite(v) || v <= 0.0)
        return FALSE;
    *seconds = v;
    return TRUE;
}
