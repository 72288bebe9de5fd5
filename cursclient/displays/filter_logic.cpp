/*
 * Works out the names of the channels a sampler display reads and turns the sampler's status and
 * those channels' values into placed text. FILTER_make_channels builds default names from the
 * station digit in the source name, then lets the configuration replace them singly. FILTER_rows
 * lays out the window from values the caller has looked up, leaving the active and next filter
 * rows to their own functions. Nothing is kept between calls, so equal input gives equal text.
 */
#include "filter_logic.h"

#include "rowtext.h"
#include "util.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace console {

int FILTER_station_digit(const char *source)
{
    const char *part = strrchr(source, ';');
    part = part ? part + 1 : source;
    int n;
    // Skips one character, reads one digit and discards a second. Suppressed fields don't count,
    // so the result is 1 whether or not the second digit exists: "F31" gives 3, while "F" or an
    // empty part falls back to 2.
    return sscanf(part, "%*c%01d%*01d", &n) >= 1 ? n : 2;
}

void FILTER_make_channels(FILTER_channels *c, const char *source, const CONF_node *conf)
{
    int n = FILTER_station_digit(source);
    // Channel names count filters from 1: station 2 and index 0 give "Pd_P21".
    for (int i = 0; i < 8; i++)
        snprintf(c->dp_channels[i], sizeof c->dp_channels[i], "Pd_P%d%d", n, i + 1);
    snprintf(c->Q_sample_chan, sizeof c->Q_sample_chan, "Q_Q%d1", n);
    snprintf(c->T_sample_chan, sizeof c->T_sample_chan, "T_V%d1", n);
    /* The rack sensor is the sample line's second temperature, named like its siblings. */
    snprintf(c->T_rack_chan, sizeof c->T_rack_chan, "T_V%d2", n);
    snprintf(c->RH_sample_chan, sizeof c->RH_sample_chan, "U_V%d1", n);

    const CONF_node *t = conf ? CONF_lookup_tree_va(conf, "DisplayVariables", source, NULL)
                              : nullptr;
    // Without a configuration, or without a section for this source, the defaults above stand.
    if (!t)
        return;
    // An absent key leaves the default in place. The 32 has to match the arrays in
    // FILTER_channels, because dst is a plain pointer and sizeof would give the pointer's size.
    auto take = [&](const char *key, char *dst) {
        const char *v = CONF_lookup(t, key);
        if (v)
            UTIL_strncpynt(dst, v, 32);
    };
    for (int i = 0; i < 8; i++) {
        char key[16];
        snprintf(key, sizeof key, "dP;%d", i + 1);
        take(key, c->dp_channels[i]);
    }
    take("Q_sample", c->Q_sample_chan);
    take("T_sample", c->T_sample_chan);
    take("T_rack", c->T_rack_chan);
    take("U_sample", c->RH_sample_chan);
}

std::string FILTER_nexttime(FTIME t)
{
    double v = double(t);
    // The limit of 1e11 seconds falls in the year 5138, so the year always fits its four digits.
    if (v == -1.0 || UTIL_is_missing(v) || !std::isfinite(v) || v < 0 || v > 1e11)
        return "";
    time_t secs = time_t(std::floor(v));
    struct tm tm;
    if (!gmtime_r(&secs, &tm))
        return "";
    char buf[80];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string FILTER_active_row(const NET_FILTER_Status &s)
{
    // A running change is tested first and so hides the done flag.
    if (s.changing)
        return "Active Filter:   CHANGING";
    if (s.done)
        return "Active Filter:       DONE";
    // The status counts filters from 0 and the window from 1.
    return ROWTEXT_alt("Active Filter:          %d", int(s.current_filter) + 1);
}

std::string FILTER_next_row(const NET_FILTER_Status &s)
{
    if (s.changing)
        return "Next Filter:     CHANGING";
    double t = double(s.time_next);
    // Index 3 announces filter 5, two more than the index: one for the count from 1 and one for
    // the step ahead.
    if (t > 0 && !UTIL_is_missing(t)) {
        /* After the last filter of the rack the sequence ends: no ninth filter. */
        std::string head = s.current_filter >= 7
                               ? std::string("Next Filter:         DONE at ")
                               : ROWTEXT_alt("Next Filter:            %d at ",
                                             int(s.current_filter) + 2);
        return head + FILTER_nexttime(s.time_next);
    }
    return "Next Filter:         DONE";
}

std::vector<FILTER_piece> FILTER_rows(const NET_FILTER_Status &s, double rack_watts,
                                      const FILTER_values &v)
{
    std::vector<FILTER_piece> out;
    // k is both the window row and the filter's number, while the arrays are indexed from 0. Rows
    // 1 to 8 are used up here.
    for (int k = 1; k <= 8; k++) {
        out.push_back({k, 1, ROWTEXT_alt("dP_%d (hPa):      *~4.1f", k, v.dp[k - 1])});
        out.push_back({k, 27, ROWTEXT_alt("Volume %d (m3):    *~3.3f", k, s.volumes[k - 1])});
    }
    // The leading blank makes both words five characters wide, so their right edges line up.
    out.push_back({10, 1, ROWTEXT_alt("Bypassed:           %s", s.bypassed ? " TRUE" : "FALSE")});
    out.push_back({10, 27, ROWTEXT_alt("Bypass volume (m3): *~3.3f", double(s.V_bypass))});
    out.push_back({11, 1, ROWTEXT_alt("Manual ball valve: %s", s.changing ? "CLOSED" : "  OPEN")});
    out.push_back({11, 27, ROWTEXT_alt("Sample T (c):       *~3.1f", v.T_sample)});
    out.push_back({12, 1, ROWTEXT_alt("Rack Heater (watts):  *~3.0f", rack_watts)});
    out.push_back({12, 27, ROWTEXT_alt("Rack T (c):          *~3.1f", v.T_rack)});
    out.push_back({13, 1, ROWTEXT_alt("Sample RH (%%):      *~3.1f", v.RH_sample)});
    out.push_back({14, 1, FILTER_active_row(s)});
    out.push_back({14, 27, ROWTEXT_alt("Q Filter (slpm):     *~2.1f", v.Q_sample)});
    out.push_back({15, 1, FILTER_next_row(s)});
    return out;
}

} // namespace console
