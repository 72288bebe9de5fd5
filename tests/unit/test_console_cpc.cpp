// The particle counter windows' layout: every model's rows before any message and with
// values, the 3010's Delta T, the status rows of every kind (switch error, named flags, the
// flags word, the 3783's water), the BMI 1710's views, and that no piece crosses the border
// or another piece.
#include "test_console_globals.h"

#include "cpcdisp_logic.h"
#include "net_ds/cpc3010.h"
#include "net_ds/cpc3022.h"
#include "net_ds/cpc3703.h"
#include "net_ds/cpc3775.h"
#include "net_ds/cpc3781.h"
#include "net_ds/cpc3783.h"
#include "net_ds/cpcbmi1710.h"
#include "net_ds/cpcpulse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// Passes model descriptions and data to CPCDISP_layout, which returns positioned pieces of text,
// and checks either the pieces themselves or the screen rows they make. The layout must give one
// piece per cell first and the status pieces after them, since status_pieces() splits the list at
// n_cells. paint() is both a renderer and a check: it reports pieces that leave the window or
// collide, so several tests call it and drop its result. line() builds the expected text of a row
// from columns and strings.
const double M = MISSING_VALUE;

// A structure of 8-byte fields, every one missing (fields after an integer need setting).
template <class T> T all_missing()
{
    T t = {};
    // Copies the marker over the raw bytes in whole steps, so a tail shorter than 8 bytes keeps
    // its zeros. T must be trivially copyable for this to be valid.
    for (size_t off = 0; off + sizeof M <= sizeof t; off += sizeof M)
        memcpy(reinterpret_cast<char *>(&t) + off, &M, sizeof M);
    return t;
}

// The window's inside as the terminal shows it: pieces painted on rows of blanks, centred
// pieces as the window centres them. Each piece must stand inside the border and on blanks.
std::vector<std::string> paint(const CPCDISP_model &m, const CPCDISP_pieces &pieces)
{
    // The grid includes the border rows and columns as blanks, so a piece's row and col index it
    // directly.
    std::vector<std::string> rows(size_t(m.rows), std::string(size_t(m.cols), ' '));
    for (const CPCDISP_piece &p : pieces) {
        // Both halves are truncated separately: in a window 40 wide, "NO COMMS" starts at 20 - 4 =
        // 16, and a text of 7 characters at 20 - 3 = 17.
        int col = p.col == CPCDISP_CENTRED ? m.cols / 2 - int(p.text.size()) / 2 : p.col;
        EXPECT_GE(p.row, 1) << p.text;
        EXPECT_LE(p.row, m.rows - 2) << p.text;
        EXPECT_GE(col, 1) << p.text;
        // The sum is the column just past the text, so its last character may stand at cols - 2 at
        // most, next to the border.
        EXPECT_LE(col + int(p.text.size()), m.cols - 1) << m.type << ": " << p.text;
        // EXPECT only records a failure and goes on. A piece outside the window must be skipped
        // here, or the indexing and substr below would run out of range.
        if (p.row < 1 || p.row > m.rows - 2 || col < 1 || col + int(p.text.size()) > m.cols - 1)
            continue;
        std::string &row = rows[size_t(p.row)];
        // Has to look before the replace below writes the piece. Blanks count as free, so the
        // padding inside an earlier piece does not collide.
        EXPECT_EQ(row.substr(size_t(col), p.text.size()), std::string(p.text.size(), ' '))
            << m.type << ": " << p.text << " overlaps";
        row.replace(size_t(col), p.text.size(), p.text);
    }
    // Trailing blanks go so that expected rows can be written without them. On a blank row
    // find_last_not_of returns npos, npos + 1 wraps to 0 and the whole row is erased.
    for (std::string &r : rows)
        r.erase(r.find_last_not_of(' ') + 1);
    return rows;
}

// The status pieces: those after the cells.
CPCDISP_pieces status_pieces(const CPCDISP_model &m, const CPCDISP_data &d)
{
    CPCDISP_pieces all = CPCDISP_layout(m, d);
    // The iterator below is valid only if there are at least n_cells pieces.
    EXPECT_GE(all.size(), m.n_cells);
    return CPCDISP_pieces(all.begin() + long(m.n_cells), all.end());
}

// A painted row holding each text at its column.
std::string line(std::initializer_list<std::pair<size_t, const char *>> texts)
{
    std::string r;
    for (const auto &[col, t] : texts) {
        // Pads only when the row is still too short, so texts are given from left to right. For
        // columns 20 and 30 the row grows to 20, takes 7 characters to reach 27, is padded to 30
        // and ends at 37.
        if (r.size() < col)
            r.resize(col, ' ');
        // At the end of the string replace() cuts the count to what is there, so this appends the
        // text.
        r.replace(col, strlen(t), t);
    }
    return r;
}

CPCDISP_piece NO_COMMS_AT(int row)
{
    // The row is passed in because window heights differ; it is the last one inside the border,
    // rows - 2.
    return {row, CPCDISP_CENTRED, "NO COMMS", CPCDISP_BLINK};
}

// Each model without values: every value shows the placeholder and the status row blinks
// "NO COMMS".
TEST(ConsoleCpc, BeforeAnyMessageEveryValueIsThePlaceholder)
{
    auto avg = all_missing<NET_CPC_3783_Avg>();
    // The same bytes serve every model, whatever its structure: a double at a multiple of 8 reads
    // as missing. The buffers must be at least as large as the largest structure the layout reads.
    unsigned char instant[512], reading[512];
    for (size_t off = 0; off + sizeof M <= sizeof instant; off += sizeof M) {
        memcpy(instant + off, &M, sizeof M);
        memcpy(reading + off, &M, sizeof M);
    }
    const CPCDISP_model *models[] = {&CPCDISP_3010, &CPCDISP_3022, &CPCDISP_3703,
                                     &CPCDISP_3775, &CPCDISP_3781, &CPCDISP_3783,
                                     &CPCDISP_BMI1710, &CPCDISP_PULSE};
    for (const CPCDISP_model *m : models) {
        SCOPED_TRACE(m->type);
        // After the three data pointers come have_comms, the switch error, the flags and whether
        // the water is full.
        CPCDISP_data d = {&avg, instant, reading, FALSE, FALSE, 0, TRUE};
        CPCDISP_pieces ps = CPCDISP_layout(*m, d);
        // Without communication there is exactly one status piece, whatever the model.
        ASSERT_EQ(ps.size(), m->n_cells + 1);
        EXPECT_EQ(ps.back(), NO_COMMS_AT(m->rows - 2));
        for (size_t i = 0; i < m->n_cells; i++) {
            CPCDISP_kind k = m->cells[i].kind;
            // Only cells that print values are searched for digits; a label may hold them, as
            // "Concentration (cm-3):" does.
            if (k == CPCDISP_ONE || k == CPCDISP_TWO || k == CPCDISP_DIFF) {
                EXPECT_EQ(ps[i].text.find_first_of("0123456789"), std::string::npos) << ps[i].text;
            }
        }
        paint(*m, ps);
    }
}

TEST(ConsoleCpc, The3010ShowsItsDisplayTemperaturesAndDeltaT)
{
    auto avg = all_missing<NET_CPC_3010_Avg>();
    avg.concentration = 1234.5;
    avg.stddev_concentration = 12.34;
    auto in = all_missing<NET_CPC_3010_Instant>();
    in.concentration = 987.66;
    in.display_concentration = 990;
    in.T_saturator = 35.0;
    // Delta T is saturator minus condenser: 35.0 - 10.04 = 24.96, shown as 25.0.
    in.T_condenser = 10.04;
    in.running.concentration = 1000.0;
    in.running.stddev_concentration = 5;
    CPCDISP_data d = {&avg, &in, nullptr, TRUE, FALSE, 0, TRUE};
    auto rows = paint(CPCDISP_3010, CPCDISP_layout(CPCDISP_3010, d));
    ASSERT_EQ(rows.size(), 12u);
    const std::vector<std::string> expected = {
        "",
        "                 Value  StdDev",
        " Last Average:  1234.5   12.34",
        " Running Avg:   1000.0    5.00",
        " Last reading:   987.7",
        " Display Conc:   990.0",
        " T Saturator:     35.0",
        " T Condenser:     10.0",
        " Delta T:         25.0",
        "",
        "",
        "",
    };
    EXPECT_EQ(rows, expected);

    // Delta T is missing when either temperature is; the listen-only client's instant has
    // only the concentrations.
    for (double *t : {&in.T_saturator, &in.T_condenser}) {
        // The old value is put back after each pass, so just one temperature is missing at a time.
        // The data points at this structure, so the change is seen without rebuilding it.
        double keep = *t;
        *t = M;
        EXPECT_EQ(paint(CPCDISP_3010, CPCDISP_layout(CPCDISP_3010, d))[8], " Delta T:        -----");
        *t = keep;
    }
    auto passive = all_missing<NET_CPC_3010_Instant>();
    passive.concentration = 24000;
    // The first member is not shown; the other two fill the Value and StdDev columns, the second
    // of them with dashes.
    passive.running = {1.8e9, 23950.2, M};
    d.instant = &passive;
    rows = paint(CPCDISP_3010, CPCDISP_layout(CPCDISP_3010, d));
    EXPECT_EQ(rows[3], " Running Avg:  23950.2  ------");
    EXPECT_EQ(rows[4], " Last reading: 24000.0");
    EXPECT_EQ(rows[5], " Display Conc: -------");
    EXPECT_EQ(rows[6], " T Saturator:    -----");
    EXPECT_EQ(rows[8], " Delta T:        -----");
}

TEST(ConsoleCpc, StatusRowsOfTheNamedFlags)
{
    // The switch error comes before everything, even lost communication, and lost communication
    // hides the flags. The same bit can differ by model: 4 shows "VACUUM" on the 3010 and nothing
    // on the 3022.
    struct Case {
        const CPCDISP_model *m;
        BOOL have_comms, dip_error;
        unsigned flags;
        CPCDISP_pieces shown;
    } cases[] = {
        {&CPCDISP_3010, TRUE, TRUE, 7, {{10, CPCDISP_CENTRED, "INVALID DIP SWITCH", CPCDISP_BLINK}}},
        {&CPCDISP_3010, FALSE, TRUE, 0, {{10, CPCDISP_CENTRED, "INVALID DIP SWITCH", CPCDISP_BLINK}}},
        {&CPCDISP_3010, FALSE, FALSE, 7, {NO_COMMS_AT(10)}},
        {&CPCDISP_3010, TRUE, FALSE, 7, {{9, 1, "LASER/TEMP", CPCDISP_WARN},
                                         {9, 24, "VACUUM", CPCDISP_WARN},
                                         {10, 1, "LOW BUTANOL", CPCDISP_TEXT}}},
        {&CPCDISP_3010, TRUE, FALSE, 4, {{9, 24, "VACUUM", CPCDISP_WARN}}},
        {&CPCDISP_3010, TRUE, FALSE, 0, {}},
        {&CPCDISP_3022, FALSE, FALSE, 3, {NO_COMMS_AT(12)}},
        {&CPCDISP_3022, TRUE, FALSE, 7, {{11, 1, "LASER/TEMP", CPCDISP_WARN},
                                         {12, 1, "LOW BUTANOL", CPCDISP_TEXT}}},
        {&CPCDISP_3022, TRUE, FALSE, 4, {}},
    };
    // Cell values do not matter here, so plain zeros will do. The buffer still has to cover the
    // structures the cells read.
    unsigned char zeros[256] = {};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.m->type) + " flags " + std::to_string(c.flags));
        CPCDISP_data d = {zeros, zeros, nullptr, c.have_comms, c.dip_error, c.flags, TRUE};
        // Compares whole lists, so the order, column and style of the pieces count too, and an
        // empty list means no status at all.
        EXPECT_EQ(status_pieces(*c.m, d), c.shown);
        paint(*c.m, CPCDISP_layout(*c.m, d));
    }
}

TEST(ConsoleCpc, StatusRowsOfTheFlagsWordAndTheWater)
{
    // A flags word of 0 shows nothing. On the 3783 the word is split into label and value to leave
    // room: "Water low" stands at column 1 alone but moves to column 30 when flags are shown. Lost
    // communication hides both.
    struct Case {
        const CPCDISP_model *m;
        BOOL have_comms;
        unsigned flags;
        BOOL full;
        CPCDISP_pieces shown;
    } cases[] = {
        {&CPCDISP_3775, TRUE, 0, TRUE, {}},
        {&CPCDISP_3775, TRUE, 0x00A4, TRUE, {{16, 1, "Flags:         00A4", CPCDISP_WARN}}},
        {&CPCDISP_3775, FALSE, 0x00A4, TRUE, {NO_COMMS_AT(16)}},
        {&CPCDISP_3781, TRUE, 0, TRUE, {}},
        {&CPCDISP_3781, TRUE, 0xFFFF, TRUE, {{10, 1, "Flags:         FFFF", CPCDISP_WARN}}},
        {&CPCDISP_3783, FALSE, 0x0010, FALSE, {NO_COMMS_AT(12)}},
        {&CPCDISP_3783, TRUE, 0, TRUE, {}},
        {&CPCDISP_3783, TRUE, 0, FALSE, {{12, 1, "Water low", CPCDISP_WARN}}},
        {&CPCDISP_3783, TRUE, 0x0010, TRUE, {{12, 1, "Flags:", CPCDISP_WARN},
                                             {12, 20, " 0010", CPCDISP_WARN}}},
        {&CPCDISP_3783, TRUE, 0x0010, FALSE, {{12, 1, "Flags:", CPCDISP_WARN},
                                              {12, 20, " 0010", CPCDISP_WARN},
                                              {12, 30, "Water low", CPCDISP_WARN}}},
        {&CPCDISP_3703, TRUE, 0, TRUE, {}},
        {&CPCDISP_PULSE, FALSE, 0, TRUE, {NO_COMMS_AT(5)}},
        {&CPCDISP_BMI1710, FALSE, 0, TRUE, {NO_COMMS_AT(9)}},
        {&CPCDISP_BMI1710, TRUE, 0, TRUE, {}},
    };
    unsigned char zeros[256] = {};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.m->type) + " flags " + std::to_string(c.flags));
        // The reading pointer is set here, unlike in the other status test, because the BMI1710
        // takes its values from it.
        CPCDISP_data d = {zeros, zeros, zeros, c.have_comms, FALSE, c.flags, c.full};
        EXPECT_EQ(status_pieces(*c.m, d), c.shown);
        paint(*c.m, CPCDISP_layout(*c.m, d));
    }
}

TEST(ConsoleCpc, The3783ShowsTwoColumns)
{
    auto avg = all_missing<NET_CPC_3783_Avg>();
    avg.concentration = 100.04;
    avg.stddev_concentration = 2.5;
    auto in = all_missing<NET_CPC_3783_Instant>();
    // 99.96 rounds up to 100.0 and gains a digit, which the 7-wide field must absorb without
    // moving the next column.
    in.concentration = 99.96;
    in.display_concentration = 100;
    in.T_inlet = 24;
    in.Q_inlet = 0.6;
    in.P_nozzle = 95;
    in.P_absolute = 1013;
    in.liquid = 10;
    in.running = {-1, M, M};
    in.V_photo = 800;
    in.I_laser = 70;
    CPCDISP_data d = {&avg, &in, nullptr, TRUE, FALSE, 0, TRUE};
    auto rows = paint(CPCDISP_3783, CPCDISP_layout(CPCDISP_3783, d));
    EXPECT_EQ(rows[1], line({{20, "  Value"}, {30, " StdDev"}}));
    EXPECT_EQ(rows[2], line({{1, "Last Average:"}, {20, "  100.0"}, {30, "    2.5"}}));
    EXPECT_EQ(rows[3], line({{1, "Running Avg:"}, {20, "-------"}, {30, "-------"}}));
    EXPECT_EQ(rows[4], line({{1, "Last reading:"}, {20, "  100.0"}, {30, "Display:"}, {50, "  100.0"}}));
    EXPECT_EQ(rows[5], line({{1, "T Inlet (C):"}, {20, "   24.0"}, {30, "Q inlet (lpm):"}, {50, "    0.6"}}));
    EXPECT_EQ(rows[6], line({{1, "T Growth (C):"}, {20, "-------"}, {30, "P Nozzle (%):"}, {50, "   95"}}));
    EXPECT_EQ(rows[8], line({{1, "T Optics (C):"}, {20, "-------"}, {30, "P Absolute (hPa):"}, {50, " 1013"}}));
    EXPECT_EQ(rows[9], line({{1, "T Water (C):"}, {20, "-------"}, {30, "Liquid:"}, {50, "   10"}}));
    // The placeholder is as wide as its field, so the missing temperature has seven dashes and the
    // missing voltage five.
    EXPECT_EQ(rows[10], line({{1, "T Cabinet (C):"}, {20, "-------"}, {30, "V Pulse (mV):"}, {50, "-----"}}));
    EXPECT_EQ(rows[11], line({{1, "V Photo (mV):"}, {20, "  800"}, {30, "I Laser (mA):"}, {50, "   70"}}));
}

TEST(ConsoleCpc, TheBmi1710ShowsTheReadingOfItsView)
{
    auto r = all_missing<NET_CPC_BMI1710_Reading>();
    r.N = 1234;
    r.Ng = 3.456;
    r.PCT1 = 20;
    r.Q1 = 1.0;
    r.Tu = 25;
    NET_CPC_BMI1710_Instant in = {};
    in.fill_count = 17;
    // This model's measurements come from the reading and the fill count from the instant; the
    // average pointer may be null.
    CPCDISP_data d = {nullptr, &in, &r, TRUE, FALSE, 0, TRUE};
    auto rows = paint(CPCDISP_BMI1710, CPCDISP_layout(CPCDISP_BMI1710, d));
    EXPECT_EQ(rows[1], line({{1, "Concentration (cm-3):"}, {22, " 1234.0"}, {33, "StdDev (cm-3):"}, {48, "   3.46"}}));
    EXPECT_EQ(rows[2], line({{1, "T Inlet (C):"}, {22, "   25.0"}}));
    EXPECT_EQ(rows[5], line({{1, "T Condenser (C):"}, {22, "-------"}, {33, "Power (%):"}, {48, "  20.00"}}));
    EXPECT_EQ(rows[8], line({{1, "Q Sample (lpm):"}, {22, "    1.000"}, {33, "Fill Count:"}, {48, "  17"}}));

    // 'D' and the menu entry: instantaneous, running average, last average, and back; a view
    // outside them is followed by the first.
    struct Case {
        int mode, next;
        const char *label;
    } cases[] = {
        {0, 1, "D Displaying instantanous data"},
        {1, 2, "D Displaying running average"},
        {2, 0, "D Displaying last average"},
        {3, 0, "D Displaying instantanous data"},
        {-1, 0, "D Displaying instantanous data"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CPCDISP_next_view(c.mode), c.next) << c.mode;
        EXPECT_STREQ(CPCDISP_view_label(c.mode), c.label) << c.mode;
    }
    // Three steps from the first view must lead back to it, passing through each view once.
    int mode = 0;
    for (int i = 0; i < 3; i++)
        mode = CPCDISP_next_view(mode);
    EXPECT_EQ(mode, 0);
}

// Wide values never cross the border: the placeholder of an overflow is as wide as a number.
// (The value's low 32 bits are 0, so the integer fields read 0.)
TEST(ConsoleCpc, WideValuesStayInTheirColumns)
{
    unsigned char big[512];
    // This is -17592186044416, too wide for the columns. A power of two has an all-zero fraction,
    // which is what makes the low half of the double 0.
    const double huge = std::ldexp(-1.0, 44);
    for (size_t off = 0; off + sizeof huge <= sizeof big; off += sizeof huge)
        memcpy(big + off, &huge, sizeof huge);
    const CPCDISP_model *models[] = {&CPCDISP_3010, &CPCDISP_3022, &CPCDISP_3703,
                                     &CPCDISP_3775, &CPCDISP_3781, &CPCDISP_3783,
                                     &CPCDISP_BMI1710, &CPCDISP_PULSE};
    for (const CPCDISP_model *m : models) {
        SCOPED_TRACE(m->type);
        // Every flag is set and the water is not full, so the status rows are at their fullest.
        // The switch error stays off because it would replace them.
        CPCDISP_data d = {big, big, big, TRUE, FALSE, 0xFFFF, FALSE};
        // No text is compared; the checks inside paint() are the test.
        paint(*m, CPCDISP_layout(*m, d));
    }
}

} // namespace
