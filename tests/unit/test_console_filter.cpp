// The filter sampler display's pure parts: the channel names from the source's station digit
// and the console's overrides, and the window's rows through the sampler's states.
#include "test_console_globals.h"

#include "filter_logic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace console;

const double M = MISSING_VALUE;
// 2026-03-02 10:40:00 UTC.
const double T1040 = 1772409600 + 10 * 3600 + 40 * 60;

TEST(ConsoleFilter, StationDigitOfTheSourceName)
{
    // The part after the last semicolon decides, so A;B;F12 gives 1 and F31;FILTER gives 2 despite
    // its first part. The digit is the character after the F; where there is none, as in FILTER, F
    // or an empty name, the result is 2.
    const struct {
        const char *source;
        int digit;
    } cases[] = {
        {"F31", 3}, {"STATION;F31", 3}, {"A;B;F12", 1}, {"F1", 1},
        {"FILTER", 2}, {"F", 2}, {"", 2}, {"X;", 2}, {"F31;FILTER", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FILTER_station_digit(c.source), c.digit) << c.source;
}

TEST(ConsoleFilter, DefaultChannelsAndOneOverride)
{
    FILTER_channels c;
    FILTER_make_channels(&c, "F31", nullptr);
    // The station digit comes first and the position, counted from 1, second: for F31 index 0 is
    // Pd_P31 and index 7 is Pd_P38.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(std::string(c.dp_channels[i]), "Pd_P3" + std::to_string(i + 1));
    EXPECT_STREQ(c.Q_sample_chan, "Q_Q31");
    EXPECT_STREQ(c.T_sample_chan, "T_V31");
    EXPECT_STREQ(c.T_rack_chan, "T_V32");
    EXPECT_STREQ(c.RH_sample_chan, "U_V31");

    CONF_node *conf = CONF_alloc();
    // The dP keys count from 1, so key 3 replaces index 2 and its neighbour at index 1 keeps the
    // default.
    ASSERT_TRUE(CONF_set(conf, "DisplayVariables;F31;dP;3", "Pd_Rack3"));
    ASSERT_TRUE(CONF_set(conf, "DisplayVariables;OTHER;T_rack", "T_elsewhere"));
    FILTER_make_channels(&c, "F31", conf);
    EXPECT_STREQ(c.dp_channels[2], "Pd_Rack3");
    EXPECT_STREQ(c.dp_channels[1], "Pd_P32");
    EXPECT_STREQ(c.T_rack_chan, "T_V32") << "another source's keys do not apply";

    // These keys join the ones set above in the same tree, and the names are then made again from
    // all of them.
    ASSERT_TRUE(CONF_set(conf, "DisplayVariables;F31;Q_sample", "Q_a"));
    ASSERT_TRUE(CONF_set(conf, "DisplayVariables;F31;T_sample", "T_a"));
    ASSERT_TRUE(CONF_set(conf, "DisplayVariables;F31;T_rack", "T_b"));
    ASSERT_TRUE(CONF_set(conf, "DisplayVariables;F31;U_sample",
                         "U_a_name_far_longer_than_the_thirty_one_characters"));
    FILTER_make_channels(&c, "F31", conf);
    EXPECT_STREQ(c.Q_sample_chan, "Q_a");
    EXPECT_STREQ(c.T_sample_chan, "T_a");
    EXPECT_STREQ(c.T_rack_chan, "T_b");
    // The name is cut to 31 characters, here U_a_name_far_longer_than_the_th, which leaves room
    // for the terminator in a field of 32.
    EXPECT_EQ(std::string(c.RH_sample_chan), std::string("U_a_name_far_longer_than_the_thirty_one").substr(0, 31));
    CONF_free(conf);
}

// Builds a status in which the volumes and the start time are unset, so a test states only what
// its rows depend on.
NET_FILTER_Status status(bool bypassed, bool done, bool changing, int current, double next)
{
    NET_FILTER_Status s = {};
    s.bypassed = bypassed;
    s.done = done;
    s.changing = changing;
    s.current_filter = current;
    s.time_started = -1;
    s.time_next = next;
    // The volumes must be set to missing one by one, because the braces above made them zero,
    // which would count as a measured volume.
    for (double &v : s.volumes)
        v = M;
    s.V_bypass = M;
    return s;
}

TEST(ConsoleFilter, FilterRowsThroughTheStates)
{
    // The filter index counts from 0 and the rows from 1, so index 0 reads as filter 1 with filter
    // 2 next. CHANGING replaces the number in both rows. A next time of -1, 0 or missing gives
    // DONE, and a fraction of a second is dropped: 10:40:00.9 reads 10:40:00.
    const struct {
        NET_FILTER_Status s;
        const char *active;
        const char *next;
    } cases[] = {
        // Before the first status: bypassed and done, no time.
        {status(true, true, false, 0, -1), "Active Filter:       DONE", "Next Filter:         DONE"},
        {status(false, false, false, 0, T1040 + 0.9), "Active Filter:          1",
         "Next Filter:            2 at 2026-03-02 10:40:00"},
        {status(false, false, true, 3, M), "Active Filter:   CHANGING", "Next Filter:     CHANGING"},
        // No time to come shows DONE even while the sequence runs.
        {status(false, false, false, 2, 0), "Active Filter:          3", "Next Filter:         DONE"},
        {status(false, false, false, 2, M), "Active Filter:          3", "Next Filter:         DONE"},
        // The last filter of the rack has no successor.
        {status(false, false, false, 7, T1040), "Active Filter:          8",
         "Next Filter:         DONE at 2026-03-02 10:40:00"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FILTER_active_row(c.s), c.active);
        EXPECT_EQ(FILTER_next_row(c.s), c.next);
    }
}

TEST(ConsoleFilter, WindowRowsAndColumns)
{
    NET_FILTER_Status s = status(true, false, true, 0, M);
    s.volumes[0] = 1.25;
    s.V_bypass = 0.5;
    // Eight pressure differences come first. Of the four values after them, the first is checked
    // below as the filter flow, the second as the sample temperature and the last as the sample
    // humidity.
    FILTER_values v = {{2.5, M, M, M, M, M, M, M}, 16.7, 21.05, M, 40};
    // The pieces are painted into these strings as a window would show them, so the checks below
    // see columns and gaps and do not depend on the order of the pieces.
    std::string screen[17];
    for (const FILTER_piece &p : FILTER_rows(s, 150, v)) {
        // This has to stop the test before the row is used as an index into the 17 strings.
        ASSERT_LT(p.row, 16);
        ASSERT_LE(p.col + p.text.size(), 54u) << p.text;
        std::string &r = screen[p.row];
        // The row is padded with blanks up to the end of the piece first, since replace throws
        // when its start lies beyond the string.
        if (r.size() < p.col + p.text.size())
            r.resize(p.col + p.text.size(), ' ');
        r.replace(p.col, p.text.size(), p.text);
    }
    // The left column starts at 1 and the right one at 27, so the 26 characters checked here
    // include the blanks between them.
    EXPECT_EQ(screen[1].substr(1, 26), "dP_1 (hPa):         2.5   ");
    EXPECT_EQ(screen[1].substr(27), "Volume 1 (m3):      1.250");
    EXPECT_EQ(screen[10], " Bypassed:            TRUE Bypass volume (m3):   0.500");
    EXPECT_EQ(screen[11], " Manual ball valve: CLOSED Sample T (c):        21.1");
    EXPECT_EQ(screen[12].substr(0, 27), " Rack Heater (watts):  150 ");
    EXPECT_EQ(screen[13], " Sample RH (%):       40.0");
    EXPECT_EQ(screen[14].substr(27), "Q Filter (slpm):     16.7");
    // No piece lands on row 9, so its string was never padded; even a piece of blanks would fail
    // here.
    EXPECT_EQ(screen[9], "");
}

} // namespace
