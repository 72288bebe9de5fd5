/* The particle counter family's shared code (see cnc_common.h). */
#include "cnc_common.h"

#include <cmath>
#include <cstdlib>

double CNC_concentration(double counts, double seconds, double q_cc_s)
{
    // NaN compares false with everything, so it would slip past the range test below.
    if (!std::isfinite(counts) || !std::isfinite(seconds) || !std::isfinite(q_cc_s))
        return MISSING_VALUE;
    if (seconds <= 0.0 || q_cc_s <= 0.0)
        return MISSING_VALUE;
    return counts / (seconds * q_cc_s);
}

double CNC_lpm_to_ccs(double lpm)
{
    // 1 L/min is 1000 cm^3 per 60 s, so 1.415 L/min gives about 23.5833.
    return lpm * 16.66667;
}

double CNC_ccs_to_lpm(double ccs)
{
    return ccs * 0.06;
}

namespace {

/* A text that is one decimal number and nothing else but blanks. */
BOOL whole_number(const char *text, double *value)
{
    char *end = nullptr;
    *value = strtod(text, &end);
    if (end == text)
        return FALSE;
    // strtod skips leading blanks itself; trailing ones are passed here, so "23.5 " is accepted
    // and "23.5x" is not.
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0';
}

} // namespace

BOOL CNC_read_flow(const CONF_node *local, double default_q, double *q_cc_s)
{
    const char *text = CONF_lookup(local, CNC_KEY_Q_CC_S);
    double q = default_q;
    if (text && !whole_number(text, &q))
        return FALSE;
    // strtod also reads "inf" and "nan"; the default is tested too, and a refusal leaves `*q_cc_s`
    // untouched.
    if (!std::isfinite(q) || q <= 0.0 || UTIL_is_missing(q))
        return FALSE;
    *q_cc_s = q;
    return TRUE;
}
