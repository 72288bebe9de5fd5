/* The ORBA client's configuration keys, each clamped as its row in the README says. */
#include "orba3w.h"

#include "conf.h"
#include "util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Fills the client's settings from the configuration node. Each setting is read first and then
// clamped, because the readers store whatever the key's text yields, even the missing value. An
// absent key leaves the field alone, so the defaults in ORBA_config survive. The hardware
// calibration, wavelengths, transmittance limits and spot areas are instead given their defaults
// on each call of ORBA_read_config. The result is shared through g_cfg, which the command handling
// reads directly.
ORBA_config g_cfg;

namespace {

bool missing(double v)
{
    return UTIL_is_missing(v);
}

// A key whose text is no number stores the missing value over the default, so callers clamp or
// test the field afterwards.
void read_number(const CONF_node *local, const char *key, double *v)
{
    if (const char *t = CONF_lookup(local, key))
        *v = UTIL_atofv(t);
}

// atoi gives 0 for text without a number; the limits applied after each read raise that to a
// usable count.
void read_int(const CONF_node *local, const char *key, int *v)
{
    if (const char *t = CONF_lookup(local, key))
        *v = atoi(t);
}

void read_duration(const CONF_node *local, const char *key, double *v)
{
    if (const char *t = CONF_lookup(local, key))
        *v = UTIL_parse_delimited_inc(t, ":", 60);
}

/* A number for which the missing value or anything not above 0 means 0 (off). */
double positive_or_zero(double v)
{
    return missing(v) || v <= 0 ? 0 : v;
}

// Used where 0 is an ordinary setting; a missing value becomes 0 here too, not the field's
// default.
double non_negative(double v)
{
    return missing(v) || v < 0 ? 0 : v;
}

/* A window of at least `least` places, and a needed count within it (at least 2). */
void clamp_window(int *max, int *n_min, int least)
{
    // The window is settled first because the needed count is capped by it. Setting only the
    // maximum to 20 also brings a default count of 90 down to 20. The last step cannot exceed the
    // window as long as `least` is 2 or more.
    if (*max < least)
        *max = least;
    if (*n_min > *max)
        *n_min = *max;
    if (*n_min <= 1)
        *n_min = 2;
}

// Case is ignored, and unknown text gives 0 just like an absent key. 3 combines the start (1) and
// end (2) choices.
int change_detect(const char *t)
{
    if (!t)
        return 0;
    if (!UTIL_strcasecmp(t, "START"))
        return 1;
    if (!UTIL_strcasecmp(t, "END") || !UTIL_strcasecmp(t, "STOP"))
        return 2;
    if (!UTIL_strcasecmp(t, "BOTH"))
        return 3;
    return 0;
}

} // namespace

void ORBA_read_config(const CONF_node *local, ORBA_config *c)
{
    if (const char *t = CONF_lookup(local, "Cal;Q"))
        c->cal_Q = ORBA_cal_q_factor(t);
    // Two cases must stay distinct: without the key all four coefficients are missing, while with
    // it those not listed are 0. "0.1;2" gives 0.1, 2, 0, 0, since ORBA_read_list leaves the
    // remaining places untouched.
    for (double &v : c->cal_Q_HW)
        v = MISSING_VALUE;
    if (const char *t = CONF_lookup(local, "Cal;QHardware")) {
        double hw[4] = {0, 0, 0, 0};
        ORBA_read_list(t, hw);
        memcpy(c->cal_Q_HW, hw, sizeof hw);
    }
    const char *wl_keys[3] = {"Config;Wavelength;B", "Config;Wavelength;G", "Config;Wavelength;R"};
    const char *wl_defaults[3] = {"467;ORBA", "528;ORBA", "652;ORBA"};
    // The text is kept whole, not parsed, and is cut to fit the field's 128 bytes.
    for (int k = 0; k < 3; k++) {
        const char *t = CONF_lookup(local, wl_keys[k]);
        UTIL_strncpynt(c->wavelength[k], t ? t : wl_defaults[k], sizeof c->wavelength[k]);
    }

    read_int(local, "Smoothing;FlowVoltage", &c->flow_voltage_n);
    if (c->flow_voltage_n < 1)
        c->flow_voltage_n = 1;
    read_int(local, "Smoothing;Stability;Max", &c->stablity_max);
    read_int(local, "Smoothing;Stability;Min", &c->stablity_n_min);
    // Must follow both reads, since it adjusts the two numbers against each other.
    clamp_window(&c->stablity_max, &c->stablity_n_min, 2);
    read_number(local, "Smoothing;Stability;RSD", &c->stablity_rsd);
    c->stablity_rsd = positive_or_zero(c->stablity_rsd);
    read_int(local, "Smoothing;Normalize;Max", &c->normalize_max);
    read_int(local, "Smoothing;Normalize;Min", &c->normalize_n_min);
    clamp_window(&c->normalize_max, &c->normalize_n_min, 2);
    read_number(local, "Smoothing;Normalize;RSD", &c->normalize_rsd);
    c->normalize_rsd = positive_or_zero(c->normalize_rsd);
    read_number(local, "Smoothing;Normalize;Delay", &c->spot_advance_add_delay);
    c->spot_advance_add_delay = positive_or_zero(c->spot_advance_add_delay);

    read_number(local, "FilterDetectDelay", &c->state_propagate_delay);
    c->state_propagate_delay = non_negative(c->state_propagate_delay);
    read_number(local, "FilterWhiteBand", &c->verify_white_band);
    c->verify_white_band = non_negative(c->verify_white_band);
    c->filter_change_detect = change_detect(CONF_lookup(local, "Autodetect"));
    read_number(local, "Autodetect;Start;SampleLimit", &c->change_start_sample_limit);
    c->change_start_sample_limit = non_negative(c->change_start_sample_limit);
    read_number(local, "Autodetect;Start;DarkLimit", &c->change_start_dark_limit);
    c->change_start_dark_limit = non_negative(c->change_start_dark_limit);
    read_number(local, "Autodetect;End;Band", &c->change_end_band);
    c->change_end_band = non_negative(c->change_end_band);
    read_duration(local, "Autodetect;End;Timeout", &c->change_end_timeout);
    c->change_end_timeout = positive_or_zero(c->change_end_timeout);
    // With 0, set_flow_disable does not set g_pause_bypass_time when the flow resumes from a
    // pause.
    read_duration(local, "Flow;RestartFlushTime", &c->pause_bypass_length);
    c->pause_bypass_length = non_negative(c->pause_bypass_length);
    // When FALSE, ORBA_message_proc ignores the contamination bypass messages; the client's own
    // flow commands still work.
    c->flow_bypass = CONF_bool(CONF_lookup(local, "Flow;DisableWithBypass"), TRUE);
    read_duration(local, "ResumeTimeout", &c->resume_maximum_time);
    c->resume_maximum_time = non_negative(c->resume_maximum_time);

    // The common limit: 0.7 without the key, 0 when its text is no number. A negative one is
    // caught by the clamp on each colour below.
    double tr = 0.7;
    read_number(local, "SpotAdvanceTR", &tr);
    if (missing(tr))
        tr = 0;
    const char *tr_keys[3] = {"SpotAdvanceTR;B", "SpotAdvanceTR;G", "SpotAdvanceTR;R"};
    for (int k = 0; k < 3; k++) {
        // The common limit goes in before the colour's own key is read, so that key wins where
        // present. A common 0.6 with 0.5 for G gives 0.6, 0.5, 0.6.
        c->advance_spot_tr[k] = tr;
        read_number(local, tr_keys[k], &c->advance_spot_tr[k]);
        c->advance_spot_tr[k] = positive_or_zero(c->advance_spot_tr[k]);
    }
    c->enable_realtime_intensities = CONF_bool(CONF_lookup(local, "LogRTIntensities"), FALSE);
    for (int k = 0; k < ORBA_SPOTS; k++) {
        char key[32];
        // Keys count spots from 1 and the array from 0, so "Area_m2;1" fills area_m2[0].
        snprintf(key, sizeof key, "Area_m2;%d", k + 1);
        c->area_m2[k] = 1.99e-05;
        read_number(local, key, &c->area_m2[k]);
        // Text that is no number falls back to the default area rather than to 0 as most settings
        // do.
        if (missing(c->area_m2[k]))
            c->area_m2[k] = 1.99e-05;
    }
}
