/*
 * Turns nephelometer readings into finished text rows, without touching a window. A display first
 * has a source function copy the values of the chosen view into one record, then passes that
 * record to the matching rows function together with the last zero and the modes. Position in the
 * returned vector is the screen row, so the scattering and counts branches must add equally many
 * rows to keep the lower part in place. Both instrument kinds share the head row, the scattering
 * rows and the helpers that place values in columns. Nothing is remembered between calls.
 */
#include "neph3w_logic.h"

#include "daytime.h"
#include "rowtext.h"
#include "util.h"

#include <cstdio>
#include <cstring>

int NEPH3W_view(int mode)
{
    // A stray mode falls back to 0 instead of failing: 2 stays 2, while 3 and -1 both give 0.
    return mode >= 0 && mode <= 2 ? mode : 0;
}

int NEPH3W_next_view(int mode)
{
    // The mode is brought into range before the step, so 2 wraps to 0 and a stray 7 counts as 0
    // and gives 1.
    return (NEPH3W_view(mode) + 1) % 3;
}

const char *NEPH3W_view_label(int mode)
{
    switch (NEPH3W_view(mode)) {
    case 1: return "2 Displaying running average";
    case 2: return "2 Displaying last average";
    default: return "2 Displaying instantanous data";
    }
}

const char *NEPH3W_counts_label(bool counts)
{
    return counts ? "S Display scattering" : "S Display counts";
}

const char *NEPH3W_phase_name(int phase)
{
    static const char *const names[] = {"NONE",      "FLUSH AIR (INIT)",   "FLUSH CO2",
                                        "SAMPLE CO2", "FLUSH AIR (SAMPLE)", "SAMPLE AIR"};
    // Clamping keeps the index inside the six names: -1 reads "NONE" and 9 reads "SAMPLE AIR".
    return names[phase < 0 ? 0 : phase > 5 ? 5 : phase];
}

std::string NEPH3W_status_text(int phase, FTIME phase_end, FTIME next_zero)
{
    // A running check hides the next zero, since both use the same row.
    if (phase != 0)
        return std::string("SPANCHECK: ") + NEPH3W_phase_name(phase) + " UNTIL " +
               DAYTIME_hms(phase_end);
    // -1 is the mark for no zero planned, which leaves the row empty.
    if (next_zero != -1)
        return "Next zero:      " + DAYTIME_hms(next_zero);
    return "";
}

namespace {

/* Value columns 18, 30 and 44 and the second label's column 30, as offsets from column 1. */
constexpr size_t COL_V1 = 17, COL_L2 = 29, COL_V3 = 43;

double scaled(double v, double scale)
{
    // A missing value must pass through unscaled, or the marker would turn into something that
    // looks like a reading.
    return UTIL_is_missing(v) ? v : v * scale;
}

/* A label and the three colours of `v` (read byte by byte: the arrays lie in packed
 * structures), each times `scale` unless missing. */
std::string colour_row(const char *label, const char *fmt, const double *v, double scale = 1)
{
    std::string r = label;
    const size_t cols[] = {COL_V1, COL_L2, COL_V3};
    // `v` must point at three doubles in the order blue, green, red. The address goes to
    // ROWTEXT_value instead of being dereferenced here.
    for (int i = 0; i < 3; i++)
        ROWTEXT_place(r, cols[i], ROWTEXT_alt(fmt, scaled(ROWTEXT_value(v + i), scale)));
    return r;
}

std::string pair_row(const char *label1, const std::string &v1, const char *label2 = "",
                     const std::string &v2 = "")
{
    std::string r = label1;
    ROWTEXT_place(r, COL_V1, v1);
    // With an empty second label `v2` is ignored and the row ends after its first value, as the
    // "NDark:" row needs.
    if (*label2) {
        ROWTEXT_place(r, COL_L2, label2);
        ROWTEXT_place(r, COL_V3, v2);
    }
    return r;
}

std::vector<std::string> with_heads()
{
    std::string r;
    ROWTEXT_place(r, COL_V1, "   BLUE");
    ROWTEXT_place(r, COL_L2, "  GREEN");
    ROWTEXT_place(r, COL_V3, "    RED");
    return {r};
}

/* Rows 2 to 7 of the scattering view: the source's scattering and the last zero's
 * background and shift (both kinds lay them out alike), each times `scale`. */
template <class Scattering, class Zero>
void add_scattering(std::vector<std::string> &rows, const Scattering &s, const Zero &zero,
                    double scale)
{
    const char *f = "*~5.1f";
    rows.push_back(colour_row("Bsp:", f, s.bsp, scale));
    rows.push_back(colour_row("Bbsp:", f, s.bbsp, scale));
    rows.push_back(colour_row("BspBK:", f, zero.bspBK, scale));
    rows.push_back(colour_row("BbspBK:", f, zero.bbspBK, scale));
    rows.push_back(colour_row("BspBKShift:", f, zero.bspBKshift, scale));
    rows.push_back(colour_row("BbspBKShift:", f, zero.bbspBKshift, scale));
}

std::string flags_text(unsigned flags)
{
    char t[16];
    // The mask keeps the text at four hex digits, so 0x1A becomes "001A" after three blanks.
    snprintf(t, sizeof t, "   %04X", flags & 0xFFFFu);
    return t;
}

} // namespace

NEPH_source NEPH_source_of(int mode, const NET_NEPH_Instant &in, const NET_NEPH_Avg &avg)
{
    NEPH_source s;
    switch (NEPH3W_view(mode)) {
    case 0:
        // The values are matched to the members of NEPH_source by position. Swapping two of the
        // doubles would still compile and show one under the other's label.
        s = {in.s, in.pc, in.T_inlet, in.T_neph, in.RH_inlet, in.RH_neph,
             in.P_neph, in.alphaGR, in.alphabGR};
        break;
    default: {
        // Only views 1 and 2 get here, so testing the raw mode is enough. The running average
        // travels inside the instant message, the last average in a message of its own.
        const NET_NEPH_Avg &a = mode == 1 ? in.running : avg;
        s = {a.s, a.pc, a.T_inlet, a.T_neph, a.RH_inlet, a.RH_neph,
             a.P_neph, a.alphaGR, a.alphabGR};
    }
    }
    return s;
}

std::vector<std::string> NEPH_rows(const NEPH_source &src, const NET_NEPH_Instant &in,
                                   const NET_NEPH_Zero &zero, const NET_NEPH_Modes &modes,
                                   bool counts)
{
    std::vector<std::string> rows = with_heads();
    if (counts) {
        const char *f = " *~1.2.02e";
        rows.push_back(colour_row("SampTS:", f, src.pc.sampTS));
        rows.push_back(colour_row("SampBS:", f, src.pc.sampBS));
        rows.push_back(colour_row("DarkTS:", f, src.pc.darkTS));
        rows.push_back(colour_row("DarkBS:", f, src.pc.darkBS));
        rows.push_back(colour_row("CalTS:", f, src.pc.calTS));
        rows.push_back(colour_row("CalBS:", f, src.pc.calBS));
    } else {
        // The factor turns 1/m into 1/Mm: 1.25e-5 is shown as 12.5. The zero's background and
        // shift get the same factor, so the rows can be compared.
        add_scattering(rows, src.s, zero, 1e6);
    }
    // One head row and six value rows come before this, which puts the empty row at 8.
    rows.push_back("");
    char mode[8];
    // The precision stops reading after four characters, so a mode that fills them needs no
    // terminator. A shorter one is padded on the left.
    snprintf(mode, sizeof mode, "%4.4s", modes.mode);
    rows.push_back(pair_row("Mode:", std::string("   ") + mode, "Sample T:",
                            ROWTEXT_alt("  *~3.1f", src.T_neph)));
    rows.push_back(pair_row("Flags:", flags_text(modes.flags), "Inlet T:",
                            ROWTEXT_alt("  *~3.1f", src.T_inlet)));
    rows.push_back(pair_row("P hPa:", ROWTEXT_alt(" *~4.1f", src.P_neph), "Sample RH:",
                            ROWTEXT_alt("   *~2.1f", src.RH_neph)));
    rows.push_back(pair_row("Alpha GR:", ROWTEXT_alt("*~4.2f", src.alphaGR), "Inlet RH:",
                            ROWTEXT_alt("   *~2.1f", src.RH_inlet)));
    // The seconds, lamp, reference and BNC values come from `in`, so they stay those of the latest
    // reading even when an average is on view.
    rows.push_back(pair_row("AlphaB GR:", ROWTEXT_alt("*~4.2f", src.alphabGR), "Sec rem:",
                            ROWTEXT_alt("*~7.0f", double(in.sec_left))));
    rows.push_back(pair_row("Lamp V:", ROWTEXT_alt("  *~2.2f", double(in.lamp_V)), "Lamp I:",
                            ROWTEXT_alt("  *~2.2f", double(in.lamp_I))));
    rows.push_back(pair_row("Green Ref:", ROWTEXT_alt("*~7.0f", double(in.ref_green)),
                            "BNC in mV:", ROWTEXT_alt("  *~5.0f", double(in.aux_in))));
    return rows;
}

NEPHAURORA3000_source NEPHAURORA3000_source_of(int mode, const NET_NEPHAURORA3000_Instant &in,
                                               const NET_NEPHAURORA3000_Avg &avg)
{
    NEPHAURORA3000_source s;
    switch (NEPH3W_view(mode)) {
    case 0:
        // Member order matters here too: T_sample, T_cell, RH_sample, P_sample, then the two
        // exponents.
        s = {in.s, in.c, in.T_sample, in.T_cell, in.RH_sample, in.P_sample, in.aGR, in.abGR};
        break;
    default: {
        const NET_NEPHAURORA3000_Avg &a = mode == 1 ? in.running : avg;
        s = {a.s, a.c, a.T_sample, a.T_cell, a.RH_sample, a.P_sample, a.aGR, a.abGR};
    }
    }
    return s;
}

std::vector<std::string> NEPHAURORA3000_rows(const NEPHAURORA3000_source &src,
                                             const NET_NEPHAURORA3000_Zero &zero,
                                             const NET_NEPHAURORA3000_Modes &modes, bool counts)
{
    std::vector<std::string> rows = with_heads();
    if (counts) {
        const char *f = "*~1.4.02e";
        rows.push_back(colour_row("NTotal:", f, src.c.total));
        rows.push_back(colour_row("NBack:", f, src.c.back));
        rows.push_back(colour_row("NRef:", f, src.c.ref));
        rows.push_back(pair_row("NDark:", ROWTEXT_alt(f, double(src.c.dark))));
        // The dark count is a single number, so the counts fill only four rows. Two empty ones
        // bring them to the six of the scattering view; without them the rule's row and everything
        // below would move up by two.
        rows.push_back("");
        rows.push_back("");
    } else {
        add_scattering(rows, src.s, zero, 1);
    }
    rows.push_back("");
    rows.push_back(pair_row("Flags:", flags_text(modes.flags), "Sample T:",
                            ROWTEXT_alt("  *~3.1f", src.T_sample)));
    rows.push_back(pair_row("P hPa:", ROWTEXT_alt(" *~4.1f", src.P_sample), "Sample RH:",
                            ROWTEXT_alt("   *~2.1f", src.RH_sample)));
    rows.push_back(pair_row("Ang GR:", ROWTEXT_alt("*~4.2f", src.aGR), "Cell T:",
                            ROWTEXT_alt("  *~3.1f", src.T_cell)));
    rows.push_back(pair_row("AnbB GR:", ROWTEXT_alt("*~4.2f", src.abGR)));
    return rows;
}
