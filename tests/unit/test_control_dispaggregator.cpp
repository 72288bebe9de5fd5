// The display aggregator's boxcars: the worked example of minimum and maximum through
// overwrites, values that must not enter, the empty summary, and the mean of wind
// directions.
#include "builtins/dispaggregator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double M = MISSING_VALUE;

// Ties the boxcar's storage to a scope, so it is freed even when a failed assertion leaves the
// test early.
struct Boxcar {
    DISPAGGREGATOR_boxcar bc;
    Boxcar(size_t n, BOOL circular = FALSE)
    {
        EXPECT_TRUE(DISPAGGREGATOR_boxcar_init(&bc, n, circular));
    }
    ~Boxcar() { DISPAGGREGATOR_boxcar_free(&bc); }
    // Takes the summary after every value, so that each step of a sequence can be checked and not
    // just the end.
    NET_DISPAGGREGATOR_One add(double v, double t)
    {
        DISPAGGREGATOR_boxcar_add(&bc, v, t);
        return DISPAGGREGATOR_boxcar_summary(&bc);
    }
};

// Values arrive at times 100, 101 and so on, into three places. After 5, 1, 4 the value 2 replaces
// the oldest, 5: that leaves 1, 4, 2 with mean 7/3, and the maximum falls to 4, which came at 102.
TEST(ControlDispaggregator, MinimumAndMaximumThroughOverwrites)
{
    Boxcar b(3);
    const struct Step {
        double v;
        double mean, min, t_min, max, t_max;
    } steps[] = {
        {5, 5, 5, 100, 5, 100},
        {1, 3, 1, 101, 5, 100},
        {4, 10.0 / 3, 1, 101, 5, 100},
        {2, 7.0 / 3, 1, 101, 4, 102}, // overwrites 5, the maximum: rescan
        {7, 13.0 / 3, 2, 103, 7, 104}, // overwrites 1, the minimum: rescan
        {M, 13.0 / 3, 2, 103, 7, 104}, // the missing value changes nothing
        {std::numeric_limits<double>::quiet_NaN(), 13.0 / 3, 2, 103, 7, 104},
        {std::numeric_limits<double>::infinity(), 13.0 / 3, 2, 103, 7, 104},
        {3, 4, 2, 103, 7, 104},        // overwrites 4
    };
    double t = 100;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.v);
        // The time moves on for refused values too, but they take no place: the final 3 still
        // overwrites 4, leaving 2, 7, 3 with mean 4.
        NET_DISPAGGREGATOR_One o = b.add(s.v, t++);
        EXPECT_NEAR(o.full_avg, s.mean, 1e-12);
        EXPECT_EQ(o.min, s.min);
        EXPECT_EQ(o.t_min, s.t_min);
        EXPECT_EQ(o.max, s.max);
        EXPECT_EQ(o.t_max, s.t_max);
    }
}

TEST(ControlDispaggregator, EmptyBoxcarHoldsMissingValues)
{
    Boxcar b(60);
    NET_DISPAGGREGATOR_One o = DISPAGGREGATOR_boxcar_summary(&b.bc);
    for (double v : {o.in, o.ra, o.full_avg, o.min, o.max})
        EXPECT_EQ(v, M);
    EXPECT_EQ(o.t_min, -1);
    EXPECT_EQ(o.t_max, -1);
    // The instant value and the running average are set from outside and pass through to the
    // summary even while the boxcar is empty. Adding a missing value does not make it less empty.
    b.bc.instant = 1000;
    b.bc.ra = 990;
    o = b.add(M, 5);
    EXPECT_EQ(o.in, 1000);
    EXPECT_EQ(o.ra, 990);
    EXPECT_EQ(o.full_avg, M);
}

// Averaging the plain degrees of 350 and 10 would give 180, the opposite direction; as vectors
// they give north.
TEST(ControlDispaggregator, WindDirectionsAverageAsVectors)
{
    const struct Case {
        std::vector<double> dirs;
        double mean;
    } cases[] = {
        {{350, 10}, 0},
        {{10, 350}, 0},
        {{90, 180}, 135},
        {{270, 300, 330}, 300},
        {{0, 180}, M}, // the vectors cancel: no direction
    };
    for (const Case &c : cases) {
        Boxcar b(10, TRUE);
        NET_DISPAGGREGATOR_One o{};
        for (double d : c.dirs)
            o = b.add(d, 1);
        if (c.mean == M) {
            EXPECT_EQ(o.full_avg, M);
            continue;
        }
        // Folds the difference into -180 to 180, so that a result just below 360 counts as close
        // to 0. For 359.999 against 0 it gives -0.001 rather than 359.999.
        double diff = std::fmod(o.full_avg - c.mean + 540.0, 360.0) - 180.0;
        EXPECT_NEAR(diff, 0, 1e-9) << c.dirs[0];
        EXPECT_GE(o.full_avg, 0);
        EXPECT_LT(o.full_avg, 360);
    }
    Boxcar b(2, TRUE); // min and max stay those of the degrees
    b.add(350, 1);
    NET_DISPAGGREGATOR_One o = b.add(10, 2);
    // The extremes are plain numbers without regard to north, so the minimum is 10 although 350
    // lies on the other side of it.
    EXPECT_EQ(o.min, 10);
    EXPECT_EQ(o.max, 350);
}

} // namespace
