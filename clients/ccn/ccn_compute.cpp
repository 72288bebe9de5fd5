/* The CCN client's pure computations (see ccn_compute.h). */
#include "ccn_compute.h"

#include "util.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr double SP_MAX = 99.99;
constexpr double TDMA_MAX = 39.99;
constexpr double KELVIN = 273.15;

BOOL present(double v)
{
    return !UTIL_is_missing(v);
}

BOOL within(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

} // namespace

double CCN_clamp_setpoint(double sp)
{
    if (sp < 0)
        return 0;
    return sp > SP_MAX ? SP_MAX : sp;
}

// The clamp keeps a numeric setpoint at five characters: 7.5 becomes "07.50", 120 becomes "99.99".
void CCN_setpoint_text(double sp, char *out, size_t size)
{
    snprintf(out, size, "%05.2f", CCN_clamp_setpoint(sp));
}

// The decimal point is required and a sign is refused: "12.5" passes, "12" and "-1.0" do not. *v
// may be overwritten even when the result is FALSE.
BOOL CCN_tdma_value(const char *text, double *v)
{
    const char *p = text;
    while (isdigit((unsigned char)*p))
        ++p;
    if (*p != '.')
        return FALSE;
    ++p;
    while (isdigit((unsigned char)*p))
        ++p;
    while (isspace((unsigned char)*p))
        ++p;
    if (*p != '\0')
        return FALSE;
    *v = UTIL_atofv(text);
    return present(*v) && within(*v, 0, TDMA_MAX);
}

// Called over the entries with tl as the choice so far (-1 for none), this settles on the latest
// entry before `hour`, or failing that the latest after it. With hour 20, entries 10, 50, 15
// choose 10, keep it, then choose 15.
BOOL CCN_schedule_chosen(FTIME t, FTIME hour, FTIME tl)
{
    if (t < hour)
        return tl == -1 || tl > hour || t > tl;
    if (t > hour)
        return tl == -1 || (tl > hour && t > tl);
    return FALSE;
}

void CCN_parse_step(const char *value, double *dT, double *v, double *d)
{
    double *out[] = {dT, v, d};
    for (int i = 0; i < 3; ++i) {
        // An empty field still holds its place: "6;;3" gives dT 6, v missing, d 3.
        char f[64];
        *out[i] = UTIL_stringfield(value, i, ";,", f, sizeof f) && f[0] ? UTIL_atofv(f)
                                                                          : MISSING_VALUE;
    }
}

BOOL CCN_model_inputs(const NET_CCN_Avg *a, FTIME t, NET_CCN_DMTModelResults *r)
{
    // Positive flows are required before the ratio below divides by Q_sample; r is still untouched
    // here.
    if (!present(a->Q_sample) || !present(a->Q_sheath) || a->Q_sample <= 0 || a->Q_sheath <= 0)
        return FALSE;
    if (!present(a->P_sample) || !present(a->T_inlet) || !present(a->T1) || !present(a->T3))
        return FALSE;
    r->start_time = t;
    r->ss_calc = MISSING_VALUE;
    r->Q_sample = a->Q_sample * 1e-6 / 60;
    r->Q_sheath = a->Q_sheath * 1e-6 / 60;
    r->P = a->P_sample * 100;
    r->T_inlet = a->T_inlet + KELVIN;
    r->T_cold = a->T1 + KELVIN;
    r->T_hot = a->T3 + KELVIN;
    r->Q_tot = r->Q_sample + r->Q_sheath;
    r->Q_sh_aer = r->Q_sheath / r->Q_sample;
    // r is already filled when a range fails. Flows of 45 and 455 give Q_tot 8.33e-6 and ratio
    // 10.1, both accepted.
    return within(r->Q_tot, 1.6667e-6, 1e-5) && within(r->Q_sh_aer, 2, 20) &&
           within(r->P, 5e4, 1.2e5) && within(r->T_inlet, 290, 320) &&
           within(r->T_cold, 290, 320) && within(r->T_hot, 290, 320);
}

void CCN_model_request(const NET_CCN_DMTModelResults *r, char *out, size_t size)
{
    snprintf(out, size, "%E, %E, %E, %E, %E, %E, 'nul'\n", r->Q_tot, r->Q_sh_aer, r->P,
             r->T_inlet, r->T_cold, r->T_hot);
}
