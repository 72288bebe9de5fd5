/*
 * Turns the station's summary and status records into finished text rows and leaves the drawing to
 * the caller. AGGREGATE_quantity_rows runs a fixed table through AGGREGATE_print_line, which
 * scales the values and sets them at fixed offsets under the two header rows. The wind, stack, cut
 * size and filter rows are built one at a time from their own records. An empty string stands for
 * a row with nothing to show, so callers must test for it before they count a row. The functions
 * keep no state between calls.
 */
#include "aggregate_logic.h"

#include "daytime.h"
#include "rowtext.h"
#include "util.h"

#include <cmath>

namespace {

/* Offsets in a row that starts at column 1: values at columns 21, 29, 37, 45, 53, the
 * extremes' times at 62 and 71. */
constexpr size_t VALUE_AT[5] = {20, 28, 36, 44, 52};
constexpr size_t TMIN_AT = 61, TMAX_AT = 70;

// The missing marker must pass through unscaled: multiplied by 1e6 it would no longer be
// recognised and would be printed as a number.
double scaled(double v, double scale)
{
    return UTIL_is_missing(v) ? v : v * scale;
}

} // namespace

std::string AGGREGATE_title(const char *station)
{
    std::string t = "Halvor aerosol monitoring station";
    if (!station || !*station)
        return t;
    /* The code comes from the bus: a control character would move the cursor across the
     * border, so it shows as a blank. */
    t += " - ";
    // Bytes above 126 become blanks as well, whether char is signed or not: they are either
    // negative or not below 127.
    for (const char *c = station; *c; c++)
        t += *c >= ' ' && *c < 127 ? *c : ' ';
    return t;
}

std::string AGGREGATE_header1(unsigned n_avgs)
{
    return ROWTEXT_alt("                            Latest ---Latest %2u Averages---  "
                       "-------Time------",
                       n_avgs);
}

std::string AGGREGATE_header2()
{
    return "                    Current Average    Mean     Min     Max  Min      Max";
}

std::string AGGREGATE_print_line(const char *label, const NET_DISPAGGREGATOR_One &q,
                                 double scale)
{
    // Only these five values decide whether the row exists. One present value keeps it, while
    // times of the extremes alone do not.
    const double v[5] = {q.in, q.ra, q.full_avg, q.min, q.max};
    bool any = false;
    for (double x : v)
        any = any || !UTIL_is_missing(x);
    if (!any)
        return "";
    std::string row = label;
    for (int i = 0; i < 5; i++)
        ROWTEXT_place(row, VALUE_AT[i], ROWTEXT_alt("*~5.1f", scaled(v[i], scale)));
    std::string tmin = DAYTIME_hms(q.t_min), tmax = DAYTIME_hms(q.t_max);
    if (!tmin.empty())
        ROWTEXT_place(row, TMIN_AT, tmin);
    if (!tmax.empty())
        ROWTEXT_place(row, TMAX_AT, tmax);
    return row;
}

std::vector<std::string> AGGREGATE_quantity_rows(const NET_DISPAGGREGATOR_All &all)
{
    struct Row {
        const char *label;
        const NET_DISPAGGREGATOR_One *q;
        double scale;
    };
    // The factor 1e6 turns 1/m into 1/Mm, so a stored 1.23e-5 is shown as 12.3. The order here is
    // the order on the screen.
    const Row table[] = {
        {"N cncc       (1/cc)", &all.cncc, 1},       {"N cnca       (1/cc)", &all.cnca, 1},
        {"Bap blue     (1/Mm)", &all.bap[0], 1e6},   {"Bap green    (1/Mm)", &all.bap[1], 1e6},
        {"Bap red      (1/Mm)", &all.bap[2], 1e6},   {"Bsp blue     (1/Mm)", &all.bsp[0], 1e6},
        {"Bsp green    (1/Mm)", &all.bsp[1], 1e6},   {"Bsp red      (1/Mm)", &all.bsp[2], 1e6},
        {"Bbsp blue    (1/Mm)", &all.bbsp[0], 1e6},  {"Bbsp green   (1/Mm)", &all.bbsp[1], 1e6},
        {"Bbsp red     (1/Mm)", &all.bbsp[2], 1e6},  {"Alpha GR", &all.alphaGR, 1},
        {"AlphaB GR", &all.alphabGR, 1},             {"Neph P        (hPa)", &all.neph_P, 1},
        {"Neph T          (C)", &all.neph_T, 1},     {"Neph RH         (%)", &all.neph_RH, 1},
        {"Wind Speed    (m/s)", &all.wind_s, 1},
    };
    std::vector<std::string> rows;
    for (const Row &r : table) {
        std::string s = AGGREGATE_print_line(r.label, *r.q, r.scale);
        if (!s.empty())
            rows.push_back(s);
    }
    return rows;
}

std::string AGGREGATE_wind_dir_row(const NET_DISPAGGREGATOR_One &d, unsigned contam_flags)
{
    // The flag is a single bit of the mask: flags of 5 contain it, flags of 3 do not. When it is
    // set the row appears even without a wind value, so the notice is not lost.
    bool out_of_sector = (contam_flags & 4) != 0;
    if (UTIL_is_missing(d.in) && UTIL_is_missing(d.ra) && UTIL_is_missing(d.full_avg) &&
        !out_of_sector)
        return "";
    std::string row = ROWTEXT_alt("Wind Dir.     (deg) *~5.1f *~5.1f *~5.1f", double(d.in),
                                  double(d.ra), double(d.full_avg));
    if (out_of_sector)
        row += "     OUT OF SECTOR";
    return row;
}

double AGGREGATE_stack_flow(double dP_pitot)
{
    // The explicit finiteness test is needed for NaN, which would slip past the comparison with 0.
    if (UTIL_is_missing(dP_pitot) || !std::isfinite(dP_pitot) || dP_pitot <= 0)
        return MISSING_VALUE;
    // The flow grows with the square root of the drop: 1 gives about 1044 and 4 gives twice that,
    // about 2088.
    return 2011.0 * std::sqrt(dP_pitot * 273.15 / 1013.25);
}

std::string AGGREGATE_stack_row(double dP_pitot)
{
    double q = AGGREGATE_stack_flow(dP_pitot);
    return UTIL_is_missing(q) ? "" : ROWTEXT_alt("Q stack      (slpm) *~5.1f", q);
}

std::string AGGREGATE_cut_row(const NET_CUTPOINTS_Status &cp, bool defined)
{
    if (!defined)
        return "";
    // Only a value of 0 reads as coarse; any other value reads as fine. A next time of -1, or one
    // that gives no clock text, leaves out the NEXT part.
    std::string row = ROWTEXT_alt("Cut size     %14s",
                                  cp.cp_cur.val != 0 ? "   Fine (1 um)" : "Coarse (10 um)");
    std::string next = double(cp.time_next) == -1.0 ? "" : DAYTIME_hms(cp.time_next);
    if (!next.empty())
        row += "  NEXT  " + next;
    return row;
}

std::string AGGREGATE_filter_row(const NET_FILTER_Status &f)
{
    // The filter index counts from 0 and is shown from 1, so index 0 appears as filter 1.
    return ROWTEXT_alt("Active Filter       %7d %10s", int(f.current_filter) + 1,
                       f.bypassed ? "(BYPASSED)" : "");
}
