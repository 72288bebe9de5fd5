/* The PID controller display's pure parts. */
#include "genericpid_logic.h"

#include "util.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// The index is the state number from the status message. State 0 does not appear in the window,
// because the status row is drawn only in the tuning shape.
const char *const g_genericpidstatuscodes[7] = {
    "Not Tuning",   "Waiting baseline stablity", "Waiting high value stablity",
    "Priming downward sweep", "Priming upward sweep", "Downward sweep", "Upward sweep"};
// The position is the number sent as `param_gen`, so reordering the names would change which
// method is requested.
const char *const g_genericpidtuningtypes[5] = {"Tyreus-Luyben PID", "Tyreus-Luyben PI",
                                                "Ziegler-Nichols PID", "Ziegler-Nichols PI",
                                                "Ziegler-Nichols P"};

namespace {

// Only the missing value counts as no value; 0 and negative numbers count as values.
bool has_value(double v)
{
    return !UTIL_is_missing(v);
}

std::string gains_row(const char *label, const NET_GENERICPID_Params &g)
{
    return ROWTEXT_alt("%s P: *~ 01.4.02e I: *~ 01.4.02e D: *~ 01.4.02e", label, double(g.p),
                       double(g.i), double(g.d));
}

} // namespace

GENERICPID_shape GENERICPID_shape_of(const NET_GENERICPID_TuningSatus &t,
                                     const NET_GENERICPID_TuningResults &r)
{
    if (t.state != GENERICPID_NOTTUNING)
        return GENERICPID_TUNING;
    const NET_GENERICPID_Params &g = r.params;
    return has_value(g.p) || has_value(g.i) || has_value(g.d) ? GENERICPID_RESULTS
                                                              : GENERICPID_PLAIN;
}

// The heights follow from the rows used, plus the frame's top and bottom. Plain has rows 1 to 4,
// so 6 in all. Tuning has rows 1 to 9 with the rule on 4, so 11. Results have rows 1 to 7 with the
// rule on 5, so 9. A new row needs a change here too.
void GENERICPID_size(GENERICPID_shape s, int *cols, int *rows)
{
    *cols = s == GENERICPID_PLAIN ? 31 : 55;
    *rows = s == GENERICPID_PLAIN ? 6 : s == GENERICPID_TUNING ? 11 : 9;
}

// The rule takes the first row below the upper block, which is one row shorter while tuning
// because the integral and derivative terms are left out.
int GENERICPID_rule_row(GENERICPID_shape s)
{
    return s == GENERICPID_PLAIN ? 0 : s == GENERICPID_TUNING ? 4 : 5;
}

const char *GENERICPID_state_name(int state)
{
    // The number comes from a message, so it is forced into the table: -1 reads as entry 0 and 9
    // as entry 6.
    return g_genericpidstatuscodes[state < 0 ? 0 : state > 6 ? 6 : state];
}

// The pieces are gathered from the top down, and each shape returns as soon as its last row is in.
// Coordinates are window positions, and row 0 is not used.
std::vector<ROWTEXT_piece> GENERICPID_rows(GENERICPID_shape s, const GENERICPID_view &v)
{
    /* The channel names are cut to 16 characters when they arrive; cut again here, so that
     * an unterminated name never runs on. */
    char pv[17], out[17];
    UTIL_strncpynt(pv, v.info.chan_pv, sizeof pv);
    UTIL_strncpynt(out, v.info.chan_out, sizeof out);
    std::vector<ROWTEXT_piece> rows = {
        {1, 1, ROWTEXT_alt("%16s: *~ 01.4.02e", pv, double(v.instant.pv))},
        {2, 1, ROWTEXT_alt("%16s: *~ 01.4.02e", out, double(v.instant.out))},
        {3, 1, ROWTEXT_alt("              SP: *~ 01.4.02e", double(v.lastsp.sp))},
    };
    // In the tuning shape row 4 belongs to the rule, so this text would be drawn over.
    if (s != GENERICPID_TUNING)
        rows.push_back({4, 1, ROWTEXT_alt("I: *~ 01.4.02e D: *~ 01.4.02e", double(v.instant.i_val),
                                          double(v.instant.d_val))});
    if (s == GENERICPID_PLAIN)
        return rows;
    // The block starts on row 5 while tuning and on row 6 for results, and takes two rows.
    int first = GENERICPID_rule_row(s) + 1;
    // Both shapes share these two rows but not their source: the figures so far while tuning, the
    // final ones afterwards.
    const NET_GENERICPID_TuningResults &r = s == GENERICPID_TUNING ? v.t_instant.current
                                                                   : v.t_results;
    rows.push_back({first, 1, gains_row("Params  ", r.params)});
    rows.push_back({first + 1, 1, gains_row("StdDev  ", r.stddev)});
    if (s == GENERICPID_RESULTS)
        return rows;
    rows.push_back({7, 1, gains_row("LastRun ", v.t_instant.last)});
    // The run number counts from 0 and is shown from 1, so run 0 of 8 reads 1/8.
    rows.push_back({8, 1, ROWTEXT_alt("Run       %4d/%-4d            PV StdDev:  *~01.4.02e",
                                      int(v.t_status.run) + 1, int(v.t_status.run_max),
                                      double(v.t_instant.pv_stddev))});
    rows.push_back({9, 1, ROWTEXT_alt("Status:      %s", GENERICPID_state_name(v.t_status.state))});
    return rows;
}

std::string GENERICPID_e(double v)
{
    char buf[64];
    // %e writes six decimals, so 40 becomes 4.000000e+01, and any double fits the buffer.
    snprintf(buf, sizeof buf, "%e", v);
    return buf;
}

// The absolute value keeps the amplitude and deviation from being negative for a negative output.
// An output of -40 gives a start of -40, an amplitude of 10 and a deviation of 0.2.
GENERICPID_tune_presets GENERICPID_tuning_presets(double out)
{
    return {GENERICPID_e(out), GENERICPID_e(std::fabs(out) * 0.25),
            GENERICPID_e(std::fabs(out) * 0.005)};
}

std::string GENERICPID_limit_label(int gain, bool tick)
{
    const char letter[3] = {'P', 'I', 'D'};
    char mark = tick ? '*' : ' ';
    // Ticked or not, the label has 11 characters, so switching it does not change the button's
    // width. A gain outside 0 to 2 takes the nearest letter instead of reading past the array.
    return std::string("[") + mark + "] Limit " + letter[gain < 0 ? 0 : gain > 2 ? 2 : gain];
}

NET_GENERICPID_ControllerParams GENERICPID_params_from(const std::string (&texts)[9],
                                                       const bool (&ticks)[3])
{
    auto num = [&](int k) { return atof(texts[k].c_str()); };
    // With the tick clear the text is not read at all, so whatever is left in the entry has no
    // effect.
    auto limit = [&](int gain, int k) { return ticks[gain] ? num(k) : MISSING_VALUE; };
    NET_GENERICPID_ControllerParams c;
    c.params = {num(0), num(1), num(2)};
    c.min = {limit(0, 3), limit(1, 5), limit(2, 7)};
    c.max = {limit(0, 4), limit(1, 6), limit(2, 8)};
    return c;
}

NET_GENERICPID_TuningRequest GENERICPID_tuning_request(const std::string (&texts)[6], int method)
{
    NET_GENERICPID_TuningRequest rq;
    // atoi reads only leading digits, so the three counts need plain whole numbers such as 120.
    // The amounts go through atof and may have an exponent.
    rq.stablity_samples = uint32_t(atoi(texts[4].c_str()));
    rq.stablity_stddev = atof(texts[5].c_str());
    rq.num_runs = uint32_t(atoi(texts[0].c_str()));
    rq.num_prime = uint32_t(atoi(texts[1].c_str()));
    rq.start_out = atof(texts[2].c_str());
    rq.output_amp = atof(texts[3].c_str());
    // The method is passed on without a check; the dialog supplies an index of
    // g_genericpidtuningtypes.
    rq.param_gen = method;
    return rq;
}
