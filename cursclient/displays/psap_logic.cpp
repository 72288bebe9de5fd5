/*
 * Turns photometer readings into lists of text rows, one function for a single wavelength and one
 * for three. The position in the list is the order on screen, so inserting a row moves all rows
 * after it. Absorption values pass through the unit conversion before formatting; the others are
 * formatted as they come.
 */
#include "psap_logic.h"

#include "rowtext.h"

#include "consts.h"

double PSAP_per_Mm(double v)
{
    // Scaling the missing value would make it an ordinary number, no longer recognised as missing.
    // A real 1.2e-5 becomes 12.
    return v == MISSING_VALUE ? v : v * 1e6;
}

std::vector<std::string> PSAP_rows(const NET_PSAP_Instant &in)
{
    return {
        ROWTEXT_alt("Bap (1/Mm):    *~3.1f", PSAP_per_Mm(in.bap)),
        ROWTEXT_alt("Flow (slpm):    *~2.2f", in.Q_slpm),
        ROWTEXT_alt("Transmittance:  *~2.3f", in.tr),
        ROWTEXT_alt("Tr correction:  *~2.3f", in.trc),
        ROWTEXT_alt("I Sample:    %10d", in.I_sample),
        ROWTEXT_alt("I Reference: %10d", in.I_reference),
        ROWTEXT_alt("I sam rsd:       *~1.6f", in.smoothed_I_sam_rsd),
        ROWTEXT_alt("I ref rsd:       *~1.6f", in.smoothed_I_ref_rsd),
        ROWTEXT_alt("I Normalized:   *~2.5f", in.I),
        ROWTEXT_alt("dI:             *~2.5f", in.dI),
        ROWTEXT_alt("Bap(I) (1/Mm): *~3.2f", PSAP_per_Mm(in.bap_I)),
    };
}

namespace {

const size_t COLUMN[3] = {17, 30, 45}; /* offsets from column 1 */

std::string colour_row(const char *label, const char *fmt, const double v[3], bool absorption)
{
    std::string row = label;
    // Each colour is formatted alone and set at its own offset, so the length of one value does
    // not shift the next.
    for (int i = 0; i < 3; i++)
        ROWTEXT_place(row, COLUMN[i], ROWTEXT_alt(fmt, absorption ? PSAP_per_Mm(v[i]) : v[i]));
    return row;
}

} // namespace

std::vector<std::string> PSAP3_rows(const NET_PSAP3_Instant &in)
{
    // Starts empty, so placing the first head pads 17 blanks. The heads are all five characters
    // wide, which aligns their right edges within the columns.
    std::string heads;
    ROWTEXT_place(heads, COLUMN[0], " Blue");
    ROWTEXT_place(heads, COLUMN[1], "Green");
    ROWTEXT_place(heads, COLUMN[2], "  Red");
    std::string flow = "Flow (slpm):";
    ROWTEXT_place(flow, COLUMN[0], ROWTEXT_alt("  *~2.2f", in.Q));
    return {
        heads,
        colour_row("Bap (1/Mm):", "*~4.2f", in.bap, true),
        colour_row("Bap(I) (1/Mm):", "*~4.2f", in.bap_I, true),
        colour_row("Transmittance:", "   *~1.3f", in.tr, false),
        colour_row("I_sample:", " *~10.0f", in.I_sample, false),
        colour_row("I_reference:", " *~10.0f", in.I_reference, false),
        colour_row("I_sam rsd:", "   *~1.6f", in.I_sam_rsd, false),
        colour_row("I_ref rsd:", "   *~1.6f", in.I_ref_rsd, false),
        colour_row("I_normalized:", "  *~2.6f", in.I, false),
        colour_row("dI:", "  *~2.6f", in.dI, false),
        flow,
    };
}
