/* The model 3775 counter's answers (see cpc_3775_reply.h). */
#include "cpc_3775_reply.h"

#include "cnc_common.h"

#include <cctype>
#include <cstdlib>

namespace {

constexpr int FIELDS = 11;
constexpr size_t FIELD_SIZE = 64;

double kpa_to_hpa(double kpa)
{
    // 101.3 kPa becomes 1013 hPa. The missing value is passed through unscaled so that later
    // checks can still recognise it.
    return UTIL_is_missing(kpa) ? kpa : kpa * 10.0;
}

/* "%*s (%d)": a word, any white space, '(' and an integer. */
BOOL liquid_level(const char *text, int *level)
{
    const char *p = text;
    while (isspace((unsigned char)*p))
        ++p;
    if (!*p)
        return FALSE;
    // The word runs to the next white space, so "FULL (2471)" passes, while "FULL(2471)" is
    // swallowed whole and fails at the '(' test.
    while (*p && !isspace((unsigned char)*p))
        ++p;
    while (isspace((unsigned char)*p))
        ++p;
    if (*p++ != '(')
        return FALSE;
    return CNC_parse_int(p, &p, level);
}

} // namespace

BOOL CPC3775_parse_rall(const char *line, CPC3775_rall *out)
{
    char f[FIELDS][FIELD_SIZE];
    for (int i = 0; i < FIELDS; ++i)
        if (!line || !UTIL_stringfield(line, i, ",", f[i], FIELD_SIZE))
            return FALSE;
    // Values gather in a local and the liquid field, the last check that can fail, is tested
    // first, so the caller's record is written only on success.
    CPC3775_rall r;
    if (!liquid_level(f[10], &r.liquid))
        return FALSE;
    r.display_concentration = UTIL_atofv(f[0]);
    // Base 16 takes the digits with or without "0x"; text with no hex digits gives 0.
    r.flags = WORD(strtol(f[1], nullptr, 16) & 0xFFFF);
    r.T_saturator = UTIL_atofv(f[2]);
    r.T_condenser = UTIL_atofv(f[3]);
    r.T_optics = UTIL_atofv(f[4]);
    r.T_cabinet = UTIL_atofv(f[5]);
    r.P_ambient = kpa_to_hpa(UTIL_atofv(f[6]));
    r.P_orifice = kpa_to_hpa(UTIL_atofv(f[7]));
    r.P_nozzle = kpa_to_hpa(UTIL_atofv(f[8]));
    r.I_laser = UTIL_atofv(f[9]);
    *out = r;
    return TRUE;
}

double CPC3775_concentration(double counts, double qs_ccs, BOOL flow_set, double q_cfg)
{
    // The configured flow wins over a measured one, and also stands in for a missing one.
    double q = flow_set || UTIL_is_missing(qs_ccs) ? q_cfg : qs_ccs;
    if (UTIL_is_missing(counts))
        return MISSING_VALUE;
    // The count is taken as one second's worth: 5000 at 5 cm^3/s gives 1000 per cm^3.
    return CNC_concentration(counts, 1.0, q);
}

double CPC3775_sample_flow(double rsf)
{
    return UTIL_is_missing(rsf) ? rsf : rsf / 60.0;
}

double CPC3775_flow_lpm(double qs_ccs)
{
    // 16.667 cm^3/s is 1 L/min.
    return UTIL_is_missing(qs_ccs) ? qs_ccs : qs_ccs / 16.667;
}
