/*
 * Turns the bypass, contamination and flush records into display text for the time the caller
 * passes in. The file holds no state, so a row changes from flushing to its resting text simply
 * because a later now is given. The two status rows test the active condition first and fall back
 * to the flush countdown.
 */
#include "avgstatus_logic.h"

#include "daytime.h"
#include "rowtext.h"
#include "util.h"

#include <cmath>

namespace {

/* A flush end that still lies ahead of now. */
bool flushing(FTIME until, FTIME now)
{
    // The value -1, a missing value and anything not finite all count as no flush. An end equal to
    // now is already over, so the countdown shown is above zero.
    double u = double(until);
    return u != -1.0 && !UTIL_is_missing(u) && std::isfinite(u) && u > double(now);
}

std::string flush_text(const char *lead, FTIME until, FTIME now)
{
    return ROWTEXT_alt("%s *~3.1f seconds (", lead, double(until) - double(now)) +
           DAYTIME_hms_or_blanks(until) + ")";
}

} // namespace

AVGSTATUS_row AVGSTATUS_bypass_row(const NET_LOG_AVG_Bypass &b, FTIME now)
{
    if (b.bypassed)
        return {"Bypassed", true};
    if (flushing(b.flush_until, now))
        return {flush_text("Bypass released - flushing for", b.flush_until, now), false};
    return {"Not bypassed", false};
}

AVGSTATUS_row AVGSTATUS_contam_row(const NET_LOG_AVG_Contamination &c, unsigned flags, FTIME now)
{
    if (c.contaminated) {
        // Only bits 4 and 2 name a cause. Flags 6 gives "Contaminated - Wind CNC", while flags 1
        // gives plain "Contaminated" without a dangling dash.
        if (!(flags & 6))
            return {"Contaminated", true};
        std::string t = "Contaminated -";
        if (flags & 4)
            t += " Wind";
        if (flags & 2)
            t += " CNC";
        return {t, true};
    }
    if (flushing(c.flush_until, now))
        return {flush_text("Contamination clear - flushing for", c.flush_until, now), false};
    return {"Not contaminated", false};
}

std::string AVGSTATUS_flush_row(const NET_LOG_AVG_Flush &f, FTIME now)
{
    return flushing(f.flush_until, now) ? flush_text("System flushing for", f.flush_until, now)
                                        : "";
}

bool AVGSTATUS_takes_flush(const NET_LOG_AVG_Flush &kept, const NET_LOG_AVG_Flush &next)
{
    double n = double(next.flush_until);
    // An equal end does not replace the kept one.
    return std::isfinite(n) && n > double(kept.flush_until);
}
