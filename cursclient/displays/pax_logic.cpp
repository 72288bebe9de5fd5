/*
 * Lays out readings as two label-and-value pairs per line, and names and steps through the views
 * that a caller keeps as a plain number. Each value is formatted by a small helper that fixes its
 * leading blanks and precision, then set at a fixed offset, so that values line up from line to
 * line. The functions keep no state between calls. Rows carry their own numbers because the
 * numbering has a gap.
 */
#include "pax_logic.h"

#include "daytime.h"
#include "rowtext.h"

#include <cmath>

int PAX_next_view(int mode)
{
    // Both bounds are tested before the step, so 1 gives 2, while 2, -1 and 7 all give 0.
    return mode >= 0 && mode < 2 ? mode + 1 : 0;
}

const char *PAX_view_label(int mode)
{
    switch (mode) {
    case 1: return "D Displaying running average";
    case 2: return "D Displaying last average";
    default: return "D Displaying instantanous data";
    }
}

namespace {

/* Labels at columns 1 and 32, values at columns 19 and 52 (offsets from column 1). */
std::string row(const char *label1, const std::string &v1, const char *label2,
                const std::string &v2)
{
    // Later pieces overwrite earlier ones: a first value longer than 13 characters is overwritten
    // from offset 31 by the second label.
    std::string r = label1;
    ROWTEXT_place(r, 18, v1);
    ROWTEXT_place(r, 31, label2);
    ROWTEXT_place(r, 51, v2);
    return r;
}

std::string f42(double v)
{
    return ROWTEXT_alt("*~4.2f", v);
}

std::string left42(double v)
{
    return ROWTEXT_alt("  *~4.2f", v);
}

std::string raw(double v)
{
    return ROWTEXT_alt("     *~1.2.1E", v);
}

} // namespace

std::vector<std::pair<int, std::string>> PAX_rows(const NET_PAX_Reading &r,
                                                  const NET_PAX_Zero &zero)
{
    return {
        {1, row("Scattering (Mm-1):", left42(r.bs), "Scat Zero (Mm-1):", f42(zero.bs))},
        {2, row("   Raw Signal:", raw(r.iScat), "   Shift (Mm-1):", f42(zero.bsShift))},
        {3, row("Absorption (Mm-1):", left42(r.ba), "Abs Zero (Mm-1):", f42(zero.ba))},
        {4, row("   Phase (deg):", left42(r.baPhase), "   Shift (Mm-1):", f42(zero.baShift))},
        {5, row("   Raw Signal:", raw(r.iMic), "   Phase (deg):", f42(zero.baPhase))},
        {7, row("T Sample (C):", left42(r.tSample), "T Laser (C):", f42(r.tLaser))},
        {8, row("RH Sample (%):", left42(r.rh), "Laser Phase (deg):", f42(r.laserPhase))},
        {9, row("P Sample (hPa):", left42(r.p), "Laser Pwr (watts):", f42(r.pLaser))},
        {10, row("P Inlet (hPa):", left42(r.pInlet), "Laser Current (A):", f42(r.aLaser))},
        {11, row("P Vacuum (hPa):", left42(r.pVacuum), "PD Current (A):", f42(r.aPhotoDiode))},
        {12, row("Frequency (Hz):", ROWTEXT_alt("*~6.0f", r.frequency), "Q Factor:",
                 f42(r.qFactor))},
    };
}

std::string PAX_mode_line(const NET_PAX_Instant &in)
{
    // Each name is padded to 12 characters, so placed at offset 15 they all end at offset 26,
    // clear of the text at 31.
    static const char *const modes[] = {"     Measure", "        Zero", "       Flush",
                                        "Acoustic Cal"};
    if (in.mode < 0 || in.mode > 3)
        return "";
    std::string line = "Mode:";
    ROWTEXT_place(line, 15, modes[in.mode]);
    /* -1 is none; a missing value is no time either. */
    if (in.next_mode != -1 && in.next_mode != MISSING_VALUE) {
        // Rounds to the nearest whole number first: 3599.6 becomes 3600, not 3599.
        std::string hms = DAYTIME_hms(std::floor(in.next_mode + 0.5));
        if (!hms.empty())
            ROWTEXT_place(line, 31, "NEXT AT " + hms);
    }
    return line;
}
