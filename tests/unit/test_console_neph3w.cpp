// The three-wavelength nephelometer windows' rows: values at columns 18, 30 and 44 (index 17,
// 29 and 43 of a row drawn from column 1), scattering in 1/Mm for the TSI instrument and as
// received for the Aurora, the counts in exponent form, the lower rows, the status texts and
// the menu texts.
#include "test_console_globals.h"

#include "neph3w_logic.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr double T = 1772445600; // 2026-03-02 10:00:00 UTC
const double M = MISSING_VALUE;

// Writes v over the record's raw bytes, eight at a time, which suits records made up of doubles.
// Fields of another type would receive pieces of the pattern, and a tail shorter than a double is
// left alone.
template <class T> void fill(T &rec, double v)
{
    for (size_t off = 0; off + sizeof v <= sizeof rec; off += sizeof v)
        memcpy(reinterpret_cast<char *>(&rec) + off, &v, sizeof v);
}

// The text of `row` from `col` (the window's column) for `n` characters.
std::string at(const std::string &row, size_t col, size_t n)
{
    // substr throws when the start lies beyond the end, so a row that is too short gives an empty
    // string and an ordinary failed comparison.
    return row.size() < col - 1 ? "" : row.substr(col - 1, n);
}

// Every reading starts as missing, so whatever number a test sees is one it set itself. The modes
// record holds flags and characters, so it gets its values directly and not through fill().
struct NephRecords {
    NET_NEPH_Instant in;
    NET_NEPH_Avg avg;
    NET_NEPH_Zero zero;
    NET_NEPH_Modes modes;
    NephRecords()
    {
        fill(in, M);
        fill(avg, M);
        fill(zero, M);
        modes.flags = 0x12;
        // Five bytes: the four letters and the terminator.
        memcpy(modes.mode, "NORM", 5);
    }
};

TEST(ConsoleNeph3w, ScatteringInPerMegametreAtTheThreeColumns)
{
    NephRecords r;
    // Blue, green and red, in 1/m. The display multiplies by a million, so 2.5e-5 becomes 25.0.
    const double bsp[3] = {2.5e-5, 1.5e-5, 1e-5};
    memcpy(r.in.s.bsp, bsp, sizeof bsp);
    // The running mean and the average get values of their own, 3 and 4 after scaling, so the
    // number on the screen tells which source a view used.
    r.in.running.s.bsp[0] = 3e-6;
    r.avg.s.bsp[0] = 4e-6;
    // The zero record is passed separately, so this row does not change with the view.
    r.zero.bspBK[2] = 2e-6;
    auto rows = NEPH_rows(NEPH_source_of(0, r.in, r.avg), r.in, r.zero, r.modes, false);
    // Element i is window row i + 1; checked first because the rows are indexed below.
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0], "                    BLUE       GREEN           RED");
    EXPECT_EQ(at(rows[1], 1, 4), "Bsp:");
    EXPECT_EQ(at(rows[1], 18, 7), "   25.0");
    EXPECT_EQ(at(rows[1], 30, 7), "   15.0");
    EXPECT_EQ(at(rows[1], 44, 7), "   10.0");
    // Multiplied by a million, a missing value would no longer be recognised and would print as a
    // number.
    EXPECT_EQ(at(rows[2], 18, 7), "-------") << "a missing value is not scaled";
    EXPECT_EQ(at(rows[3], 1, 6), "BspBK:");
    EXPECT_EQ(at(rows[3], 44, 7), "    2.0");
    EXPECT_EQ(at(rows[6], 1, 12), "BbspBKShift:");
    EXPECT_EQ(rows[7], "") << "row 8 is the rule";
    EXPECT_EQ(at(NEPH_rows(NEPH_source_of(1, r.in, r.avg), r.in, r.zero, r.modes, false)[1], 18, 7),
              "    3.0");
    EXPECT_EQ(at(NEPH_rows(NEPH_source_of(2, r.in, r.avg), r.in, r.zero, r.modes, false)[1], 18, 7),
              "    4.0");
    EXPECT_EQ(at(NEPH_rows(NEPH_source_of(7, r.in, r.avg), r.in, r.zero, r.modes, false)[1], 18, 7),
              "   25.0")
        << "an unknown view shows the latest reading";
}

TEST(ConsoleNeph3w, CountsAndLowerRows)
{
    NephRecords r;
    // Three significant digits in nine places: 12345 becomes " 1.23e+04".
    r.in.pc.sampTS[0] = 12345;
    r.in.pc.calBS[2] = 0.5;
    r.in.T_neph = 23.45;
    // 1013.25 is exact in binary and lies halfway between two tenths; it goes to the even digit
    // and shows as 1013.2.
    r.in.P_neph = 1013.25;
    r.in.RH_inlet = 41.0;
    r.in.alphaGR = 1.5;
    r.in.sec_left = 42;
    r.in.lamp_V = 12.5;
    r.in.aux_in = 250;
    // With counts chosen the upper rows change, but the lower ones keep their places in the list.
    auto rows = NEPH_rows(NEPH_source_of(0, r.in, r.avg), r.in, r.zero, r.modes, true);
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(at(rows[1], 1, 7), "SampTS:");
    EXPECT_EQ(at(rows[1], 18, 9), " 1.23e+04");
    EXPECT_EQ(at(rows[1], 30, 9), " --------");
    EXPECT_EQ(at(rows[6], 1, 6), "CalBS:");
    EXPECT_EQ(at(rows[6], 44, 9), " 5.00e-01");
    EXPECT_EQ(rows[8], "Mode:               NORM     Sample T:        23.4");
    EXPECT_EQ(rows[9].substr(0, 24), "Flags:              0012");
    EXPECT_EQ(at(rows[10], 1, 6), "P hPa:");
    EXPECT_EQ(at(rows[10], 18, 7), " 1013.2");
    EXPECT_EQ(at(rows[11], 30, 9), "Inlet RH:");
    EXPECT_EQ(at(rows[11], 44, 7), "   41.0");
    EXPECT_EQ(at(rows[11], 18, 7), "   1.50");
    EXPECT_EQ(at(rows[12], 30, 8), "Sec rem:");
    EXPECT_EQ(at(rows[12], 44, 7), "     42");
    EXPECT_EQ(at(rows[13], 18, 7), "  12.50");
    EXPECT_EQ(at(rows[14], 30, 10), "BNC in mV:");
    EXPECT_EQ(at(rows[14], 44, 7), "    250");

    // The mode text before any message, and one that fills its five bytes.
    memcpy(r.modes.mode, "9999", 5);
    r.modes.flags = 0xFFFF;
    rows = NEPH_rows(NEPH_source_of(0, r.in, r.avg), r.in, r.zero, r.modes, false);
    EXPECT_EQ(at(rows[8], 18, 7), "   9999");
    EXPECT_EQ(at(rows[9], 18, 7), "   FFFF");
    // All five bytes are used and no terminator is left, so the display must stop by itself after
    // four characters and never show the X.
    memcpy(r.modes.mode, "NORMX", 5);
    rows = NEPH_rows(NEPH_source_of(0, r.in, r.avg), r.in, r.zero, r.modes, false);
    EXPECT_EQ(at(rows[8], 18, 8), "   NORM ");
}

TEST(ConsoleNeph3w, AuroraAsReceivedAndItsCounts)
{
    NET_NEPHAURORA3000_Instant in;
    NET_NEPHAURORA3000_Avg avg;
    NET_NEPHAURORA3000_Zero zero;
    fill(in, M);
    fill(avg, M);
    fill(zero, M);
    NET_NEPHAURORA3000_Modes modes = {0xFFFF};
    in.s.bsp[0] = 25.0;
    in.c.total[1] = 12345;
    in.c.dark = 300;
    in.T_cell = 30.25;
    in.abGR = 0.75;
    // This function gets no separate instant record, so the temperatures and counts also come from
    // the chosen source.
    auto rows = NEPHAURORA3000_rows(NEPHAURORA3000_source_of(0, in, avg), zero, modes, false);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(at(rows[1], 18, 7), "   25.0") << "no scaling";
    EXPECT_EQ(at(rows[5], 1, 11), "BspBKShift:");
    EXPECT_EQ(rows[8].substr(0, 24), "Flags:              FFFF");
    EXPECT_EQ(at(rows[8], 30, 9), "Sample T:");
    EXPECT_EQ(at(rows[9], 30, 10), "Sample RH:");
    EXPECT_EQ(at(rows[10], 1, 7), "Ang GR:");
    EXPECT_EQ(at(rows[10], 30, 7), "Cell T:");
    EXPECT_EQ(at(rows[10], 44, 7), "   30.2");
    EXPECT_EQ(rows[11], "AnbB GR:            0.75");

    rows = NEPHAURORA3000_rows(NEPHAURORA3000_source_of(0, in, avg), zero, modes, true);
    // There are fewer count rows than scattering rows; rows 5 and 6 stay empty so that the lower
    // part does not move.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(at(rows[1], 1, 7), "NTotal:");
    EXPECT_EQ(at(rows[1], 30, 10), "1.2345e+04");
    // The dark count is one number for the three wavelengths, so the row ends after the first
    // column.
    EXPECT_EQ(rows[4], "NDark:           3.0000e+02") << "a single value";
    EXPECT_EQ(rows[5], "");
    EXPECT_EQ(rows[6], "");
}

TEST(ConsoleNeph3w, StatusAndMenuTexts)
{
    // A time of -1 means none. In phase 0 the next zero is shown; in a span check its phase and
    // end time take over, even when a zero is also due. Seconds are cut, not rounded: T + 61.5
    // shows 10:01:01.
    const struct {
        int phase;
        double end, zero;
        const char *text;
    } cases[] = {
        {0, -1, -1, ""},
        {0, -1, T + 5400.9, "Next zero:      11:30:00"},
        {2, T + 61.5, T + 5400, "SPANCHECK: FLUSH CO2 UNTIL 10:01:01"},
        {4, T, -1, "SPANCHECK: FLUSH AIR (SAMPLE) UNTIL 10:00:00"},
        {9, T, -1, "SPANCHECK: SAMPLE AIR UNTIL 10:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NEPH3W_status_text(c.phase, c.end, c.zero), c.text) << c.phase;

    int mode = 0;
    const char *labels[4];
    // The label is read before the mode moves on, so the fourth one follows three steps and must
    // equal the first.
    for (auto &l : labels) {
        l = NEPH3W_view_label(mode);
        mode = NEPH3W_next_view(mode);
    }
    EXPECT_STREQ(labels[0], "2 Displaying instantanous data");
    EXPECT_STREQ(labels[1], "2 Displaying running average");
    EXPECT_STREQ(labels[2], "2 Displaying last average");
    EXPECT_STREQ(labels[3], labels[0]) << "three presses come back";
    // A negative view falls back to the latest reading, as the too large view 7 does in the
    // scattering test.
    EXPECT_EQ(NEPH3W_view(-3), 0);
    EXPECT_STREQ(NEPH3W_counts_label(false), "S Display counts");
    EXPECT_STREQ(NEPH3W_counts_label(true), "S Display scattering");
}

} // namespace
