/*
 * Formats the extinction monitor's readings, last zero and zero schedule as text, without drawing
 * or keeping anything. The caller places each returned row by its number and decides whether the
 * schedule line is shown.
 */
#include "caps_logic.h"

#include "daytime.h"
#include "rowtext.h"

namespace {

/* A row of the instant's reading and its running average. */
std::string two(const char *fmt, const NET_CAPS_Instant &in, double NET_CAPS_Reading::*f)
{
    // The member pointer selects the same field in both readings: &R::temp puts in.in.temp on the
    // left and in.ra.temp on the right.
    return ROWTEXT_alt(fmt, ROWTEXT_value(&(in.in.*f)), ROWTEXT_value(&(in.ra.*f)));
}

} // namespace

std::vector<std::pair<int, std::string>> CAPS_rows(const NET_CAPS_Instant &in,
                                                   const NET_CAPS_Zero &zero)
{
    using R = NET_CAPS_Reading;
    // The column widths in these strings must agree with the heading in row 1.
    return {
        {1, "                   Instant  Average"},
        {2, two("Extinction (1/Mm): *~4.2f  *~4.2f", in, &R::ext)},
        {3, two("Loss (1/Mm):       *~4.2f  *~4.2f", in, &R::loss)},
        {4, two("Temperature (C):   *~4.2f  *~4.2f", in, &R::temp)},
        {5, two("Pressure (hPa):    *~4.2f  *~4.2f", in, &R::press)},
        {6, two("Signal (mV):      *~5.2f *~5.2f", in, &R::signal)},
        {8, ROWTEXT_alt("Baseline (1/Mm):            *~4.2f", double(zero.baseline))},
        {9, ROWTEXT_alt("Baseline Shift (1/Mm):      *~4.2f", double(zero.shift))},
        {10, ROWTEXT_alt("Flags:                      %04X", unsigned(in.in.flags))},
    };
}

std::string CAPS_next_zero_line(const NET_CAPS_ZeroSchedule &zs)
{
    std::string hms = DAYTIME_hms(zs.time_next);
    // Testing for an empty time first keeps the label from standing alone when there is no time to
    // show.
    return hms.empty() ? "" : "Next zero:                 " + hms;
}
