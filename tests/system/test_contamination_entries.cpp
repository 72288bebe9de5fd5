// kiv2.control's contamination builtin as a station runs it: two entries side by side (one
// with the wind criteria, a BYPASS entry with the impactor limit) that each repeat only the
// active states they hold; the one override rule (a release that leaves a list empty clears
// its state, whoever sent it); channel values and counts that are no finite number skip their
// criterion; a spin-up or count start-up of 0 that means none; and the filter sampler's
// locks told once at start for all entries together.
#include "test_contamination.h"

#include <cmath>

using namespace kiv2test;

namespace {

const double NaN = std::nan("");
const double INF = HUGE_VAL;

using ContamEntries = ContamStation;

// The contamination entry with the wind criteria and a BYPASS entry with the impactor limit.
const char WIND[] = "Sector;WindSpeed;Min = 2\nSector;WindDirection;North = 350;10\n";
const char IMPACTOR[] = "\n[Control;Impactor]\nType = BYPASS\ndP_NephImpactor;Max = 10\n";

TEST_F(ContamEntries, TwoEntriesNeverUndoEachOthersStates)
{
    st.write_config(control_config(WIND) + IMPACTOR);
    start_control();
    ASSERT_TRUE(channels(*probe, {{"WSRaw", 1}, {"WDRaw", 180}, {"Pd_P11", 12}}));
    ContamStates s = sync(*probe);
    ASSERT_EQ(s.contaminated, 1);
    ASSERT_EQ(s.bypassed, 1);
    ASSERT_EQ(s.flags, 5);

    // Several seconds of the station's clock: every state told is the active one.
    size_t from = mark();
    double t0 = UTIL_ftime();
    ASSERT_TRUE(wait_until([&] { return UTIL_ftime() > t0 + 6; }, 20.0, 0.05));
    sync(*probe);
    const auto &r = probe->received();
    auto told = [&](int type) { return control_messages(type, from, mark()); };
    EXPECT_GE(told(MSG_LOG_AVG_CONTAMINATION).size(), 3u);
    for (size_t i : told(MSG_LOG_AVG_CONTAMINATION))
        EXPECT_EQ(data_of<NET_LOG_AVG_Contamination>(r[i]).contaminated, 1) << "at " << i;
    EXPECT_GE(told(MSG_LOG_AVG_BYPASS).size(), 3u);
    for (size_t i : told(MSG_LOG_AVG_BYPASS))
        EXPECT_EQ(data_of<NET_LOG_AVG_Bypass>(r[i]).bypassed, 1) << "at " << i;
    EXPECT_GE(told(MSG_LOG_AVG_CONTAM_FLAGS).size(), 3u);
    for (size_t i : told(MSG_LOG_AVG_CONTAM_FLAGS))
        EXPECT_EQ(data_of<NET_LOG_AVG_ContamFlags>(r[i]).flags, 5) << "at " << i;
    EXPECT_GE(told(MSG_FILTER_BYPASSMULTI).size(), 3u);
    EXPECT_TRUE(told(MSG_FILTER_UNBYPASSMUTLI).empty()) << "the filter lock is held";

    // A program that starts now learns both states, and the flags word, as they are.
    BusProbe late("LATE");
    ASSERT_TRUE(late.connected());
    ContamStates learned;
    ASSERT_TRUE(late.wait_for([&](const std::vector<BusMessage> &got) {
        learned = {};
        for (const BusMessage &m : got) {
            if (m.source != "KIV-CONTROL")
                continue;
            if (m.type == MSG_LOG_AVG_BYPASS)
                learned.bypassed = data_of<NET_LOG_AVG_Bypass>(m).bypassed;
            if (m.type == MSG_LOG_AVG_CONTAMINATION)
                learned.contaminated = data_of<NET_LOG_AVG_Contamination>(m).contaminated;
            if (m.type == MSG_LOG_AVG_CONTAM_FLAGS)
                learned.flags = data_of<NET_LOG_AVG_ContamFlags>(m).flags;
        }
        return learned.bypassed >= 0 && learned.contaminated >= 0 && learned.flags >= 0;
    }));
    EXPECT_EQ(learned.bypassed, 1);
    EXPECT_EQ(learned.contaminated, 1);
    EXPECT_EQ(learned.flags, 5);

    // The end of the contamination goes out once, and is not contradicted afterwards.
    from = mark();
    ASSERT_TRUE(channels(*probe, {{"WSRaw", 5}, {"WDRaw", 180}}));
    auto off = wait_contaminated(false, from);
    ASSERT_TRUE(off);
    t0 = UTIL_ftime();
    ASSERT_TRUE(wait_until([&] { return UTIL_ftime() > t0 + 4; }, 20.0, 0.05));
    sync(*probe);
    EXPECT_TRUE(control_messages(MSG_LOG_AVG_CONTAMINATION, *off + 1, mark()).empty());
    auto flags = control_messages(MSG_LOG_AVG_CONTAM_FLAGS, *off, mark());
    ASSERT_EQ(flags.size(), 1u) << "the change only";
    EXPECT_EQ(data_of<NET_LOG_AVG_ContamFlags>(r[flags[0]]).flags, 0);
    for (size_t i : control_messages(MSG_LOG_AVG_BYPASS, from, mark()))
        EXPECT_EQ(data_of<NET_LOG_AVG_Bypass>(r[i]).bypassed, 1) << "at " << i;
}

// After an override, a release that leaves the list empty clears the state, whether it is
// the operator's, another program's or a criterion's, and whether or not its lock was still
// there; a criterion whose lock the override took locks again only when its condition comes
// back.
TEST_F(ContamEntries, AReleaseThatEmptiesTheListEndsTheOverride)
{
    station(WIND);
    BusProbe console("CLIENT");
    ASSERT_TRUE(console.connected());
    const struct Step {
        const char *what;
        double speed;  // the wind speed announced, or 0 for none
        int command;   // the console's command, or 0
        int contaminated, flags;
    } steps[] = {
        {"the wind is low", 1, 0, 1, 5},
        {"the operator overrides", 0, MSG_CONTAMINATION_CONTAMINATEOVERRIDE, 1, 0},
        {"the wind is back: its release empties the list", 3, 0, 0, 0},
        {"the wind is low again: its lock afresh", 1, 0, 1, 5},
        {"the operator clears by override", 0, MSG_CONTAMINATION_UNCONTAMINATEOVERRIDE, 0, 0},
        {"still low: the lock stays gone", 1, 0, 0, 0},
        {"the operator overrides again", 0, MSG_CONTAMINATION_CONTAMINATEOVERRIDE, 1, 0},
        {"the operator's own lock", 0, MSG_CONTAMINATION_CONTAMINATE, 1, 1},
        {"the wind is back: the operator's lock holds", 3, 0, 1, 1},
        {"the operator's release empties the list", 0, MSG_CONTAMINATION_UNCONTAMINATE, 0, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.speed > 0) {
            ASSERT_TRUE(channels(*probe, {{"WSRaw", step.speed}}));
        }
        sync(*probe);
        if (step.command) {
            ASSERT_TRUE(lock(console, step.command, -1));
        }
        ContamStates s = sync(console);
        EXPECT_EQ(s.contaminated, step.contaminated);
        EXPECT_EQ(s.flags, step.flags);
    }
}

// The same rule holds for the bypass: after BYPASSOVERRIDE the impactor's automatic release
// ends the bypass.
TEST_F(ContamEntries, TheImpactorsReleaseEndsABypassOverride)
{
    station("dP_NephImpactor;Max = 10\n");
    ASSERT_TRUE(channels(*probe, {{"Pd_P11", 12}}));
    ASSERT_EQ(sync(*probe).bypassed, 1);
    ASSERT_TRUE(lock(*probe, MSG_CONTAMINATION_BYPASSOVERRIDE, -1));
    ASSERT_EQ(sync(*probe).bypassed, 1);
    ASSERT_TRUE(channels(*probe, {{"Pd_P11", 5}}));
    EXPECT_EQ(sync(*probe).bypassed, 0);
}

// Values that are no finite number decide nothing: the state stays as it was, whichever way
// the comparison with NaN or an infinity would have gone.
TEST_F(ContamEntries, ValuesThatAreNoFiniteNumberSkipTheirCriterion)
{
    station(std::string(WIND) + "dP_NephImpactor;Max = 10\nCNC;Samples = 3\nCNC;Dirty = 5000\n");
    auto count = [&](double in) {
        NET_COMMON_CNC_Instant c = {};
        c.start_time = UTIL_ftime();
        c.in = c.ra = in;
        return probe->send(MSG_COMMON_CNC_INSTANT, 1, nullptr, c);
    };
    const struct Step {
        const char *what;
        std::vector<std::pair<std::string, double>> chans;
        double count; // 0: none sent
        int bypassed, contaminated, flags;
    } steps[] = {
        {"clean", {{"WSRaw", 5}, {"WDRaw", 180}, {"Pd_P11", 1}}, 100, 0, 0, -1},
        {"an infinite count", {}, INF, 0, 0, -1},
        {"a count that is no number", {}, NaN, 0, 0, -1},
        {"an infinite pressure drop", {{"Pd_P11", INF}}, 0, 0, 0, -1},
        {"no speed, no direction", {{"WSRaw", NaN}, {"WDRaw", NaN}}, 0, 0, 0, -1},
        {"a speed of minus infinity", {{"WSRaw", -INF}}, 0, 0, 0, -1},
        {"a direction of infinity", {{"WDRaw", INF}}, 0, 0, 0, -1},
        {"contaminated by the count and the wind", {{"WSRaw", 1}, {"WDRaw", 0}}, 9000, 0, 1, 7},
        {"bypassed by the impactor", {{"Pd_P11", 11}}, 0, 1, 1, 7},
        {"NaN does not end them", {{"WSRaw", NaN}, {"WDRaw", NaN}, {"Pd_P11", NaN}}, NaN, 1, 1, 7},
        {"nor does infinity", {{"WSRaw", INF}, {"Pd_P11", -INF}}, INF, 1, 1, 7},
        {"a clean count ends the count's lock", {}, 100, 1, 1, 5},
        {"real values end the rest", {{"WSRaw", 5}, {"WDRaw", 180}, {"Pd_P11", 1}}, 0, 1, 0, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.chans.empty()) {
            ASSERT_TRUE(channels(*probe, step.chans));
        }
        if (step.count != 0) {
            ASSERT_TRUE(count(step.count));
        }
        ContamStates s = sync(*probe);
        EXPECT_EQ(s.bypassed, step.bypassed) << "lock 1 of the impactor waits for an override";
        EXPECT_EQ(s.contaminated, step.contaminated);
        EXPECT_EQ(s.flags, step.flags);
    }
}

// A spin-up of 0 and a count start-up of 0 are none: no bypass, no contamination, no flush
// period at the start.
TEST_F(ContamEntries, ZeroSpinUpAndStartUpMeanNone)
{
    station("FlushTime = 1:00\nCNC;Samples = 3\nCNC;StartupTime = 0\nCNC;FirstAvg = 0\n",
            "[Global]\nSpinupTime = 0\n");
    ContamStates s = sync(*probe);
    double t0 = UTIL_ftime();
    ASSERT_TRUE(wait_until([&] { return UTIL_ftime() > t0 + 3; }, 20.0, 0.05));
    s = sync(*probe);
    EXPECT_EQ(s.bypassed, 0);
    EXPECT_EQ(s.contaminated, 0);
    EXPECT_EQ(s.flags, -1) << "no lock came and went";
    const auto &r = probe->received();
    for (size_t i : control_messages(MSG_LOG_AVG_BYPASS)) {
        auto b = data_of<NET_LOG_AVG_Bypass>(r[i]);
        double until = b.flush_until; // a packed field: compared as a copy
        EXPECT_EQ(b.bypassed, 0);
        EXPECT_EQ(until, -1) << "no flush period";
    }
    for (size_t i : control_messages(MSG_LOG_AVG_CONTAMINATION)) {
        double until = data_of<NET_LOG_AVG_Contamination>(r[i]).flush_until;
        EXPECT_EQ(until, -1);
    }
    EXPECT_TRUE(control_messages(MSG_FILTER_BYPASSMULTI).empty());
    for (size_t i : control_messages(MSG_IO_SET_DIGITAL))
        EXPECT_EQ(data_of<NET_IO_DigitalOut>(r[i]).val, 0xFFFFFFFFu) << "never bypassed";
}

// At start the program tells the filter sampler its decision on each lock it uses once, for
// all its entries together: a release only when no entry holds that lock, so that one entry's
// start never undoes another's spin-up bypass on the sampler.
struct StartLocks {
    const char *name;
    const char *first, *second; // the keys of the two entries
    bool held1;                  // 95 with lock 1 at start (repeated while held)
    size_t released1;            // 102 with lock 1 at start: once at most
    bool held0;                  // the same with lock 0
    size_t released0;
};

void PrintTo(const StartLocks &c, std::ostream *os) { *os << c.name; }

class ContamStartLocks : public ContamStation, public ::testing::WithParamInterface<StartLocks> {};

TEST_P(ContamStartLocks, EachSamplerLockIsToldOnce)
{
    const StartLocks &c = GetParam();
    st.write_config(control_config(c.first) + "\n[Control;Second]\nType = BYPASS\n" + c.second);
    start_control();
    sync(*probe);
    const auto &r = probe->received();
    auto count = [&](int type, int id) {
        size_t n = 0;
        for (size_t i : control_messages(type))
            n += data_of<NET_IO_LockID>(r[i]).id == id;
        return n;
    };
    EXPECT_EQ(count(MSG_FILTER_BYPASSMULTI, 1) > 0, c.held1);
    EXPECT_EQ(count(MSG_FILTER_UNBYPASSMUTLI, 1), c.released1);
    EXPECT_EQ(count(MSG_FILTER_BYPASSMULTI, 0) > 0, c.held0);
    EXPECT_EQ(count(MSG_FILTER_UNBYPASSMUTLI, 0), c.released0);
}

INSTANTIATE_TEST_SUITE_P(
    Start, ContamStartLocks,
    ::testing::Values(
        StartLocks{"NoneHeld", "", "", false, 1, false, 0},
        StartLocks{"OneEntryInItsSpinUp", "SpinupTime = 1:00\n", "", true, 0, false, 0},
        StartLocks{"TheOtherEntryInItsSpinUp", "", "SpinupTime = 1:00\n", true, 0, false, 0},
        StartLocks{"ContaminationLockToo", "BypassFiltersOnContam = TRUE\n", "", false, 1, false, 1},
        StartLocks{"ContaminationLockHeld",
                   "BypassFiltersOnContam = TRUE\nCNC;Samples = 3\nCNC;StartupTime = 1:00\n", "",
                   false, 1, true, 0}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
