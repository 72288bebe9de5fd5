// The particle-count criterion of kiv2.control's contamination builtin with the simulated model
// 3010 counter and kiv2.cpc_3010: counts above the limit, or far above their recent mean,
// mark the data contaminated, the client's "a" records carry the flags and its averages pause,
// until the counts are clean again; the count's start-up holds a lock of its own.
#include "test_contamination.h"

using namespace kiv2test;

namespace {

// The client's system flags: contaminated, by the count criterion, samples kept out.
const unsigned COUNT_FLAGS = LOG_SF_CONTAMINATED | LOG_SF_CONTAM_COUNT | LOG_SF_NOT_AVERAGING;

using ContamCounts = ContamStation;

TEST_F(ContamCounts, CountsAboveTheLimitPauseTheAveragesUntilTheyAreCleanAgain)
{
    station_with_counter("CNC;Samples = 5\nCNC;Dirty = 5000\nCNC;Tag = cnc\n", "Tags = cnc\n");
    ASSERT_TRUE(more_instants(2));
    EXPECT_EQ(sync(*probe).contaminated, 0);
    // A source without the tag is no count source.
    NET_COMMON_CNC_Instant huge = {UTIL_ftime(), 1e6, 1e6};
    ASSERT_TRUE(probe->send(MSG_COMMON_CNC_INSTANT, 1, nullptr, huge));
    EXPECT_EQ(sync(*probe).contaminated, 0);

    double t = 1.8e9;
    end_period(t);
    size_t from = mark();
    dev->must("set concentration 8000");
    auto on = wait_contaminated(true, from);
    ASSERT_TRUE(on);
    ASSERT_TRUE(wait_control<NET_LOG_AVG_ContamFlags>(MSG_LOG_AVG_CONTAM_FLAGS, from,
                                                      [](const auto &f) { return f.flags == 3; }));
    ASSERT_TRUE(more_instants(2));
    Period mixed = end_period(t += 600);
    EXPECT_EQ(mixed.flags & COUNT_FLAGS, COUNT_FLAGS);
    ASSERT_TRUE(more_instants(2));
    Period dirty = end_period(t += 600);
    EXPECT_EQ(dirty.flags & COUNT_FLAGS, COUNT_FLAGS);
    EXPECT_EQ(dirty.average, MISSING_VALUE) << "no count of the contamination is averaged";

    from = mark();
    dev->must("set concentration 1000");
    ASSERT_TRUE(wait_contaminated(false, from));
    ASSERT_TRUE(wait_control<NET_LOG_AVG_ContamFlags>(MSG_LOG_AVG_CONTAM_FLAGS, from,
                                                      [](const auto &f) { return f.flags == 0; }));
    ASSERT_TRUE(more_instants(2));
    end_period(t += 600); // began contaminated
    ASSERT_TRUE(more_instants(3));
    Period clean = end_period(t += 600);
    EXPECT_EQ(clean.flags, 0u);
    EXPECT_EQ(clean.average, 1000);
}

// The start-up lock holds until "CNC;FirstAvg" has passed; then a count three times the mean
// of the window contaminates, and as the mean catches up the count is clean again, released
// "CNC;CleanupTime" later while the counter still counts high.
TEST_F(ContamCounts, TheStartUpAndTheMultipleOfTheRecentMean)
{
    station_with_counter("CNC;Samples = 4\nCNC;Risk = 3\nCNC;FirstAvg = 0:30\n"
                         "CNC;CleanupTime = 0:20\n");
    auto startup = wait_contaminated(true, 0);
    ASSERT_TRUE(startup);
    EXPECT_TRUE(wait_control<NET_LOG_AVG_ContamFlags>(MSG_LOG_AVG_CONTAM_FLAGS, *startup,
                                                      [](const auto &f) { return f.flags == 3; }))
        << "the start-up's lock is a count lock";
    auto ready = wait_contaminated(false, *startup, 30);
    ASSERT_TRUE(ready);
    EXPECT_TRUE(wait_control<NET_LOG_AVG_ContamFlags>(MSG_LOG_AVG_CONTAM_FLAGS, *ready,
                                                      [](const auto &f) { return f.flags == 0; }));

    ASSERT_TRUE(more_instants(5)); // the window holds four counts of 1000
    EXPECT_EQ(sync(*probe).contaminated, 0) << "1000 is not three times 1000";
    size_t from = mark();
    dev->must("set concentration 20000"); // (3 x 1000 + 20000) / 4 x 3 = 17250
    auto on = wait_contaminated(true, from);
    ASSERT_TRUE(on);
    double t_on = UTIL_ftime();
    auto off = wait_contaminated(false, *on, 30);
    ASSERT_TRUE(off);
    // The clean count comes about a second after the dirty one; the release 20 s after that,
    // not at once (the margin covers the probe's delays in seeing either).
    EXPECT_GE(UTIL_ftime() - t_on, 12) << "released after the cleanup time";
    double last = from_client<NET_CPC_3010_Instant>(MSG_CPC_3010_INSTANT).back().concentration;
    EXPECT_EQ(last, 20000);
}

} // namespace
