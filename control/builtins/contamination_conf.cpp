/* Reading a contamination entry: durations, limits, channels and wind sectors. A value that
 * cannot be read is reported on stderr and its default kept, so that a typing error shows
 * instead of quietly turning a criterion into something else. */
#include "contamination_prv.h"

#include "bconf.h"

#include "report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

typedef BCONF_entry Entry;

/* A duration in seconds (s, m:s or h:m:s); -1 when absent or unreadable. A negative one is
 * taken as it is: every duration key treats a time below 0 as none. */
double duration_text(const Entry &e, const char *key, const char *text)
{
    if (!text)
        return -1;
    double d = BCONF_parse_duration(text);
    if (UTIL_is_missing(d) || !std::isfinite(d)) {
        BCONF_complain(&e, key, text, "is no duration; ignored");
        return -1;
    }
    return d;
}

double duration(const Entry &e, const char *key)
{
    return duration_text(e, key, CONF_lookup(e.local, key));
}

/* The first of two keys that is given. */
double duration_or(const Entry &e, const char *key, const char *fallback)
{
    return CONF_lookup(e.local, key) ? duration(e, key) : duration(e, fallback);
}

/* Every child of "Sector;WindDirection" but its two keys is one sector. */
BOOL read_sectors(const Entry &e, CONTAMINATION_prv_data *pd)
{
    CONF_node *wd = CONF_lookup_tree(e.local, "Sector;WindDirection");
    for (int i = 0; i < CONF_num_children(wd); ++i) {
        CONF_node *child = CONF_child(wd, i);
        const char *name = CONF_name(child);
        if (strcmp(name, "Chan") == 0 || strcmp(name, "CleanupTime") == 0)
            continue;
        const char *text = CONF_value(child);
        CONTAMINATION_sector s[2];
        const char *why = "";
        int n = CONTAMINATION_parse_sector(text ? text : "", s, &why);
        if (n == 0) {
            fprintf(stderr, "%sControl;%s: sector %s \"%s\": %s; ignored\n", g_dbg_msg_title,
                    e.name, name, text ? text : "", why);
            continue;
        }
        for (int k = 0; k < n; ++k)
            if (!LL_insert_tail(&pd->contam_sectors, &s[k], sizeof s[k])) {
                REPORT_assertion_errno(REPORT_HERE, "LL_insert_tail(&pd->contam_sectors, ...)",
                                       ENOMEM);
                return FALSE;
            }
    }
    return TRUE;
}

/* "CNC;Samples": a whole number of counts, 0 for none. */
size_t samples(const Entry &e)
{
    double n = BCONF_number(&e, "CNC;Samples", 0);
    if (n < 0 || n > 1e6 || n != std::floor(n)) {
        BCONF_complain(&e, "CNC;Samples", CONF_lookup(e.local, "CNC;Samples"),
                 "is no count from 0 to 1000000; ignored");
        return 0;
    }
    return size_t(n);
}

BOOL read_counts(const Entry &e, CONTAMINATION_prv_data *pd, FTIME now)
{
    size_t n = samples(e);
    const char *tag = CONF_lookup(e.local, "CNC;Tag");
    if (tag && !BCONF_keep_text(tag, &pd->cnc_tag_src,
                          "(pd->cnc_tag_src=(char *)malloc(strlen(ret)+1)) != NULL"))
        return FALSE;
    pd->cnc_dirty = BCONF_number(&e, "CNC;Dirty", -1);
    pd->cnc_clean = BCONF_number(&e, "CNC;Clean", -1);
    pd->cnc_risk = BCONF_number(&e, "CNC;Risk", -1);
    double startup = duration(e, "CNC;StartupTime");
    double firstavg = duration(e, "CNC;FirstAvg");
    /* A period of 0 is none: it would only flash a contamination at the start. */
    pd->cnc_startup = startup > 0 ? now + startup : -1;
    pd->cnc_firstavg = firstavg > 0 ? (pd->cnc_startup >= 0 ? pd->cnc_startup : now) + firstavg : -1;
    pd->cnc_startup_done = pd->cnc_startup < 0 && pd->cnc_firstavg < 0;
    CONTAMINATION_hold_init(&pd->cnc, duration(e, "CNC;CleanupTime"));
    pd->cnc_enable = n > 0;
    if (pd->cnc_enable && !AVG_fixed_init(&pd->cnc_avg, n)) {
        REPORT_assertion_errno(REPORT_HERE, "AVG_fixed_init(&pd->cnc_avg, n)", ENOMEM);
        return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL CONTAMINATION_read_conf(CONTAMINATION_prv_data *pd, CONF_node *root, CONF_node *local,
                             FTIME now)
{
    const Entry e = BCONF_entry_of(local);
    const char *spin = CONF_lookup(local, "SpinupTime");
    double spinup = spin ? duration(e, "SpinupTime")
                         : duration_text(e, "Global;SpinupTime", CONF_lookup(root, "Global;SpinupTime"));
    pd->spinup = spinup > 0 ? now + spinup : -1; /* 0: no spin-up, so no bypass at all */
    pd->flush_time = duration(e, "FlushTime");
    const char *mask = CONF_lookup(local, "Bypass");
    if (!BCONF_keep_text(mask && *mask ? mask : "AnalyzerBypass", &pd->bypass_mask,
                   "(pd->bypass_mask=(char *)malloc(strlen(ret)+1)) != NULL"))
        return FALSE;
    pd->bypass_on_contam = BCONF_bool(&e, "BypassOnContam", FALSE);
    pd->bypass_filters_on_contam = BCONF_bool(&e, "BypassFiltersOnContam", FALSE);
    BCONF_channel(&e, "dP_NephImpactor;Chan", "Pd_P11", pd->chan_dp_neph_imp);
    pd->max_dp_neph_imp = BCONF_number(&e, "dP_NephImpactor;Max", -1);
    BCONF_channel(&e, "Sector;WindSpeed;Chan", "WSRaw", pd->chan_wind_s);
    pd->min_wind_s = BCONF_number(&e, "Sector;WindSpeed;Min", -1);
    CONTAMINATION_hold_init(&pd->wind_s,
                            duration_or(e, "Sector;WindSpeed;CleanupTime", "Sector;CleanupTime"));
    BCONF_channel(&e, "Sector;WindDirection;Chan", "WDRaw", pd->chan_wind_d);
    CONTAMINATION_hold_init(&pd->sector, duration_or(e, "Sector;WindDirection;CleanupTime",
                                                     "Sector;CleanupTime"));
    return read_sectors(e, pd) && read_counts(e, pd, now);
}
