/* The model 3781 counter's records (see cpc_3781_reply.h). */
#include "cpc_3781_reply.h"

#include "cnc_common.h"

#include <cstdlib>

namespace {

constexpr size_t FIELD_SIZE = 64;

// A null line counts as a missing field, so the parsers below need no null check of their own.
BOOL field(const char *line, int n, char *out)
{
    return line && UTIL_stringfield(line, n, ",", out, FIELD_SIZE);
}

} // namespace

CPC3781_kind CPC3781_record_kind(const char *line)
{
    char f[FIELD_SIZE];
    if (!field(line, 0, f))
        return CPC3781_BAD;
    // Only the first character decides, and case matters; an empty field holds just the terminator
    // and falls to the default.
    switch (f[0]) {
    case 'D':
        return CPC3781_DATA;
    case 'S':
        return CPC3781_STATUS;
    case 'A':
    case 'C':
    case 'L':
        return CPC3781_IGNORED;
    default:
        return CPC3781_BAD;
    }
}

BOOL CPC3781_parse_data(const char *line, CPC3781_data *out)
{
    char flags[FIELD_SIZE], seconds[FIELD_SIZE], counts[FIELD_SIZE];
    // All three texts are fetched before anything is stored, which keeps `out` unchanged on
    // failure.
    if (!field(line, 2, flags) || !field(line, 5, seconds) || !field(line, 6, counts))
        return FALSE;
    out->flags = WORD(strtol(flags, nullptr, 16) & 0xFFFF);
    out->seconds = UTIL_atofv(seconds);
    out->counts = UTIL_atofv(counts);
    return TRUE;
}

BOOL CPC3781_parse_status(const char *line, CPC3781_status *out)
{
    // Entry i receives field i + 1, so this order must follow the record's and its length the loop
    // bound.
    double *values[] = {&out->Q, &out->P, &out->T_saturator, &out->T_growth, &out->T_optics};
    char f[FIELD_SIZE];
    for (int i = 0; i < 5; ++i) {
        // The caller preloads `out` with its current values, so fields not reached keep their
        // earlier readings.
        if (!field(line, i + 1, f))
            return FALSE;
        double v = UTIL_atofv(f);
        /* The flow comes in cm^3/min; a field of no number stays missing. */
        *values[i] = i == 0 && !UTIL_is_missing(v) ? v * 0.001 : v;
    }
    return TRUE;
}

double CPC3781_concentration(double counts, double seconds, BOOL flow_set, double q_cfg,
                             double q_lpm)
{
    if (UTIL_is_missing(seconds))
        return MISSING_VALUE;
    // Tested before the reported flow, so a configured flow gives N even when no status record has
    // arrived.
    if (flow_set)
        return CNC_concentration(counts, seconds, q_cfg);
    if (UTIL_is_missing(q_lpm))
        return MISSING_VALUE;
    // 16.66667 turns L/min into cm^3/s: 0.12 L/min is about 2, so 600 counts in 1 s give about 300
    // per cm^3.
    return CNC_concentration(counts, seconds, q_lpm * 16.66667);
}
