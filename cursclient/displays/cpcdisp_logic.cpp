/*
 * Keeps each counter window as a constant table and turns one of them, with the latest data, into
 * positioned pieces of text. CPCDISP_layout walks a model's cells in table order; for each,
 * cell_text follows the cell's kind, reads the values by byte offset and formats them.
 * status_pieces then adds what contact and flags call for on the lowest rows. Nothing is kept
 * between calls, so equal input gives equal pieces. The tables must agree with the structures
 * behind the data pointers, since an offset carries no type.
 */
#include "cpcdisp_logic.h"

#include "net_ds/cpc3010.h"
#include "net_ds/cpc3022.h"
#include "net_ds/cpc3703.h"
#include "net_ds/cpc3775.h"
#include "net_ds/cpc3781.h"
#include "net_ds/cpc3783.h"
#include "net_ds/cpcbmi1710.h"
#include "net_ds/cpcpulse.h"
#include "rowtext.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// AVG, IN and READING each make a CPCDISP_ref. Only the offset survives, so T must be the
// structure that the caller's avg or instant pointer really points at, and the field must be a
// double, or a 32-bit integer for the two integer kinds. The compiler checks neither.
#define AVG(T, field) {CPCDISP_AVG, offsetof(T, field)}
#define IN(T, field) {CPCDISP_INSTANT, offsetof(T, field)}
#define READING(field) {CPCDISP_READING, offsetof(NET_CPC_BMI1710_Reading, field)}
// A label is returned without passing through the formatter, so the percent sign in a text such as
// "Power (%):" stays literal. Its empty references are not read.
#define TEXT(row, col, text) {row, col, text, CPCDISP_LABEL, {}, {}}
#define VAL(row, col, fmt, ref) {row, col, fmt, CPCDISP_ONE, ref, {}}

/* Rows 1 to 4 of the single-column models: the last average, the running average and the
 * last reading. */
#define SINGLE_COLUMN_HEAD(Avg, Instant)                                                       \
    TEXT(1, 1, "                Value  StdDev"),                                             \
        {2, 1, "Last Average: *~5.1f  *~3.2f", CPCDISP_TWO, AVG(Avg, concentration),         \
         AVG(Avg, stddev_concentration)},                                                    \
        {3, 1, "Running Avg:  *~5.1f  *~3.2f", CPCDISP_TWO, IN(Instant, running.concentration), \
         IN(Instant, running.stddev_concentration)},                                         \
        VAL(4, 1, "Last reading: *~5.1f", IN(Instant, concentration))

/* Rows 5 to 8 of the 3010 and the 3022: the counter's own display and its temperatures. */
#define DISPLAY_AND_TEMPERATURES(Instant)                                                     \
    VAL(5, 1, "Display Conc: *~5.1f", IN(Instant, display_concentration)),                   \
        VAL(6, 1, "T Saturator:    *~3.1f", IN(Instant, T_saturator)),                       \
        VAL(7, 1, "T Condenser:    *~3.1f", IN(Instant, T_condenser)),                       \
        {8, 1, "Delta T:        *~3.1f", CPCDISP_DIFF, IN(Instant, T_saturator),             \
         IN(Instant, T_condenser)}

// The cells end at row 8 of a 12-row window. Rows 9 and 10 stay free because named_flags writes on
// the status row, 10, and on the row above it. The 3022 leaves its rows 11 and 12 free for the
// same reason.
const CPCDISP_cell CELLS_3010[] = {
    SINGLE_COLUMN_HEAD(NET_CPC_3010_Avg, NET_CPC_3010_Instant),
    DISPLAY_AND_TEMPERATURES(NET_CPC_3010_Instant),
};

const CPCDISP_cell CELLS_3022[] = {
    SINGLE_COLUMN_HEAD(NET_CPC_3022_Avg, NET_CPC_3022_Instant),
    DISPLAY_AND_TEMPERATURES(NET_CPC_3022_Instant),
    VAL(9, 1, "T Optics:       *~3.1f", IN(NET_CPC_3022_Instant, T_optics)),
    VAL(10, 1, "Q (lpm):        *~3.3f", IN(NET_CPC_3022_Instant, Q)),
};

const CPCDISP_cell CELLS_3703[] = {SINGLE_COLUMN_HEAD(NET_CPC_3703_Avg, NET_CPC_3703_Instant)};
const CPCDISP_cell CELLS_PULSE[] = {SINGLE_COLUMN_HEAD(NET_CPC_Pulse_Avg, NET_CPC_Pulse_Instant)};

typedef NET_CPC_3775_Instant In3775;
// Liquid goes through a plain %5d and so has no placeholder: without an instant it prints 0, while
// the double rows print the missing value's mark.
const CPCDISP_cell CELLS_3775[] = {
    SINGLE_COLUMN_HEAD(NET_CPC_3775_Avg, In3775),
    VAL(5, 1, "T Condenser:    *~3.1f", IN(In3775, T_condenser)),
    VAL(6, 1, "T Saturator:    *~3.1f", IN(In3775, T_saturator)),
    VAL(7, 1, "T Optics:       *~3.1f", IN(In3775, T_optics)),
    VAL(8, 1, "T Cabinet:      *~3.1f", IN(In3775, T_cabinet)),
    VAL(9, 1, "Q inlet (lpm):  *~3.2f", IN(In3775, Q_inlet)),
    VAL(10, 1, "Q (lpm):        *~3.2f", IN(In3775, Q)),
    VAL(11, 1, "P ambient (hPa):*~4.0f", IN(In3775, P_ambient)),
    VAL(12, 1, "P orifice (hPa):*~4.0f", IN(In3775, P_orifice)),
    VAL(13, 1, "P nozzle (hPa): *~4.1f", IN(In3775, P_nozzle)),
    VAL(14, 1, "I laser (mA):  *~5.0f", IN(In3775, I_laser)),
    {15, 1, "Liquid:        %5d", CPCDISP_INT, IN(In3775, liquid), {}},
};

typedef NET_CPC_3781_Instant In3781;
const CPCDISP_cell CELLS_3781[] = {
    SINGLE_COLUMN_HEAD(NET_CPC_3781_Avg, In3781),
    VAL(5, 1, "T Saturator:    *~3.1f", IN(In3781, T_saturator)),
    VAL(6, 1, "T Growth:       *~3.1f", IN(In3781, T_growth)),
    VAL(7, 1, "T Optics:       *~3.1f", IN(In3781, T_optics)),
    VAL(8, 1, "Q (lpm):        *~3.2f", IN(In3781, Q)),
    VAL(9, 1, "P (hPa):       *~4.0f", IN(In3781, P)),
};

/* Two columns: labels at 1 and 30, values at 20 and 50. */
typedef NET_CPC_3783_Instant In3783;
typedef NET_CPC_3783_Avg Avg3783;
// Rows 1 to 3 depart from the two-column grid: there column 30 holds the standard deviations under
// their heading, not labels.
const CPCDISP_cell CELLS_3783[] = {
    TEXT(1, 20, "  Value"), TEXT(1, 30, " StdDev"),
    TEXT(2, 1, "Last Average:"), VAL(2, 20, "*~5.1f", AVG(Avg3783, concentration)),
    VAL(2, 30, "*~5.1f", AVG(Avg3783, stddev_concentration)),
    TEXT(3, 1, "Running Avg:"), VAL(3, 20, "*~5.1f", IN(In3783, running.concentration)),
    VAL(3, 30, "*~5.1f", IN(In3783, running.stddev_concentration)),
    TEXT(4, 1, "Last reading:"), VAL(4, 20, "*~5.1f", IN(In3783, concentration)),
    TEXT(4, 30, "Display:"), VAL(4, 50, "*~5.1f", IN(In3783, display_concentration)),
    TEXT(5, 1, "T Inlet (C):"), VAL(5, 20, "*~5.1f", IN(In3783, T_inlet)),
    TEXT(5, 30, "Q inlet (lpm):"), VAL(5, 50, "*~5.1f", IN(In3783, Q_inlet)),
    TEXT(6, 1, "T Growth (C):"), VAL(6, 20, "*~5.1f", IN(In3783, T_growth)),
    TEXT(6, 30, "P Nozzle (%):"), VAL(6, 50, "*~5.0f", IN(In3783, P_nozzle)),
    TEXT(7, 1, "T Condenser (C):"), VAL(7, 20, "*~5.1f", IN(In3783, T_condenser)),
    TEXT(7, 30, "P Vacuum (hPa):"), VAL(7, 50, "*~5.0f", IN(In3783, P_vacuum)),
    TEXT(8, 1, "T Optics (C):"), VAL(8, 20, "*~5.1f", IN(In3783, T_optics)),
    TEXT(8, 30, "P Absolute (hPa):"), VAL(8, 50, "*~5.0f", IN(In3783, P_absolute)),
    TEXT(9, 1, "T Water (C):"), VAL(9, 20, "*~5.1f", IN(In3783, T_water)),
    TEXT(9, 30, "Liquid:"), {9, 50, "%5d", CPCDISP_INT, IN(In3783, liquid), {}},
    TEXT(10, 1, "T Cabinet (C):"), VAL(10, 20, "*~5.1f", IN(In3783, T_cabinet)),
    TEXT(10, 30, "V Pulse (mV):"), VAL(10, 50, "*~5.0f", IN(In3783, V_pulse)),
    TEXT(11, 1, "V Photo (mV):"), VAL(11, 20, "*~5.0f", IN(In3783, V_photo)),
    TEXT(11, 30, "I Laser (mA):"), VAL(11, 50, "*~5.0f", IN(In3783, I_laser)),
};

/* One reading of the view: labels at 1 and 33, values at 22 and 48; the fill count comes
 * from the instant in every view. */
const CPCDISP_cell CELLS_BMI1710[] = {
    TEXT(1, 1, "Concentration (cm-3):"), VAL(1, 22, "*~5.1f", READING(N)),
    TEXT(1, 33, "StdDev (cm-3):"), VAL(1, 48, "*~4.2f", READING(Ng)),
    TEXT(2, 1, "T Inlet (C):"), VAL(2, 22, "*~5.1f", READING(Tu)),
    TEXT(3, 1, "T Saturator Top (C):"), VAL(3, 22, "*~5.1f", READING(T2)),
    TEXT(3, 33, "Power (%):"), VAL(3, 48, "*~4.2f", READING(PCT2)),
    TEXT(4, 1, "T Saturator Bot (C):"), VAL(4, 22, "*~5.1f", READING(T3)),
    TEXT(4, 33, "Power (%):"), VAL(4, 48, "*~4.2f", READING(PCT3)),
    TEXT(5, 1, "T Condenser (C):"), VAL(5, 22, "*~5.1f", READING(T1)),
    TEXT(5, 33, "Power (%):"), VAL(5, 48, "*~4.2f", READING(PCT1)),
    TEXT(6, 1, "T Optics (C):"), VAL(6, 22, "*~5.1f", READING(T4)),
    TEXT(6, 33, "Power (%):"), VAL(6, 48, "*~4.2f", READING(PCT4)),
    TEXT(7, 1, "Q Saturator (lpm):"), VAL(7, 22, "*~5.3f", READING(Q2)),
    TEXT(7, 33, "Pump (%):"), VAL(7, 48, "*~4.2f", READING(PCT5)),
    TEXT(8, 1, "Q Sample (lpm):"), VAL(8, 22, "*~5.3f", READING(Q1)),
    TEXT(8, 33, "Fill Count:"),
    {8, 48, "*~4.0f", CPCDISP_INT_AS_DOUBLE, IN(NET_CPC_BMI1710_Instant, fill_count), {}},
};

// Fills two neighbouring members of CPCDISP_model, cells and n_cells, so a row added to a table is
// counted without another edit. The argument must be the array itself, since a pointer would give
// a wrong count.
#define CELLS(a) a, sizeof a / sizeof a[0]

/* The bytes of the structure a reference reads from. */
const unsigned char *source(const CPCDISP_data &d, CPCDISP_src src)
{
    const void *p = src == CPCDISP_AVG ? d.avg : src == CPCDISP_INSTANT ? d.instant : d.reading;
    return static_cast<const unsigned char *>(p);
}

/* The packed copies are read byte by byte: a field may lie off its type's alignment. */
template <class T> T field_at(const CPCDISP_data &d, const CPCDISP_ref &r, T none)
{
    const unsigned char *p = source(d, r.src);
    // The by-value parameter none doubles as the result buffer: the field's bytes overwrite it
    // when the source exists, otherwise the caller's default comes back. The offset must lie
    // within the source structure, as one from offsetof on the matching type does.
    if (p)
        memcpy(&none, p + r.off, sizeof none);
    return none;
}

double double_at(const CPCDISP_data &d, const CPCDISP_ref &r)
{
    return field_at<double>(d, r, MISSING_VALUE);
}

int int_at(const CPCDISP_data &d, const CPCDISP_ref &r)
{
    return int(field_at<int32_t>(d, r, 0));
}

bool missing(double v)
{
    // NaN needs the second test, as it compares unequal to everything, MISSING_VALUE included.
    // Infinities are caught there too.
    return v == MISSING_VALUE || !std::isfinite(v);
}

// The conversions in fmt must match the kind in number and type, because ROWTEXT_alt gets exactly
// one double, two doubles or one int. A new kind needs a case here, or its cells come out empty.
std::string cell_text(const CPCDISP_cell &c, const CPCDISP_data &d)
{
    switch (c.kind) {
    case CPCDISP_LABEL: return c.fmt;
    case CPCDISP_ONE: return ROWTEXT_alt(c.fmt, double_at(d, c.a));
    case CPCDISP_TWO: return ROWTEXT_alt(c.fmt, double_at(d, c.a), double_at(d, c.b));
    // Both operands are checked before subtracting, otherwise the missing marker minus a real
    // temperature would print as an ordinary number. A saturator at 37.0 and a condenser at 10.0
    // give 27.0.
    case CPCDISP_DIFF: {
        double a = double_at(d, c.a), b = double_at(d, c.b);
        return ROWTEXT_alt(c.fmt, missing(a) || missing(b) ? MISSING_VALUE : a - b);
    }
    case CPCDISP_INT: return ROWTEXT_alt(c.fmt, int_at(d, c.a));
    case CPCDISP_INT_AS_DOUBLE: return ROWTEXT_alt(c.fmt, double(int_at(d, c.a)));
    }
    return "";
}

/* The readiness flags of the 3010 and the 3022 on the row above the status row and on it. */
void named_flags(CPCDISP_pieces &out, int row, unsigned flags, bool vacuum)
{
    // Each bit is tested alone, so several pieces can appear together. On the 3010, with status
    // row 10, flags 0x0007 give LASER/TEMP and VACUUM on row 9 and LOW BUTANOL on row 10. The 3022
    // passes vacuum as false, so its bit 0x0004 draws nothing.
    if (flags & 0x0001)
        out.push_back({row - 1, 1, "LASER/TEMP", CPCDISP_WARN});
    if (vacuum && (flags & 0x0004))
        out.push_back({row - 1, 24, "VACUUM", CPCDISP_WARN});
    if (flags & 0x0002)
        out.push_back({row, 1, "LOW BUTANOL", CPCDISP_TEXT});
}

void status_pieces(CPCDISP_pieces &out, const CPCDISP_model &m, const CPCDISP_data &d)
{
    const int row = CPCDISP_status_row(m);
    // The order of the tests sets the priority: on the 3010 a switch error hides both the loss of
    // contact and the flags. Other models ignore dip_error.
    if (m.status == CPCDISP_ST_3010 && d.dip_error) {
        out.push_back({row, CPCDISP_CENTRED, "INVALID DIP SWITCH", CPCDISP_BLINK});
        return;
    }
    if (!d.have_comms) {
        out.push_back({row, CPCDISP_CENTRED, "NO COMMS", CPCDISP_BLINK});
        return;
    }
    switch (m.status) {
    case CPCDISP_ST_3010: named_flags(out, row, d.flags, true); break;
    case CPCDISP_ST_3022: named_flags(out, row, d.flags, false); break;
    case CPCDISP_ST_COMMS: break;
    case CPCDISP_ST_HEX:
        if (d.flags)
            out.push_back({row, 1, ROWTEXT_alt("Flags:         %04X", d.flags), CPCDISP_WARN});
        break;
    case CPCDISP_ST_3783:
        if (d.flags) {
            out.push_back({row, 1, "Flags:", CPCDISP_WARN});
            out.push_back({row, 20, ROWTEXT_alt(" %04X", d.flags), CPCDISP_WARN});
        }
        // The water state is separate from the flags word and can show without it. The text moves
        // to column 30 when the flags take the left of the row, and starts at column 1 otherwise.
        if (!d.full)
            out.push_back({row, d.flags ? 30 : 1, "Water low", CPCDISP_WARN});
        break;
    }
}

} // namespace

// In each model the two numbers are columns and rows, border included. Rows must cover the cells
// and the status row below them, so a longer table needs a larger number here too.
const CPCDISP_model CPCDISP_3010 = {"cpc_3010", 31, 12, CELLS(CELLS_3010), CPCDISP_ST_3010};
const CPCDISP_model CPCDISP_3022 = {"cpc_3022", 31, 14, CELLS(CELLS_3022), CPCDISP_ST_3022};
const CPCDISP_model CPCDISP_3703 = {"cpc_3703", 31, 7, CELLS(CELLS_3703), CPCDISP_ST_COMMS};
const CPCDISP_model CPCDISP_3775 = {"cpc_3775", 31, 18, CELLS(CELLS_3775), CPCDISP_ST_HEX};
const CPCDISP_model CPCDISP_3781 = {"cpc_3781", 31, 12, CELLS(CELLS_3781), CPCDISP_ST_HEX};
const CPCDISP_model CPCDISP_3783 = {"cpc_3783", 61, 14, CELLS(CELLS_3783), CPCDISP_ST_3783};
const CPCDISP_model CPCDISP_BMI1710 = {"cpc_bmi1710", 56, 11, CELLS(CELLS_BMI1710),
                                       CPCDISP_ST_COMMS};
const CPCDISP_model CPCDISP_PULSE = {"cpc_pulse", 31, 7, CELLS(CELLS_PULSE), CPCDISP_ST_COMMS};

int CPCDISP_status_row(const CPCDISP_model &m)
{
    // Rows count from 0 with the border on 0 and rows - 1, so a 12-row window has its last inside
    // row at 10.
    return m.rows - 2;
}

CPCDISP_pieces CPCDISP_layout(const CPCDISP_model &m, const CPCDISP_data &d)
{
    CPCDISP_pieces out;
    // Each cell gives exactly one piece, even when its text is empty, so piece i belongs to cell i
    // and the status pieces start at index n_cells.
    for (size_t i = 0; i < m.n_cells; i++)
        out.push_back({m.cells[i].row, m.cells[i].col, cell_text(m.cells[i], d), CPCDISP_TEXT});
    status_pieces(out, m, d);
    return out;
}

int CPCDISP_next_view(int mode)
{
    // 0 goes to 1, 1 to 2 and 2 back to 0; a stray 7 or -1 also gives 0.
    return mode == 0 || mode == 1 ? mode + 1 : 0;
}

const char *CPCDISP_view_label(int mode)
{
    switch (mode) {
    case 1: return "D Displaying running average";
    case 2: return "D Displaying last average";
    default: return "D Displaying instantanous data";
    }
}
