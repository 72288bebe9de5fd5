/* The model 3783 counter's answers (see cpc_3783_reply.h). */
#include "cpc_3783_reply.h"

#include "cnc_common.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t FIELD_SIZE = 64;
/* The counter's fixed sample flow, 0.12 L/min, in cm^3/s. */
constexpr double FIXED_Q_CC_S = 0.12 * 16.66667;

/* Fields `numbers` of `line` read as numbers into `values`, after field 0 has been found to
 * begin with `kind`. FALSE when it does not or a field is missing. */
BOOL record_fields(const char *line, char kind, const int *numbers, int n, double *values,
                   char (*texts)[FIELD_SIZE])
{
    char f[FIELD_SIZE];
    // Only the first character of field 0 is compared with `kind`.
    if (!line || !UTIL_stringfield(line, 0, ",", f, FIELD_SIZE) || f[0] != kind)
        return FALSE;
    // A failure here can leave `values` and `texts` partly filled. Both callers pass local arrays
    // and copy to their `out` only after success. The texts are handed back as well because a
    // hexadecimal field can't be recovered from its decimal reading.
    for (int i = 0; i < n; ++i) {
        if (!UTIL_stringfield(line, numbers[i], ",", texts[i], FIELD_SIZE))
            return FALSE;
        values[i] = UTIL_atofv(texts[i]);
    }
    return TRUE;
}

} // namespace

BOOL CPC3783_parse_data(const char *line, CPC3783_data *out)
{
    // These indices follow the member order of CPC3783_data, because the result is built by
    // position; fields 5 and 9 are skipped. The flags come from texts[0], not v[0]: "10" means 16
    // there.
    static const int FIELDS[] = {3, 4, 6, 7, 8, 10};
    double v[6];
    char texts[6][FIELD_SIZE];
    if (!record_fields(line, 'D', FIELDS, 6, v, texts))
        return FALSE;
    *out = {WORD(strtol(texts[0], nullptr, 16) & 0xFFFF), v[1], v[2], v[3], v[4], v[5]};
    return TRUE;
}

BOOL CPC3783_parse_status(const char *line, CPC3783_status *out)
{
    // The order must match the members of CPC3783_status, which are also filled by position.
    static const int FIELDS[] = {1, 2, 3, 4, 5, 6, 7};
    double v[7];
    char texts[7][FIELD_SIZE];
    if (!record_fields(line, 'S', FIELDS, 7, v, texts))
        return FALSE;
    *out = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    return TRUE;
}

BOOL CPC3783_parse_liquid(const char *line, BOOL *full, int *level)
{
    char state[FIELD_SIZE], lvl[FIELD_SIZE];
    if (!line || !UTIL_stringfield(line, 0, ",", state, FIELD_SIZE))
        return FALSE;
    // Without `level`, field 1 isn't required and `lvl` stays unset, so it must not be read below.
    if (level && !UTIL_stringfield(line, 1, ",", lvl, FIELD_SIZE))
        return FALSE;
    *full = UTIL_strcasecmp(state, "FULL") == 0;
    // Text that doesn't start with a number gives level 0.
    if (level)
        *level = atoi(lvl);
    return TRUE;
}

void CPC3783_clock_command(time_t t, char *out, size_t size)
{
    struct tm tm;
    gmtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so 112 and 8 are sent as 2012 and 9. The
    // carriage return ends the command.
    snprintf(out, size, "SR,%04d,%d,%d,%d,%d,%d\r", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec);
}

double CPC3783_concentration(double counts, double live_time, BOOL flow_set, double q_cfg)
{
    if (UTIL_is_missing(live_time))
        return MISSING_VALUE;
    // The fixed flow is about 2 cm^3/s, so 1000 counts in 0.5 s of live time give about 1000 per
    // cm^3.
    return CNC_concentration(counts, live_time, flow_set ? q_cfg : FIXED_Q_CC_S);
}
