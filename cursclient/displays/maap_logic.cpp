/*
 * Turns a MAAP report and its status words into plain text, without drawing anything. The report
 * becomes fifteen rows whose order in the list is their order in the window. The status becomes at
 * most one line, with a flag that tells an error from ordinary status bits.
 */
#include "maap_logic.h"

#include "rowtext.h"

#include <cstdio>

std::vector<std::string> MAAP_rows(const NET_MAAP_Report &r)
{
    return {
        ROWTEXT_alt("Bap (1/Mm):      *~4.2f", r.abs),
        ROWTEXT_alt("Tr:                *~1.7f", r.tr),
        ROWTEXT_alt("BC conc (ug/m3): *~4.3f", r.C),
        ROWTEXT_alt("SSA:                *~1.5f", r.ssa),
        ROWTEXT_alt("Flow (slpm):      *~3.3f", r.Q),
        ROWTEXT_alt("P Orifice (hPa): *~4.2f", r.P_orifice),
        ROWTEXT_alt("P Pump (hPa):    *~4.2f", r.P_pump),
        ROWTEXT_alt("P Ambient (hPa): *~4.2f", r.P_amb),
        ROWTEXT_alt("T Ambient (C):    *~3.2f", r.T_amb),
        ROWTEXT_alt("T Measure (C):    *~3.2f", r.T_measure),
        ROWTEXT_alt("T System (C):     *~3.2f", r.T_system),
        ROWTEXT_alt("SRef/SZRef:      *~4.2f/*~4.2f", r.Sref, r.Szref),
        ROWTEXT_alt("S0/SZ0:          *~4.2f/*~4.2f", r.S0, r.Sz0),
        ROWTEXT_alt("S135/SZ135:      *~4.2f/*~4.2f", r.S135, r.Sz135),
        ROWTEXT_alt("S165/SZ165:      *~4.2f/*~4.2f", r.S165, r.Sz165),
    };
}

MAAP_state MAAP_state_line(const NET_MAAP_Status &s)
{
    char text[64];
    unsigned g = s.global_errors, d1 = s.detailed_errors1, d2 = s.detailed_errors2;
    // A global word of 0x000102 has a bit above 0xFF and shows as an error; 0x000002 without
    // detailed errors shows as "Status: 000002". Detailed errors alone are enough for an error,
    // even when the global word is 0.
    if (d1 || d2 || (g & ~0xFFu)) {
        // The second detailed word is printed before the first, so the sixteen digits read as one
        // number with d2 as the high half.
        snprintf(text, sizeof text, "Error: %06X %08X%08X", g, d2, d1);
        return {text, true};
    }
    if (g) {
        snprintf(text, sizeof text, "Status: %06X", g);
        return {text, false};
    }
    return {"", false};
}
