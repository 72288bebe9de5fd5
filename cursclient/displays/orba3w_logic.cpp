/*
 * Turns the client's instant and average values into finished text rows and chooses the wording of
 * the state line, without drawing anything. A view mode indexes a table of window sizes, titles
 * and menu labels, and the same mode selects one of three layouts: the standard list, ten channels
 * by four colours or eight spots by three. Character positions in a row are window columns, with
 * column 0 left for the border. No function keeps state between calls, but the table, the mode
 * numbers and the row builders must be changed together.
 */
#include "orba3w_logic.h"

#include "rowtext.h"

#include <cstdio>

namespace {

// Indexed by mode, so the order must follow the ORBA3W_DM_ values. The last number is the state
// line, the lowest one inside the frame: 13 of 15 rows, 11 of 13. Each label names its own entry's
// view and is shown while the view before it is up.
const ORBA3W_view k_views[ORBA3W_DM_COUNT] = {
    {52, 15, nullptr, "D Standard display", 13},
    {60, 15, "Raw Intensities", "D Display intensities", 13},
    {60, 15, "Raw Intensity RSD", "D Display intensity RSD", 13},
    {52, 13, "Normalized Intensities", "D Display normalized intensities", 11},
    {52, 13, "Normalized Intensity RSD", "D Display normalized intensity RSD", 11},
    {52, 13, "Intensity White Filter Ratio", "D Display white filter ratio", 11},
    {52, 13, "Intensity Filter Start Ratio", "D Display filter start ratio", 11},
};


/* Absorption in 1/Mm; the missing value stays missing. */
double per_Mm(double v)
{
    // Scaling the missing value would turn it into an ordinary-looking number that later tests
    // could not recognise. A real 1.25e-5 becomes 12.5.
    return v == MISSING_VALUE ? MISSING_VALUE : v * 1e6;
}

std::string row_of(const char *label)
{
    std::string row;
    ROWTEXT_place(row, 1, label);
    return row;
}

void three(std::string &row, const char *fmt, const double v[3])
{
    // The colours land in columns 15, 27 and 39, the same columns as the heads of the standard
    // view.
    for (int c = 0; c < 3; c++)
        ROWTEXT_place(row, 15 + 12 * c, ROWTEXT_alt(fmt, ROWTEXT_value(&v[c])));
}

std::vector<std::string> default_rows(const NET_ORBA3W_Instant &in, const NET_ORBA3W_Avg &avg)
{
    std::vector<std::string> rows;
    std::string heads;
    ROWTEXT_place(heads, 15, "   Blue");
    ROWTEXT_place(heads, 27, "  Green");
    ROWTEXT_place(heads, 39, "    Red");
    rows.push_back(heads);
    // The scaled copies are named locals because the table below keeps pointers to them until its
    // rows are built.
    double bap1[3], bapa[3];
    for (int c = 0; c < 3; c++) {
        bap1[c] = per_Mm(in.bap[c]);
        bapa[c] = per_Mm(avg.bap[c]);
    }
    struct {
        const char *label;
        const char *fmt;
        const double *v;
    } colour_rows[] = {
        {"Bap (1/Mm,1Hz):", "*~4.2f", bap1},   {"Bap (1/Mm,avg):", "*~4.2f", bapa},
        {"Transmittance:", "*~4.7f", in.tr},   {"I reference:", "   *~-9.0f", in.Iref},
        {"I sample:", "   *~-9.0f", in.Isam}, {"I norm RSD:", "*~4.7f", in.Inormrsd},
    };
    for (const auto &r : colour_rows) {
        rows.push_back(row_of(r.label));
        three(rows.back(), r.fmt, r.v);
    }
    std::string flow = row_of("Flow (slpm):");
    ROWTEXT_place(flow, 15, ROWTEXT_alt("*~4.2f", in.Q));
    ROWTEXT_place(flow, 27, "   Volts:");
    ROWTEXT_place(flow, 39, ROWTEXT_alt("*~4.4f", in.VQ));
    rows.push_back(flow);
    rows.push_back(row_of("T (C):"));
    ROWTEXT_place(rows.back(), 15, ROWTEXT_alt("*~4.2f", in.T));
    rows.push_back(row_of("Tcase (C):"));
    ROWTEXT_place(rows.back(), 15, ROWTEXT_alt("*~4.2f", in.T_case));
    rows.push_back(row_of("Spot:"));
    ROWTEXT_place(rows.back(), 15, ROWTEXT_alt("%4d", int(in.spot_index)));
    rows.push_back(row_of("Flags:"));
    ROWTEXT_place(rows.back(), 15, ROWTEXT_alt("%04X", unsigned(in.flags)));
    return rows;
}

/* Views I and Ig: ten channels of four arrays. The odd spots' reference is channel 9, the
 * even spots' channel 0. */
std::vector<std::string> ten_rows(const char *prefix, const char *fmt, const double *const a[4])
{
    // The first row is left empty for the title, here and in eight_rows.
    std::vector<std::string> rows(1);
    std::string heads;
    const char *h[4] = {"      Blue", "     Green", "       Red", "      Dark"};
    for (int c = 0; c < 4; c++)
        ROWTEXT_place(heads, 13 + 12 * c, h[c]);
    rows.push_back(heads);
    char label[32];
    for (int r = 0; r < 10; r++) {
        // The references are moved to the top: r = 0 reads channel 9, r = 1 channel 0, and r = 2
        // to 9 read channels 1 to 8, so spot n is channel n.
        int element = r == 0 ? 9 : r == 1 ? 0 : r - 1;
        if (r == 0)
            snprintf(label, sizeof label, "%s odd ref:", prefix);
        else if (r == 1)
            snprintf(label, sizeof label, "%s even ref:", prefix);
        else
            snprintf(label, sizeof label, "%s spot %d:", prefix, r - 1);
        std::string row = row_of(label);
        // The longest label, "Ig even ref:", fills columns 1 to 12, so the first value at 13
        // follows it directly; a longer prefix would be overwritten or push the columns.
        for (int c = 0; c < 4; c++)
            ROWTEXT_place(row, 13 + 12 * c, ROWTEXT_alt(fmt, ROWTEXT_value(&a[c][element])));
        rows.push_back(row);
    }
    return rows;
}

/* The four per-spot views: eight spots of three arrays. */
std::vector<std::string> eight_rows(const char *prefix, const double *const a[3])
{
    std::vector<std::string> rows(1);
    std::string heads;
    const char *h[3] = {" Blue", " Green", " Red"};
    for (int c = 0; c < 3; c++)
        ROWTEXT_place(heads, 15 + 13 * c, h[c]);
    rows.push_back(heads);
    char label[32];
    // These arrays hold no reference channels and count from zero: spot 1 is element 0, unlike in
    // ten_rows.
    for (int s = 0; s < 8; s++) {
        snprintf(label, sizeof label, "%s spot %d:", prefix, s + 1);
        std::string row = row_of(label);
        for (int c = 0; c < 3; c++)
            ROWTEXT_place(row, 15 + 13 * c, ROWTEXT_alt("*~2.7f", ROWTEXT_value(&a[c][s])));
        rows.push_back(row);
    }
    return rows;
}

} // namespace

const ORBA3W_view &ORBA3W_view_of(int mode)
{
    // A mode out of range falls back to the first entry, which goes with the standard rows that
    // ORBA3W_rows gives for an unknown mode.
    return k_views[mode >= 0 && mode < ORBA3W_DM_COUNT ? mode : 0];
}

int ORBA3W_next_mode(int mode)
{
    // The last mode wraps round to the default, and so does a mode out of range.
    return mode >= 0 && mode < ORBA3W_DM_COUNT - 1 ? mode + 1 : ORBA3W_DM_DEFAULT;
}

std::vector<std::string> ORBA3W_rows(int mode, const NET_ORBA3W_Instant &in,
                                     const NET_ORBA3W_Avg &avg)
{
    switch (mode) {
    case ORBA3W_DM_I: {
        const double *a[4] = {in.in.IB, in.in.IG, in.in.IR, in.in.ID};
        return ten_rows("I", "*~10.0f", a);
    }
    case ORBA3W_DM_Ig: {
        const double *a[4] = {in.IgB, in.IgG, in.IgR, in.IgD};
        return ten_rows("Ig", "*~2.7f", a);
    }
    case ORBA3W_DM_In: {
        const double *a[3] = {in.in.InB, in.in.InG, in.in.InR};
        return eight_rows("In", a);
    }
    case ORBA3W_DM_Ing: {
        const double *a[3] = {in.IngB, in.IngG, in.IngR};
        return eight_rows("Ing", a);
    }
    case ORBA3W_DM_Irw: {
        const double *a[3] = {in.IrwB, in.IrwG, in.IrwR};
        return eight_rows("Irw", a);
    }
    case ORBA3W_DM_Irz: {
        const double *a[3] = {in.IrzB, in.IrzG, in.IrzR};
        return eight_rows("Irz", a);
    }
    default:
        return default_rows(in, avg);
    }
}

ORBA3W_state_line ORBA3W_state(BOOL have_comms, int state, unsigned flags, unsigned active_spot)
{
    static const char *const waiting[] = {
        "Waiting for spot stability...", "Changing filter...", "White filter check...",
        "Waiting for filter stability...", "Waiting for white filter stability..."};
    // The order of the tests is the priority. Lost communication hides everything else, and states
    // 0 to 5 return before the error flag is looked at. State 8 with flags 0x0100 therefore shows
    // the error, not the filter request.
    if (!have_comms)
        return {ORBA3W_SL_BLINK_CENTRE, "NO COMMS"};
    if (state == 0)
        return {ORBA3W_SL_NONE_SPOT, ""};
    if (state >= 1 && state <= 5)
        return {ORBA3W_SL_TEXT, waiting[state - 1]};
    if (flags & 0x0100)
        return {ORBA3W_SL_WARN_CENTRE, "FILTER OR LED ERROR"};
    // The longer text has 32 characters before the number, so even a ten-digit spot fits with its
    // terminator.
    char text[64];
    switch (state) {
    case 6:
        snprintf(text, sizeof text, "FLOW DISABLED ON SPOT %u", active_spot);
        return {ORBA3W_SL_TEXT, text};
    case 7:
        snprintf(text, sizeof text, "FLOW DISABLED WITH PENDING SPOT %u", active_spot);
        return {ORBA3W_SL_TEXT, text};
    // States 8 and 9 are also the ones on which the display takes the focus, so the two places
    // must agree.
    case 8:
        return {ORBA3W_SL_BLINK, "FILTER CHANGE REQUIRED"};
    case 9:
        return {ORBA3W_SL_BLINK, "WHITE FILTER CHECK REQUIRED"};
    default:
        return {ORBA3W_SL_NONE, ""};
    }
}
