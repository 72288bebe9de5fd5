// The wind criteria of kiv2.control's contamination builtin, on wind channels that the probe
// announces as their owner (MSG_IO_INSTANT): directions inside a sector, north included for a
// sector through north, contaminate, and the counter client's records carry the wind flags
// and its averages pause; a low wind speed contaminates until its cleanup time has passed.
#include "test_contamination.h"

using namespace kiv2test;

namespace {

const unsigned WIND_FLAGS = LOG_SF_CONTAMINATED | LOG_SF_CONTAM_WIND | LOG_SF_NOT_AVERAGING;

using ContamWind = ContamStation;

TEST_F(ContamWind, DirectionsInASectorContaminateNorthIncluded)
{
    Process &control = station_with_counter("Sector;WindDirection;North = 350;10\n"
                                            "Sector;WindDirection;East = 80-100\n"
                                            "Sector;WindDirection;Same = 10;10\n");
    EXPECT_NE(control.err_text().find("Control;Contam: sector Same \"10;10\": the bounds are "
                                      "equal; ignored"),
              std::string::npos)
        << control.err_text();
    const struct {
        double d;
        bool inside;
    } cases[] = {
        {180, false}, {355, true},  {0, true},   {360, true},  {350, false},
        {350.5, true}, {10, false}, {9.5, true}, {90, true},   {100, false},
        {-5, true},   {725, true},  {80, false}, {200, false}, {0, true},
    };
    bool was_inside = false; // no flags word goes out before the first lock
    for (const auto &c : cases) {
        SCOPED_TRACE(c.d);
        ASSERT_TRUE(channels(*probe, {{"WDRaw", c.d}}));
        ContamStates s = sync(*probe);
        was_inside |= c.inside;
        EXPECT_EQ(s.contaminated, c.inside);
        EXPECT_EQ(s.flags, c.inside ? 5 : was_inside ? 0 : -1);
    }

    // Inside since the last case: a period wholly within it averages nothing.
    double t = 1.8e9;
    ASSERT_TRUE(more_instants(2));
    end_period(t);
    ASSERT_TRUE(more_instants(2));
    Period inside = end_period(t += 600);
    EXPECT_EQ(inside.flags & WIND_FLAGS, WIND_FLAGS);
    EXPECT_EQ(inside.average, MISSING_VALUE);

    ASSERT_TRUE(channels(*probe, {{"WDRaw", 270}}));
    ASSERT_EQ(sync(*probe).contaminated, 0);
    ASSERT_TRUE(more_instants(2));
    end_period(t += 600);
    ASSERT_TRUE(more_instants(3));
    Period clean = end_period(t += 600);
    EXPECT_EQ(clean.flags, 0u);
    EXPECT_EQ(clean.average, 1000);
}

// Below the minimum speed the air is contaminated; back above it, the lock stays for the
// cleanup time ("Sector;CleanupTime" when the wind speed has none of its own).
TEST_F(ContamWind, ALowWindSpeedContaminatesUntilTheCleanupTimeHasPassed)
{
    station("Sector;WindSpeed;Min = 2\nSector;CleanupTime = 0:20\n"
            "Sector;WindSpeed;Chan = Wind\n");
    const struct {
        double speed;
        int contaminated;
    } steps[] = {{5, 0}, {2, 0}, {1.5, 1}, {1, 1}, {2.5, 1}, {0.5, 1}, {3, 1}};
    double back = 0; // when the last speed went out
    for (const auto &s : steps) {
        SCOPED_TRACE(s.speed);
        back = UTIL_ftime();
        ASSERT_TRUE(channels(*probe, {{"Wind", s.speed}, {"WSRaw", 0}}));
        ContamStates now = sync(*probe);
        EXPECT_EQ(now.contaminated, s.contaminated);
        EXPECT_EQ(now.flags, s.contaminated ? 5 : -1);
    }
    auto off = wait_contaminated(false, mark(), 30);
    ASSERT_TRUE(off);
    EXPECT_GE(UTIL_ftime(), back + 20);
    EXPECT_EQ(sync(*probe).flags, 0);
}

} // namespace
