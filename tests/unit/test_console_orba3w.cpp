// The ORBA photometer window's layout: the views' cycle and sizes, the rows of the default
// and intensity views, and the state line's texts.
#include "test_console_globals.h"

#include "orba3w_logic.h"
#include "rowtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const double M = MISSING_VALUE;

NET_ORBA3W_Instant missing_instant()
{
    // The structure is filled as if it were an array of doubles, so this holds only while its
    // first 20 members are doubles without gaps. Index 0 keeps its zero, and indices 1 to 19
    // become missing. A member of another type added among them would be overwritten with part of
    // a double.
    NET_ORBA3W_Instant in = {};
    double *d = reinterpret_cast<double *>(&in);
    // The doubles up to the spot and flags words are missing; the arrays after them are 0.
    for (size_t i = 1; i < 20; i++)
        d[i] = M;
    return in;
}

// The table lists the views in the order the mode steps through them, starting after the default
// view. Six presses visit the rows of the table and the seventh returns to the default. In the six
// listed views the status row is the window's row count less 2: 15 gives 13 and 13 gives 11.
TEST(ConsoleOrba3w, SevenPressesOfDCycleThroughEveryViewAndItsSize)
{
    struct Case {
        int cols, rows, status_row;
        const char *title;
        const char *menu_label;
    } cases[] = {
        {60, 15, 13, "Raw Intensities", "D Display intensities"},
        {60, 15, 13, "Raw Intensity RSD", "D Display intensity RSD"},
        {52, 13, 11, "Normalized Intensities", "D Display normalized intensities"},
        {52, 13, 11, "Normalized Intensity RSD", "D Display normalized intensity RSD"},
        {52, 13, 11, "Intensity White Filter Ratio", "D Display white filter ratio"},
        {52, 13, 11, "Intensity Filter Start Ratio", "D Display filter start ratio"},
    };
    // The default view is as narrow as the normalized ones but as tall as the raw ones, which is
    // why its size is checked apart from the table.
    EXPECT_EQ(ORBA3W_view_of(ORBA3W_DM_DEFAULT).cols, 52);
    EXPECT_EQ(ORBA3W_view_of(ORBA3W_DM_DEFAULT).rows, 15);
    int mode = ORBA3W_DM_DEFAULT;
    for (const Case &c : cases) {
        // The step comes before the lookup, so the first table row is compared with the view after
        // the default one.
        mode = ORBA3W_next_mode(mode);
        const ORBA3W_view &v = ORBA3W_view_of(mode);
        EXPECT_EQ(v.cols, c.cols) << c.title;
        EXPECT_EQ(v.rows, c.rows) << c.title;
        EXPECT_EQ(v.status_row, c.status_row) << c.title;
        EXPECT_STREQ(v.title, c.title);
        // A view's next_label names the view that holds it, as "D Standard display" does for the
        // default one. A menu offering the next view therefore reads the label from the next
        // mode's entry.
        EXPECT_STREQ(v.next_label, c.menu_label);
    }
    mode = ORBA3W_next_mode(mode);
    EXPECT_EQ(mode, ORBA3W_DM_DEFAULT);
    EXPECT_STREQ(ORBA3W_view_of(mode).next_label, "D Standard display");
    EXPECT_EQ(ORBA3W_view_of(99).cols, 52); // a mode out of range draws the default view
}

TEST(ConsoleOrba3w, DefaultViewRowsStandAtTheirColumns)
{
    NET_ORBA3W_Instant in = missing_instant();
    // The Bap rows show 1/Mm, so the value is scaled by a million: 1.23e-5 reads 12.30 and the
    // average 4.5e-6 reads 4.50.
    in.bap[0] = 1.23e-5;
    in.tr[1] = 0.8512345;
    in.Iref[2] = 123456;
    in.Q = 1.5;
    in.VQ = 2.25;
    in.spot_index = 3;
    // The flags word prints as four hexadecimal digits with leading zeros, so 0x0101 reads 0101.
    in.flags = 0x0101;
    NET_ORBA3W_Avg avg = {};
    avg.bap[0] = avg.bap[1] = avg.bap[2] = M;
    avg.bap[2] = 4.5e-6;
    std::vector<std::string> rows = ORBA3W_rows(ORBA3W_DM_DEFAULT, in, avg);
    ASSERT_EQ(rows.size(), 12u);
    // The filler for a missing value is taken from the same row helper, so the expected rows keep
    // its exact width without spelling it out.
    const std::string dash = ROWTEXT_alt("*~4.2f", M);
    EXPECT_EQ(rows[0], std::string(15, ' ') + "   Blue     " + "  Green     " + "    Red");
    // The values overwrite the last character of the 15-character labels.
    EXPECT_EQ(rows[1], " Bap (1/Mm,1Hz)" + std::string("  12.30     ") + dash + "     " + dash);
    EXPECT_EQ(rows[2], " Bap (1/Mm,avg)" + dash + "     " + dash + "     " + "   4.50");
    // The three colour columns start at 15, 27 and 39 and the first two are 12 wide. Element 1 of
    // tr therefore lands at 27, and element 2 of Iref, in the next line, at 39.
    EXPECT_EQ(rows[3].substr(27, 12), "   0.8512345");
    EXPECT_EQ(rows[4].substr(39), "   123456   ");
    EXPECT_EQ(rows[7], " Flow (slpm):     1.50        Volts:      2.2500");
    EXPECT_EQ(rows[10], " Spot:            3");
    EXPECT_EQ(rows[11], " Flags:        0101");
    // The default view is 52 columns wide, so a row of at most 51 characters leaves its last
    // column free.
    for (const std::string &r : rows)
        EXPECT_LE(r.size(), 51u) << r;
}

TEST(ConsoleOrba3w, IntensityViewsShowTheirElements)
{
    NET_ORBA3W_Instant in = missing_instant();
    // The values carry their index, so an expected number tells which element was printed: 1009 is
    // IB[9] and 19 is ID[9].
    for (int i = 0; i < 10; i++) {
        in.in.IB[i] = 1000 + i;
        in.in.ID[i] = 10 + i;
        in.IgG[i] = i / 100.0;
    }
    // This array has eight elements, one for a spot and none for the references, so spot n is
    // element n - 1.
    for (int i = 0; i < 8; i++)
        in.IrzR[i] = 1 + i / 10.0;
    NET_ORBA3W_Avg avg = {};
    std::vector<std::string> i10 = ORBA3W_rows(ORBA3W_DM_I, in, avg);
    // Ten channels plus the two rows above them make 12. The Irz view further down has eight spots
    // and so 10 rows.
    ASSERT_EQ(i10.size(), 12u);
    EXPECT_EQ(i10[1].substr(0, 23), std::string(13, ' ') + "      Blue");
    // Channel 9 is the odd spots' reference, channel 0 the even ones'.
    EXPECT_EQ(i10[2].substr(0, 23), " I odd ref:        1009");
    // The middle column was left at the zero that missing_instant gives the arrays, so it prints
    // as a real 0 and not as missing.
    EXPECT_EQ(i10[2].substr(25, 12), "         0  ");
    EXPECT_EQ(i10[2].substr(49), "        19");
    EXPECT_EQ(i10[3].substr(0, 23), " I even ref:       1000");
    // After the two references the channels run from 1 to 8, so spot 8 is element 8 and stands in
    // the last row, at index 11.
    EXPECT_EQ(i10[11].substr(0, 23), " I spot 8:         1008");
    std::vector<std::string> ig = ORBA3W_rows(ORBA3W_DM_Ig, in, avg);
    EXPECT_EQ(ig[4].substr(1, 10), "Ig spot 1:");
    // Row 4 is the first spot after both references, so it shows IgG[1] = 1 / 100 with seven
    // decimals.
    EXPECT_EQ(ig[4].substr(25, 12), " 0.0100000  ");
    std::vector<std::string> irz = ORBA3W_rows(ORBA3W_DM_Irz, in, avg);
    ASSERT_EQ(irz.size(), 10u);
    EXPECT_EQ(irz[1], std::string(15, ' ') + " Blue        " + " Green       " + " Red");
    EXPECT_EQ(irz[2].substr(0, 15), " Irz spot 1:   ");
    // Spot 8 reads element 7 here, 1 + 7 / 10 = 1.7. The index is one less than in the ten-element
    // arrays.
    EXPECT_EQ(irz[9].substr(41), " 1.7000000");
    // The raw intensity view has 60 columns, so its rows may be 59 long.
    for (const std::string &r : i10)
        EXPECT_LE(r.size(), 59u) << r;
}

// The cases fix the order of the decisions. Lost contact wins over the state. State 0 ignores the
// 0x0100 flag, and so does state 2, which keeps its own text. In state 9 and in the unknown state
// 12 the flag replaces what would be drawn otherwise.
TEST(ConsoleOrba3w, StateLine)
{
    struct Case {
        BOOL comms;
        int state;
        unsigned flags;
        ORBA3W_state_kind kind;
        const char *text;
    } cases[] = {
        {FALSE, 8, 0, ORBA3W_SL_BLINK_CENTRE, "NO COMMS"}, // whatever the state
        {TRUE, 0, 0, ORBA3W_SL_NONE_SPOT, ""},
        {TRUE, 0, 0x0100, ORBA3W_SL_NONE_SPOT, ""}, // no error shown while running
        {TRUE, 1, 0, ORBA3W_SL_TEXT, "Waiting for spot stability..."},
        {TRUE, 2, 0x0100, ORBA3W_SL_TEXT, "Changing filter..."},
        {TRUE, 3, 0, ORBA3W_SL_TEXT, "White filter check..."},
        {TRUE, 4, 0, ORBA3W_SL_TEXT, "Waiting for filter stability..."},
        {TRUE, 5, 0, ORBA3W_SL_TEXT, "Waiting for white filter stability..."},
        {TRUE, 6, 0, ORBA3W_SL_TEXT, "FLOW DISABLED ON SPOT 4"},
        {TRUE, 7, 0, ORBA3W_SL_TEXT, "FLOW DISABLED WITH PENDING SPOT 4"},
        {TRUE, 8, 0, ORBA3W_SL_BLINK, "FILTER CHANGE REQUIRED"},
        {TRUE, 9, 0, ORBA3W_SL_BLINK, "WHITE FILTER CHECK REQUIRED"},
        {TRUE, 9, 0x0100, ORBA3W_SL_WARN_CENTRE, "FILTER OR LED ERROR"},
        {TRUE, 12, 0x0100, ORBA3W_SL_WARN_CENTRE, "FILTER OR LED ERROR"},
        {TRUE, 12, 0, ORBA3W_SL_NONE, ""}, // a state above 9 draws nothing
        {TRUE, -1, 0, ORBA3W_SL_NONE, ""},
    };
    for (const Case &c : cases) {
        // The 4 is the spot number that the texts of states 6 and 7 carry at their end.
        ORBA3W_state_line sl = ORBA3W_state(c.comms, c.state, c.flags, 4);
        EXPECT_EQ(sl.kind, c.kind) << c.state;
        EXPECT_EQ(sl.text, c.text) << c.state;
    }
}

} // namespace
