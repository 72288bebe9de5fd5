// The rows of the outside instruments' displays: present-weather code texts, the weather
// station's column order and flags, the controller's state line, the mass-flow meter's kept
// channels, and the liquid sampler's rows and mode line.
#include "test_console_globals.h"

#include "outside_logic.h"
#include "util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Two forms of invalid code exist. A gap inside the range, such as 1, 26 or 69, reads plain
// INVALID. A code below 0 or above 87 reads INVALID PWC with its number, so a table lookup needs
// its bounds check first; -32768 would otherwise index far before the table.
TEST(OutsidePwd22, CodesReadTheirTextOrTheInvalidForms)
{
    struct Case {
        int code;
        const char *text;
    } cases[] = {
        {0, "Clear"},           {1, "INVALID"},           {4, "Haze/Smoke vis>1km"},
        {10, "Mist"},           {25, "Old Fog/Freezing rain"}, {26, "INVALID"},
        {30, "Fog"},            {42, "Heavy percipitation"},   {56, "Heavy freezing drizzle"},
        {61, "Light rain"},     {69, "INVALID"},          {76, "Heavy ice pellets"},
        {87, "Heavy snow showers"}, {88, "INVALID PWC: 88"}, {99, "INVALID PWC: 99"},
        {-1, "INVALID PWC: -1"}, {-32768, "INVALID PWC: -32768"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PWD22_pwc_text(c.code), c.text) << c.code;
}

TEST(OutsidePwd22, RowsAndAlarmLine)
{
    NET_PWD22_Report r = {};
    r.pwc_instant = 61;
    // 88 is the first code past the last valid one, so this row shows that the number survives
    // into the report's own line.
    r.pwc_15min = 88;
    r.pwc_1hour = 0;
    r.vis_1min = 12345;
    // A missing visibility is drawn as dashes ending in the same column as the number above it.
    r.vis_10min = MISSING_VALUE;
    UTIL_strncpynt(r.nws_code, "R-", sizeof r.nws_code);
    r.cum_snow = 3;
    auto rows = PWD22_rows(r);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], "PWC Instant:      Light rain");
    EXPECT_EQ(rows[1], "PWC Last 15 mins: INVALID PWC: 88");
    EXPECT_EQ(rows[2], "PWC Last 1 hour:  Clear");
    EXPECT_EQ(rows[3], "NWS Code:                  R-");
    EXPECT_EQ(rows[4], "Visibility 1 min (m):   12345");
    EXPECT_EQ(rows[5], "Visibility 10 min (m):  -----");
    EXPECT_EQ(rows[8], "Cum snow (mm):              3");
    EXPECT_EQ(PWD22_alarm_line(r), "");
    // One raised alarm is enough to show the line, and the line then gives both values, the zero
    // one included.
    r.hw_alarm = 1;
    EXPECT_EQ(PWD22_alarm_line(r), "Alarms: vis: 0 hw: 1");
}

TEST(OutsideZeno, HeightsInOrderAndTheFlagWord)
{
    NET_ZENO_Report r = {};
    // The three heights get different values so that a swapped column shows: the row must read 1,
    // 2, 3 for 2, 10 and 20 m.
    r.stddir2m = 1;
    r.stddir10m = 2;
    r.stddir20m = 3;
    r.va_rh = 50;
    auto rows = ZENO_rows(r);
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[4], "Std. Wind Dir:              1    2    3");
    EXPECT_EQ(rows[8], "Vaisala RH (%):            50");
    EXPECT_EQ(ZENO_flags_line(r), "");
    // The flag word is printed as four hexadecimal digits, so 0x41 reads 0041 and not the decimal
    // 65.
    r.flags = 0x41;
    EXPECT_EQ(ZENO_flags_line(r), "Flags: 0041");
}

// Contact and error are independent: both can show in one line, as NO COMMS: ERROR 3, and an error
// alone is shown without the contact text.
TEST(OutsideWatlow, StateLineByContactAndError)
{
    struct Case {
        int err;
        BOOL comms;
        const char *line;
    } cases[] = {{0, FALSE, "NO COMMS"}, {3, FALSE, "NO COMMS: ERROR 3"}, {0, TRUE, ""},
                 {3, TRUE, "ERROR 3"}};
    for (const Case &c : cases)
        EXPECT_EQ(WATLOW_state_line({c.err, c.comms}), c.line) << c.err << c.comms;
    // The set point is shown although both measured values are missing, and the dashes keep the
    // columns in place.
    NET_WATLOW_Channels sps = {35, 40}, in = {MISSING_VALUE, MISSING_VALUE};
    NET_WATLOW_Avg avg = {-1, MISSING_VALUE, MISSING_VALUE};
    EXPECT_EQ(WATLOW_rows(sps, in, avg)[1], "A:   35.0      ----     ----");
}

// Builds a channel message in which the given names all carry the same value. The list must not be
// longer than the chans array.
NET_IO_MultiReal channels(std::initializer_list<const char *> names, double val)
{
    NET_IO_MultiReal m = {};
    for (const char *n : names) {
        UTIL_strncpynt(m.chans[m.n].name, n, sizeof m.chans[m.n].name);
        // m.n is both the next free index and the final count, so it is raised only after the name
        // and the value are in place.
        m.chans[m.n++].val = val;
    }
    return m;
}

TEST(OutsideTsitmf, KeepsTheFirstThreeNamesCaseIgnored)
{
    TSITMF_IO_var vars[TSITMF_MAX_IO_VARS] = {};
    size_t n = 0;
    TSITMF_take_channels(vars, &n, channels({"Q", "", "T"}, 1.0), TSITMF_IO_RA);
    ASSERT_EQ(n, 2u);
    // The array started as zeros, so MISSING_VALUE here was written when the slot was taken. A
    // kind of value that has not arrived yet must not read as 0.
    EXPECT_EQ(vars[0].instant, MISSING_VALUE);
    EXPECT_EQ(vars[0].ra, 1.0);
    // The t finds the slot of T and fills its instant value without changing the name. P takes the
    // third slot, and X finds no place left.
    TSITMF_take_channels(vars, &n, channels({"t", "P", "X"}, 2.0), TSITMF_IO_INSTANT);
    ASSERT_EQ(n, 3u);
    EXPECT_STREQ(vars[1].name, "T");
    EXPECT_EQ(vars[1].instant, 2.0);
    EXPECT_STREQ(vars[2].name, "P");
    // More channels than the structure holds: only its 64 are read.
    NET_IO_MultiReal big = channels({"Q"}, 5.0);
    big.n = 100000;
    TSITMF_take_channels(vars, &n, big, TSITMF_IO_AVG);
    EXPECT_EQ(vars[0].avg, 5.0);
    EXPECT_EQ(n, 3u);
    // Q holds an ra of 1.0 and an avg of 5.0 by now, so the 1.000 under Average shows that the
    // last argument selects the ra values. Its instant value did not come, hence the dashes. The
    // header and three channels make four rows.
    auto rows = TSITMF_rows(NET_TSITMF_Instant{}, vars, n, true);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "          Instant   Average");
    EXPECT_EQ(rows[1], "      Q: --------     1.000");
}

TEST(OutsidePils, RowsAndModeLine)
{
    NET_PILS_Instant in = {};
    // The missing values print as dashes of different lengths, because the tip and flow rows use
    // number formats of their own.
    in.T_tip = in.T_heater = in.Q = MISSING_VALUE;
    in.tip_pos = 7;
    in.vials_left = 42;
    in.sample = TRUE;
    in.sec_rem = 120;
    UTIL_strncpynt(in.mode, "Sampling", sizeof in.mode);
    UTIL_strncpynt(in.submode, "Vial 3", sizeof in.submode);
    auto rows = PILS_rows(in);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], "Tip (C):           ---");
    EXPECT_EQ(rows[2], "Flow (lpm):         ----");
    EXPECT_EQ(rows[3], "Carousel position:   7");
    EXPECT_EQ(rows[5], "Valve position:     SAMPLE");
    EXPECT_EQ(rows[6], "Seconds remaining: 120");
    EXPECT_EQ(PILS_mode_line(in), "Sampling: Vial 3");
    UTIL_strncpynt(in.error, "jam", sizeof in.error);
    EXPECT_EQ(PILS_mode_line(in), "Sampling: Vial 3 - Error: jam");
    // A text that fills its field without its terminator stops at the field.
    memset(in.submode, 'S', sizeof in.submode);
    // "Sampling: " is 10 characters long, so finding the run at 10 means that exactly 64 S's stand
    // between it and the error. Reading past the field would make the run longer or put other
    // bytes after it.
    EXPECT_EQ(PILS_mode_line(in).find(std::string(64, 'S') + " - Error: jam"), 10u);
}

} // namespace
