// Averagers: period and running statistics with missing values, retention limits, fixed
// windows and the running interval counter.
#include "avg.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// The tests drive three kinds of statistics through their C interface. The shifting averager keeps
// period figures over the samples since the last clear and running figures over the retained
// newest ones; the fixed one averages a window of places, in which a missing reading also takes a
// place; the interval counter counts recent reports and tells when a window has passed. Small
// owners pair init with delete for the two averagers, while the counter tests call delete
// themselves. Standard deviations divide by n, not n - 1.
const double NaN = std::nan("");

// Owns one averager for a test's scope, so it is also released when a fatal assertion leaves the
// test early.
struct Shift {
    AVG_shifting a;
    Shift() { AVG_shift_init(&a); }
    ~Shift() { AVG_shift_delete(&a); }
};

// The constructor uses EXPECT_TRUE because GoogleTest's fatal assertions return from the function,
// which a constructor does not allow.
struct Fixed {
    AVG_fixed f;
    explicit Fixed(size_t n) { EXPECT_TRUE(AVG_fixed_init(&f, n)); }
    ~Fixed() { AVG_fixed_delete(&f); }
};

} // namespace

TEST(AvgShift, EmptyGivesTheMissingValue)
{
    Shift s;
    EXPECT_EQ(AVG_shift_avg(&s.a), MISSING_VALUE);
    EXPECT_EQ(AVG_shift_stddev(&s.a), MISSING_VALUE);
    EXPECT_EQ(AVG_shift_running_avg(&s.a), MISSING_VALUE);
    EXPECT_EQ(AVG_shift_running_stddev(&s.a), MISSING_VALUE);
    // Missing, NaN and infinite samples are all ignored, so the averager still counts as empty.
    AVG_shift_add(&s.a, MISSING_VALUE);
    AVG_shift_add(&s.a, NaN);
    AVG_shift_add(&s.a, INFINITY);
    EXPECT_EQ(AVG_shift_avg(&s.a), MISSING_VALUE);
    // A zero-filled averager that never went through AVG_shift_init also reads as empty.
    AVG_shifting zeroed{};
    EXPECT_EQ(AVG_shift_avg(&zeroed), MISSING_VALUE);
}

TEST(AvgShift, SkipsMissingValuesAndClears)
{
    Shift s;
    for (double v : {2.0, MISSING_VALUE, 4.0, NaN, 6.0, 8.0})
        AVG_shift_add(&s.a, v);
    EXPECT_DOUBLE_EQ(AVG_shift_avg(&s.a), 5.0);
    // The samples 2, 4, 6, 8 have mean 5 and squared deviations 9 + 1 + 1 + 9 = 20; divided by 4
    // that is 5.
    EXPECT_DOUBLE_EQ(AVG_shift_stddev(&s.a), std::sqrt(5.0));
    EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&s.a), 5.0);
    EXPECT_DOUBLE_EQ(AVG_shift_running_stddev(&s.a), std::sqrt(5.0));
    AVG_shift_clear(&s.a);
    EXPECT_EQ(AVG_shift_avg(&s.a), MISSING_VALUE);
    EXPECT_EQ(AVG_shift_stddev(&s.a), MISSING_VALUE);
    AVG_shift_add(&s.a, 7.0);
    EXPECT_DOUBLE_EQ(AVG_shift_avg(&s.a), 7.0);
    EXPECT_DOUBLE_EQ(AVG_shift_stddev(&s.a), 0.0);
    EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&s.a), 7.0);
}

// A monitor record at an average boundary is taken after the clear: until its first new
// sample the averager's running values are those of the period that just ended, with and
// without a retention limit; a period without samples passes on the ones it showed.
TEST(AvgShift, AClearedAveragerShowsTheEndedPeriodsRunningValuesUntilItsNextSample)
{
    for (size_t retain : {size_t(0), size_t(2), size_t(AVG_SHIFT_RETAIN)}) {
        SCOPED_TRACE("retention " + std::to_string(retain));
        Shift s;
        AVG_shift_set_maxium_samples(&s.a, retain);
        for (double v : {2.0, 4.0, 6.0})
            AVG_shift_add(&s.a, v);
        // A limit of 2 retains 4 and 6: mean 5, deviation 1. Otherwise 2, 4 and 6 all count: mean
        // 4, variance (4 + 0 + 4) / 3.
        double mean = retain == 2 ? 5.0 : 4.0, dev = retain == 2 ? 1.0 : std::sqrt(8.0 / 3.0);
        AVG_shift_clear(&s.a);
        EXPECT_EQ(AVG_shift_avg(&s.a), MISSING_VALUE);
        EXPECT_EQ(AVG_shift_stddev(&s.a), MISSING_VALUE);
        EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&s.a), mean);
        EXPECT_DOUBLE_EQ(AVG_shift_running_stddev(&s.a), dev);
        AVG_shift_add(&s.a, MISSING_VALUE); // no sample: the ended period still stands
        EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&s.a), mean);

        // The first new sample replaces the ended period's values instead of joining them; with a
        // limit of 2, mixing in the old 6 would give 8.
        AVG_shift_add(&s.a, 10.0);
        EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&s.a), 10.0);
        EXPECT_DOUBLE_EQ(AVG_shift_running_stddev(&s.a), 0.0);

        AVG_shift_clear(&s.a);
        EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&s.a), 10.0);
        AVG_shift_clear(&s.a); // an empty period ended
        EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&s.a), 10.0);
        EXPECT_DOUBLE_EQ(AVG_shift_running_stddev(&s.a), 0.0);
        AVG_shift_add(&s.a, 12.0);
        EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&s.a), 12.0);
    }
    AVG_shifting zeroed{};
    AVG_shift_clear(&zeroed);
    EXPECT_EQ(AVG_shift_running_avg(&zeroed), MISSING_VALUE);
}

// Finite samples near the limits of a double give finite results, or the missing value
// where the result itself does not fit; never an infinity or NaN.
TEST(AvgShift, HugeFiniteSamplesGiveFiniteResults)
{
    // Two samples of this size already overflow a double when summed, so a plain running sum would
    // reach infinity.
    const double big = 1.7e308;
    struct Case {
        const char *what;
        std::vector<double> samples;
        double mean, stddev; // MISSING_VALUE: the result does not fit
    } cases[] = {
        {"four large, one of the other sign", {big, big, big, big, -big}, 1.02e308, 1.36e308},
        {"opposite signs", {big, -big}, 0.0, big},
        {"all the largest", {DBL_MAX, DBL_MAX, DBL_MAX}, DBL_MAX, 0.0},
        {"the smallest and the largest", {-DBL_MAX, DBL_MAX}, 0.0, DBL_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The limit affects only the running figures, so the period results are the same for all
        // three limits; the running ones are checked just for being finite.
        for (size_t retain : {size_t(0), size_t(2), size_t(AVG_SHIFT_RETAIN)}) {
            Shift s;
            AVG_shift_set_maxium_samples(&s.a, retain);
            for (double v : c.samples)
                AVG_shift_add(&s.a, v);
            EXPECT_NEAR(AVG_shift_avg(&s.a), c.mean, 1e-12 * DBL_MAX);
            EXPECT_NEAR(AVG_shift_stddev(&s.a), c.stddev, 1e-12 * DBL_MAX);
            EXPECT_TRUE(std::isfinite(AVG_shift_running_avg(&s.a)));
            EXPECT_TRUE(std::isfinite(AVG_shift_running_stddev(&s.a)));
        }
        Fixed f(c.samples.size());
        for (double v : c.samples)
            AVG_fixed_add(&f.f, v);
        EXPECT_NEAR(AVG_fixed_avg(&f.f), c.mean, 1e-12 * DBL_MAX);
        EXPECT_NEAR(AVG_fixed_stddev(&f.f), c.stddev, 1e-12 * DBL_MAX);
        EXPECT_TRUE(std::isfinite(AVG_fixed_rsd(&f.f)));
    }
    // A deviation so much larger than the mean that their ratio does not fit.
    Fixed f(3);
    // The mean is 1e-300 and the deviation about 8.2e307, so the ratio would be near 1e608.
    for (double v : {-1e308, 1e308, 3e-300})
        AVG_fixed_add(&f.f, v);
    EXPECT_EQ(AVG_fixed_rsd(&f.f), MISSING_VALUE);
}

TEST(AvgShift, LargeValuesKeepTheirSmallSpread)
{
    Shift s;
    // Squares near 1e18 are 128 apart as doubles, so subtracting the squared mean from the mean
    // square would lose a variance of 2/3.
    for (double v : {1e9, 1e9 + 1, 1e9 + 2})
        AVG_shift_add(&s.a, v);
    EXPECT_NEAR(AVG_shift_stddev(&s.a), std::sqrt(2.0 / 3.0), 1e-9);
    EXPECT_NEAR(AVG_shift_running_stddev(&s.a), std::sqrt(2.0 / 3.0), 1e-9);
}

TEST(AvgShift, RunningCoversTheRetainedSamplesThePeriodCoversAll)
{
    Shift s;
    AVG_shift_set_maxium_samples(&s.a, 3);
    for (double v : {1.0, 2.0, MISSING_VALUE, 3.0, 4.0, 5.0})
        AVG_shift_add(&s.a, v);
    // The period covers 1 to 5, with mean 3 and variance 2; the running figures cover 3, 4 and 5,
    // with mean 4 and variance 2/3.
    EXPECT_DOUBLE_EQ(AVG_shift_avg(&s.a), 3.0);
    EXPECT_DOUBLE_EQ(AVG_shift_stddev(&s.a), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&s.a), 4.0);
    EXPECT_DOUBLE_EQ(AVG_shift_running_stddev(&s.a), std::sqrt(2.0 / 3.0));

    // A smaller limit keeps the newest samples.
    AVG_shift_set_maxium_samples(&s.a, 2);
    EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&s.a), 4.5);
    AVG_shift_add(&s.a, 9.0);
    // The retained pair is now 5 and 9, while the period mean is 24 / 6 = 4 because lowering the
    // limit removed nothing from the period.
    EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&s.a), 7.0);
    EXPECT_DOUBLE_EQ(AVG_shift_avg(&s.a), 4.0);
}

TEST(AvgShift, DefaultRetentionAndNoLimit)
{
    Shift limited, unlimited;
    // A limit of 0 means no limit, not that nothing is retained.
    AVG_shift_set_maxium_samples(&unlimited.a, 0);
    const int extra = 100;
    for (int i = 0; i < AVG_SHIFT_RETAIN + extra; ++i) {
        AVG_shift_add(&limited.a, i);
        AVG_shift_add(&unlimited.a, i);
    }
    double all = (AVG_SHIFT_RETAIN + extra - 1) / 2.0;
    EXPECT_DOUBLE_EQ(AVG_shift_avg(&limited.a), all);
    // The oldest `extra` samples have dropped out, leaving the values from extra to extra +
    // AVG_SHIFT_RETAIN - 1.
    EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&limited.a), extra + (AVG_SHIFT_RETAIN - 1) / 2.0);
    EXPECT_DOUBLE_EQ(AVG_shift_running_avg(&unlimited.a), all);
    EXPECT_DOUBLE_EQ(AVG_shift_running_stddev(&unlimited.a), AVG_shift_stddev(&unlimited.a));
}

TEST(AvgFixed, WindowOfLastReadingsWithMissingPlaces)
{
    Fixed w(3);
    EXPECT_EQ(AVG_fixed_avg(&w.f), MISSING_VALUE);
    EXPECT_EQ(AVG_fixed_rsd(&w.f), MISSING_VALUE);
    EXPECT_EQ(AVG_fixed_n_full(&w.f), 0);
    EXPECT_EQ(AVG_fixed_frac_full(&w.f), 0.0);

    for (double v : {1.0, 2.0, 3.0})
        AVG_fixed_add(&w.f, v);
    EXPECT_DOUBLE_EQ(AVG_fixed_avg(&w.f), 2.0);
    EXPECT_EQ(AVG_fixed_n_full(&w.f), 3);
    EXPECT_GE(AVG_fixed_frac_full(&w.f), 1.0);
    EXPECT_DOUBLE_EQ(AVG_fixed_stddev(&w.f), std::sqrt(2.0 / 3.0));
    EXPECT_DOUBLE_EQ(AVG_fixed_rsd(&w.f), std::sqrt(2.0 / 3.0) / 2.0);

    // Unlike in the shifting averager, a missing reading pushes out the oldest one, here the 1.
    AVG_fixed_add(&w.f, MISSING_VALUE); // window 2, 3, missing
    EXPECT_EQ(AVG_fixed_n_full(&w.f), 2);
    EXPECT_DOUBLE_EQ(AVG_fixed_frac_full(&w.f), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(AVG_fixed_avg(&w.f), 2.5);
    AVG_fixed_add(&w.f, NaN);           // 3, missing, missing
    AVG_fixed_add(&w.f, -5.0);          // missing, missing, -5
    EXPECT_DOUBLE_EQ(AVG_fixed_avg(&w.f), -5.0);
    EXPECT_DOUBLE_EQ(AVG_fixed_rsd(&w.f), 0.0);
    AVG_fixed_add(&w.f, 5.0);           // missing, -5, 5: mean 0
    // A mean of 0 has no relative deviation, so the missing value stands in for the division.
    EXPECT_EQ(AVG_fixed_rsd(&w.f), MISSING_VALUE);

    AVG_fixed_clear(&w.f);
    EXPECT_EQ(AVG_fixed_n_full(&w.f), 0);
    EXPECT_EQ(AVG_fixed_avg(&w.f), MISSING_VALUE);
}

TEST(AvgFixed, EmptyAndRemadeWindows)
{
    // A window of no places can be made, but keeps no reading and stays 0 full.
    Fixed none(0);
    AVG_fixed_add(&none.f, 1.0);
    EXPECT_EQ(AVG_fixed_n_full(&none.f), 0);
    EXPECT_EQ(AVG_fixed_frac_full(&none.f), 0.0);
    EXPECT_EQ(AVG_fixed_avg(&none.f), MISSING_VALUE);

    Fixed w(1);
    AVG_fixed_add(&w.f, 4.0);
    EXPECT_GE(AVG_fixed_frac_full(&w.f), 1.0);
    EXPECT_DOUBLE_EQ(AVG_fixed_stddev(&w.f), 0.0);
    AVG_fixed_delete(&w.f);
    // The same object is made again after its delete; the owner's destructor then releases this
    // second window.
    ASSERT_TRUE(AVG_fixed_init(&w.f, 2));
    AVG_fixed_add(&w.f, 4.0);
    EXPECT_DOUBLE_EQ(AVG_fixed_frac_full(&w.f), 0.5);
}

TEST(AvgRinterval, ChecksOncePerWindowAndCountsTheLastWindow)
{
    AVG_rinterval r;
    ASSERT_TRUE(AVG_rinterval_init(&r, 3600));
    const double t0 = 1700000000.5;
    int checks = 0;
    for (int i = 0; i < 3600; ++i)
        checks += AVG_rinterval_add(&r, t0 + i);
    // The first report opens the window at t0, and t0 + 3599 is still within it; the check falls
    // due at 3600 seconds.
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(AVG_rinterval_count(&r), 3600);
    EXPECT_TRUE(AVG_rinterval_add(&r, t0 + 3600));
    // The report at t0 is now exactly 3600 seconds old and no longer counts, while the new one
    // does, so the total stays 3600.
    EXPECT_EQ(AVG_rinterval_count(&r), 3600);

    // Slower reports: 9 in every 10 seconds for the next hour.
    for (int i = 3601; i <= 7200; ++i)
        if (i % 10 != 0)
            checks += AVG_rinterval_add(&r, t0 + i);
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(AVG_rinterval_add(&r, t0 + 7200.25));
    // Of the 3600 steps, 360 are skipped, leaving 3240 plus the report just added; the one at t0 +
    // 3600 is 3600.25 seconds old and drops out.
    EXPECT_EQ(AVG_rinterval_count(&r), 3241);
    AVG_rinterval_delete(&r);
}

TEST(AvgRinterval, ClearAndAClockThatStepsBack)
{
    AVG_rinterval r;
    // A length of zero or NaN is refused.
    EXPECT_FALSE(AVG_rinterval_init(&r, 0));
    EXPECT_FALSE(AVG_rinterval_init(&r, NaN));
    ASSERT_TRUE(AVG_rinterval_init(&r, 100));
    EXPECT_EQ(AVG_rinterval_count(&r), 0);
    for (int i = 0; i < 50; ++i)
        AVG_rinterval_add(&r, 1000 + i);
    EXPECT_EQ(AVG_rinterval_count(&r), 50);
    AVG_rinterval_add(&r, 500);
    // A time before the earlier reports discards them and starts a new window at 500, so 599 is
    // too early for a check and 600 is due.
    EXPECT_EQ(AVG_rinterval_count(&r), 1);
    EXPECT_FALSE(AVG_rinterval_add(&r, 599));
    EXPECT_TRUE(AVG_rinterval_add(&r, 600));
    AVG_rinterval_clear(&r);
    EXPECT_EQ(AVG_rinterval_count(&r), 0);
    // Time 700 is 100 seconds after the last check, but the clear makes this report open a new
    // window instead.
    EXPECT_FALSE(AVG_rinterval_add(&r, 700));
    AVG_rinterval_delete(&r);
    // After the delete an add is refused, returning FALSE.
    EXPECT_FALSE(AVG_rinterval_add(&r, 800));
}
