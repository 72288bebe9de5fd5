// The nephelometer displays' pure parts: the span-check end times, the check of durations
// from the bus, the short phase names and the span-check window's rows.
#include "test_console_globals.h"

#include "nephview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double T = 1772445600; // 2026-03-02 10:00:00 UTC

// The fields do not follow the phase order, so the sums need care. With {180, 600, 600, 300} the
// ends come at +180, then +600 = 780, then +300 = 1080, then +180 = 1260, then +600 = 1860. The
// first duration serves both air flushes, and the fourth one times the CO2 sample.
TEST(ConsoleNephview, EndTimesFollowThePhaseOrder)
{
    NET_COMMON_Neph_SpancheckIssue i = NEPHVIEW_issue(T, {180, 600, 600, 300});
    EXPECT_EQ(double(i.end_init_air_flush), T + 180);
    EXPECT_EQ(double(i.end_init_co2_flush), T + 780);
    EXPECT_EQ(double(i.end_co2_sample), T + 1080);
    EXPECT_EQ(double(i.end_sample_air_flush), T + 1260);
    EXPECT_EQ(double(i.end_air_sample), T + 1860);
}

TEST(ConsoleNephview, DurationsFromTheBus)
{
    // A NaN compares false with both bounds, so a check written as "reject if below or above"
    // would let it pass. The check has to ask whether the value lies inside the range.
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const struct Case {
        NET_COMMON_Neph_SpancheckDuration d;
        // The bounds are inclusive: 1 and 9999 pass, 0 and 10000 fail. One bad duration is enough
        // to reject the set.
        bool ok;
    } cases[] = {
        {{180, 600, 600, 300}, true},  {{1, 9999, 1, 9999}, true},
        {{0, 600, 600, 300}, false},   {{180, 10000, 600, 300}, false},
        {{180, 600, NaN, 300}, false}, {{180, 600, 600, 1e300}, false},
        {{180, 600, 600, -5}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bool(NEPHVIEW_durations_valid(c.d)), c.ok) << c.d.air_flush << " "
                                                             << c.d.co2_sample;
}

TEST(ConsoleNephview, ShortPhaseNames)
{
    EXPECT_STREQ(NEPHVIEW_short_phase(0), "NONE");
    EXPECT_STREQ(NEPHVIEW_short_phase(2), "F. CO2");
    EXPECT_STREQ(NEPHVIEW_short_phase(4), "F. AIR (SMPL)");
    EXPECT_STREQ(NEPHVIEW_short_phase(9), "S. AIR");
}

TEST(ConsoleNephview, SpancheckWindowRows)
{
    NET_COMMON_Neph_SpancheckResults r;
    memset(&r, 0, sizeof r);
    // The six errors on the PctError row come from these two arrays, three elements from each.
    for (int i = 0; i < 3; i++) {
        r.bsgCO2[i] = r.bbsgCO2[i] = MISSING_VALUE;
        r.pcterrTS[i] = r.pcterrBS[i] = -2.5;
    }
    r.avgErr = 1.25;
    // The phase ends 125.9 s after 10:00:00. The rows show 10:02:05, so the fraction is cut and
    // not rounded up to :06.
    auto rows = [&](int phase, double last) {
        NET_COMMON_Neph_SpancheckPhase ph = {phase, T + 125.9};
        return NEPHVIEW_spancheck_rows(ph, r, last);
    };
    auto none = rows(0, -1);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].second, "No spancheck done or in progress.");

    auto flush = rows(1, -1);
    ASSERT_EQ(flush.size(), 4u);
    // The first member of a pair stands two above its index here: index 3 gives 5, index 4 gives 6
    // and index 6 gives 8.
    EXPECT_EQ(flush[3].first, 5);
    EXPECT_EQ(flush[3].second, "The CO2 span check will begin at 10:02:05");
    auto sample = rows(3, -1);
    ASSERT_EQ(sample.size(), 5u);
    EXPECT_EQ(sample[4].first, 6);
    EXPECT_EQ(sample[4].second, "CO2 will be sampled until 10:02:05");
    EXPECT_TRUE(rows(6, -1).empty()) << "an unknown phase leaves the body empty";

    // The same phase 0 as above gives the results when a last check time is passed: T + 3600 reads
    // 11:00:00.
    auto done = rows(0, T + 3600);
    ASSERT_EQ(done.size(), 7u);
    EXPECT_EQ(done[0].second,
              "The air check finished at 11:00:00.  The nephelometer will return to normal");
    EXPECT_EQ(done[5].second, "PctError:-2.500e+00 -2.500e+00 -2.500e+00 -2.500e+00 "
                              "-2.500e+00 -2.500e+00");
    EXPECT_EQ(done[6].first, 8);
    EXPECT_EQ(done[6].second, "Average error:  1.25");
}

} // namespace
