// The rows of the PSAP photometer displays: columns, Mm^-1 scaling, placeholders and values
// wider than their field.
#include "test_console_globals.h"

#include "maap_logic.h"
#include "outsidedisp.h"
#include "ozonemon_logic.h"
#include "pax_logic.h"
#include "psap_logic.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>

namespace {

// Feeds hand-built readings to the row and state-line builders of several instrument windows and
// compares the exact text, so a shifted column or a changed width fails. Most tests fill a
// structure with the missing marker, set a few fields, call the builder and look at the rows. The
// PSAP and MAAP builders return rows indexed by position, while the ozone and PAX builders return
// pairs of row number and text, which the tests load into a map. State lines, mode lines and view
// cycling are checked through tables of cases.
const double M = MISSING_VALUE;
using outsidedisp::all_missing;

NET_PSAP3_Instant psap3_missing()
{
    NET_PSAP3_Instant in;
    all_missing(in);
    return in;
}

TEST(ConsolePsap, AbsorptionIsShownInPerMegametreUnlessMissing)
{
    // A coefficient per metre is multiplied by 1e6, so 1.5e-6 becomes 1.5. The marker must come
    // back unscaled, or the rows would print it as a number instead of dashes.
    EXPECT_DOUBLE_EQ(PSAP_per_Mm(1.5e-6), 1.5);
    EXPECT_EQ(PSAP_per_Mm(M), M);
    EXPECT_EQ(PSAP_per_Mm(0), 0);
}

TEST(ConsolePsap, ThreeWavelengthRowsPutEachColourInItsColumn)
{
    NET_PSAP3_Instant in = psap3_missing();
    // The three colours get different values so that a swap shows. Further down, one colour each
    // of tr, I_sample and dI is set, which puts a number beside placeholders in each of the three
    // columns.
    in.bap[0] = 1.5e-6;
    in.bap[1] = 2.5e-6;
    in.bap[2] = 3.5e-6;
    in.tr[0] = 0.8;
    in.I_sample[1] = 123456;
    in.Q = 1.25;
    in.dI[2] = -0.5;
    auto rows = PSAP3_rows(in);
    // Stops the test on a wrong count, because the cases index up to rows[10].
    ASSERT_EQ(rows.size(), 11u);
    struct Case {
        size_t row;
        const char *text;
    } cases[] = {
        {0, "                  Blue        Green            Red"},
        // "*~4.2f" is 7 wide; the blue value starts at column 18 (offset 17 from column 1).
        {1, "Bap (1/Mm):         1.50         2.50           3.50"},
        {2, "Bap(I) (1/Mm):   -------      -------        -------"},
        {3, "Transmittance:      0.800        -----          -----"},
        {4, "I_sample:         ----------       123456     ----------"},
        {9, "dI:                ---------    ---------      -0.500000"},
        {10, "Flow (slpm):        1.25"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rows[c.row], c.text) << "row " << c.row + 1;
}

TEST(ConsolePsap, OneWavelengthRowsShowIntensitiesAsIntegers)
{
    NET_PSAP_Instant in;
    // The structure has no initial value, so its doubles are set through this list and its two
    // integers by hand below. A displayed field left out of both would print an indeterminate
    // value.
    double *d[] = {&in.start_time, &in.bap, &in.bap_I, &in.tr, &in.trc, &in.Q_slpm, &in.I,
                   &in.dI, &in.bapG_avg_avg, &in.bapG_avg_stddev, &in.smoothed_tr,
                   &in.smoothed_Q_slpm, &in.smoothed_I_sam, &in.smoothed_I_sam_rsd,
                   &in.smoothed_I_ref, &in.smoothed_I_ref_rsd};
    for (double *v : d)
        *v = M;
    in.I_sample = 1234567;
    // A negative integer is printed as a number and not taken as missing: -1 is right-aligned to
    // end in the same column as 1234567.
    in.I_reference = -1;
    in.bap = 12.34e-6;
    in.bap_I = 1e-3; // 1000 Mm^-1 is wider than "*~3.2f"
    auto rows = PSAP_rows(in);
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0], "Bap (1/Mm):     12.3");
    EXPECT_EQ(rows[1], "Flow (slpm):    -----");
    EXPECT_EQ(rows[4], "I Sample:       1234567");
    EXPECT_EQ(rows[5], "I Reference:         -1");
    EXPECT_EQ(rows[10], "Bap(I) (1/Mm): ******");
}

TEST(ConsoleMaap, StateLineShowsErrorsBeforeStatusBits)
{
    // The line is an error when either detailed word is non-zero or the global word reaches 0x100,
    // so 0x40 alone is a status but becomes an error beside 0x12. With all three words zero the
    // text is empty.
    struct Case {
        NET_MAAP_Status s;
        const char *text;
        bool error;
    } cases[] = {
        {{TRUE, 0, 0, 0}, "", false},
        {{TRUE, 0, 0, 0x40}, "Status: 000040", false},
        {{TRUE, 0, 0, 0xFF}, "Status: 0000FF", false},
        {{TRUE, 0, 0, 0x100}, "Error: 000100 0000000000000000", true},
        // the global word first, then the second detailed word, then the first
        {{TRUE, 0x12, 0, 0x40}, "Error: 000040 0000000000000012", true},
        {{TRUE, 0, 0xABCDEF01, 0}, "Error: 000000 ABCDEF0100000000", true},
        // all-ones words are printed whole, never cut
        {{TRUE, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
         "Error: FFFFFFFF FFFFFFFFFFFFFFFF", true},
    };
    for (const Case &c : cases) {
        MAAP_state st = MAAP_state_line(c.s);
        EXPECT_EQ(st.text, c.text);
        EXPECT_EQ(st.error, c.error) << c.text;
    }
}

TEST(ConsoleMaap, RowsPrintEveryValueInItsField)
{
    NET_MAAP_Report r;
    all_missing(r);
    // Unlike the PSAP values this one is not scaled: 1.5 goes in and 1.50 comes out.
    r.abs = 1.5;
    r.tr = 0.9;
    // One row holds two values, and each half has its own placeholder, so the missing one does not
    // blank the other.
    r.Sref = 1234.5;
    r.T_amb = 123456; // too wide for "*~3.2f"
    auto rows = MAAP_rows(r);
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0], "Bap (1/Mm):         1.50");
    EXPECT_EQ(rows[1], "Tr:                0.9000000");
    EXPECT_EQ(rows[2], "BC conc (ug/m3): --------");
    EXPECT_EQ(rows[8], "T Ambient (C):    ******");
    EXPECT_EQ(rows[11], "SRef/SZRef:      1234.50/-------");
}

NET_OZONEMON_Reading ozone_missing()
{
    // The initializer goes by position, so a field inserted into the structure would shift the
    // values after it.
    NET_OZONEMON_Reading r = {-1, M, M, M, M, M, M, M, M, M, 0};
    return r;
}

TEST(ConsoleOzone, StateLineShowsShownFlagsBeforeThePhase)
{
    // The phase appears only for states 1 to 5 and only when no shown flag is set. Bits 20 and 21
    // alone do not bring up the flags line, yet the word is printed unmasked, as FFFFFFFF shows.
    // The warning is separate: bit 0 raises it, bits 19 and 22 do not.
    struct Case {
        unsigned flags;
        int state;
        const char *text;
        bool warn;
    } cases[] = {
        {0, 0, "", false},
        {0, 1, "Zero", false},
        {0, 5, "Calibrate end zero", false},
        {0, 6, "", false},  // out of range
        {0, -1, "", false}, // out of range
        {1u << 20, 3, "Calibrate level 1", false}, // bits 20 and 21 are not shown
        {1u << 21, 0, "", false},
        {1u << 19, 0, "Flags:        00080000", false},
        {1, 0, "Flags:        00000001", true},
        {0x00400000, 1, "Flags:        00400000", false}, // the flags hide "Zero"
        {0xFFFFFFFF, 0x7FFFFFFF, "Flags:        FFFFFFFF", true},
    };
    for (const Case &c : cases) {
        NET_OZONEMON_Instant in;
        in.start_time = -1;
        in.in = in.ra = ozone_missing();
        // Only the instantaneous reading gets the flags; the running average keeps 0, so the line
        // must come from the former.
        in.in.flags = c.flags;
        in.state = c.state;
        OZONEMON_state st = OZONEMON_state_line(in);
        EXPECT_EQ(st.text, c.text) << std::hex << c.flags << " state " << c.state;
        EXPECT_EQ(st.warn, c.warn) << std::hex << c.flags;
    }
}

TEST(ConsoleOzone, RowsShowInstantRunningAndAverageSideBySide)
{
    NET_OZONEMON_Instant in;
    in.start_time = -1;
    in.in = in.ra = ozone_missing();
    in.state = 0;
    NET_OZONEMON_Reading avg = ozone_missing();
    in.in.ozone = 41.25;
    in.ra.ozone = 40.5;
    avg.ozone = 39;
    in.in.cell_a_int = 98765;
    NET_OZONEMON_Zero zero = {-1, 0.5, M, 0};
    auto rows = OZONEMON_rows(in, avg, zero);
    std::map<int, std::string> by_row(rows.begin(), rows.end());
    // Uses count() because operator[] would insert an empty row for a missing key.
    EXPECT_EQ(by_row.count(7) + by_row.count(10) + by_row.count(13), 0u) << "the rules";
    EXPECT_EQ(by_row[1], "                  Instant    Running    Average");
    EXPECT_EQ(by_row[2], "Ozone (ppbv):       41.25      40.50      39.00");
    EXPECT_EQ(by_row[9], "Intensity (Hz):  98765    -------    -------");
    EXPECT_EQ(by_row[14], "Ozone (ppbv):        0.50       Shift:---------");
}

TEST(ConsolePax, ViewsCycleAndTheMenuNamesTheViewShown)
{
    // An out-of-range mode is labelled as the first view but is followed by 0, not 1, so the first
    // step from it keeps the same label.
    struct Case {
        int mode, next;
        const char *label;
    } cases[] = {
        {0, 1, "D Displaying instantanous data"},
        {1, 2, "D Displaying running average"},
        {2, 0, "D Displaying last average"},
        {3, 0, "D Displaying instantanous data"}, // out of range
        {-1, 0, "D Displaying instantanous data"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PAX_next_view(c.mode), c.next) << c.mode;
        EXPECT_STREQ(PAX_view_label(c.mode), c.label) << c.mode;
    }
}

TEST(ConsolePax, ModeLineRoundsTheNextChangeToTheNearestSecond)
{
    const double day = 1772409600; // 2026-03-02 00:00:00 UTC
    const double t010101 = day + 3600 + 60 + 1;
    // Names are right-aligned in 12 columns, which "Acoustic Cal" fills. A next time of -1 counts
    // as no time, just like the marker, and a mode outside 0 to 3 gives an empty line even with a
    // valid time.
    struct Case {
        int mode;
        double next;
        const char *line;
    } cases[] = {
        {2, t010101 + 0.4, "Mode:          " "       Flush" "    NEXT AT 01:01:01"},
        {2, t010101 + 0.5, "Mode:          " "       Flush" "    NEXT AT 01:01:02"},
        {0, -1, "Mode:               Measure"},
        {3, -1, "Mode:          Acoustic Cal"},
        {1, M, "Mode:                  Zero"}, // no valid time: nothing at column 32
        {-1, t010101, ""},
        {4, t010101, ""},
    };
    for (const Case &c : cases) {
        NET_PAX_Instant in;
        memset(&in, 0, sizeof in);
        in.mode = c.mode;
        in.next_mode = c.next;
        EXPECT_EQ(PAX_mode_line(in), c.line) << c.mode << " " << c.next;
    }
}

TEST(ConsolePax, RowsPutLabelsAndValuesInTheirColumns)
{
    NET_PAX_Reading r;
    memset(&r, 0, sizeof r);
    // Writes the marker only up to the offset of flags, so flags and what follows keep the zeros
    // from memset.
    outsidedisp::doubles_missing(&r, 0, offsetof(NET_PAX_Reading, flags));
    r.bs = 12.5;
    r.iScat = 1500;
    r.frequency = 1234567; // wider than "*~6.0f" allows
    NET_PAX_Zero z;
    all_missing(z);
    z.bs = 0.25;
    auto rows = PAX_rows(r, z);
    std::map<int, std::string> by_row(rows.begin(), rows.end());
    EXPECT_EQ(by_row.count(6), 0u) << "the rule";
    EXPECT_EQ(by_row[1], "Scattering (Mm-1):    12.50    Scat Zero (Mm-1):      0.25");
    EXPECT_EQ(by_row[2], "   Raw Signal:         1.50E+3    Shift (Mm-1):    -------");
    EXPECT_EQ(by_row[12], "Frequency (Hz):   ******       Q Factor:           -------");
}

} // namespace
