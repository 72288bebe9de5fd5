// kiv2.orba3w's filter and spot life cycle against the simulated photometer: filter and white
// changes from the console, stability, normalisation, absorption, the white check and the
// spot advance with its transmittance flags.
#include "test_orba3w.h"

#include <algorithm>
#include <cmath>

using namespace kiv2test;

namespace {

using OrbaFilter = OrbaStation;

bool has_state_order(const std::vector<int> &seen, const std::vector<int> &want)
{
    size_t i = 0;
    for (int s : seen)
        if (i < want.size() && s == want[i])
            ++i;
    return i == want.size();
}

// Two filter changes from the console: "stop", state 2, "go", state 4; stable: 29 with flags 7,
// spot 1, state 1; normalised: state 0 and an "n" record. The air absorbs 50 Mm-1: the
// instants and the averages carry it, missing at the first run report after a normalisation.
TEST_F(OrbaFilter, FilterChangeNormalisesSpot1AndAbsorptionFollows)
{
    watch_own();
    instrument({"set bap 50"});
    client(ORBA_QUICK);
    ASSERT_TRUE(wait_state(ST_REQUIRE_WHITE, 30.0));
    dev->must("clear");
    ASSERT_TRUE(command(MSG_ORBA3W_FILTERCHANGE));
    ASSERT_TRUE(wait_state(ST_IN_FILTER_CHANGE));
    EXPECT_TRUE(wait_text("ORBA: Filter change start (manual)"));
    ASSERT_TRUE(command(MSG_ORBA3W_FILTERCHANGE));
    ASSERT_TRUE(wait_state(ST_RUN));
    EXPECT_TRUE(wait_text("ORBA: Filter change end (manual)"));
    EXPECT_TRUE(has_state_order(states(), {ST_IN_FILTER_CHANGE, ST_FILTER_END_WAIT_STABLITY,
                                           ST_WAIT_SPOT_STABLITY, ST_RUN}));
    EXPECT_EQ(dev->received().substr(0, 5), "stop\r");
    EXPECT_EQ(asked("go\r"), 1u);
    EXPECT_EQ(asked("spot=1\r"), 1u);
    bool stable = false;
    for (const BusMessage &m : probe->received())
        if (m.type == MSG_ORBA3W_LASTSTABLITY && m.source == "ORBA") {
            stable = true;
            EXPECT_EQ(m.flags, 7u);
        }
    EXPECT_TRUE(stable);
    EXPECT_EQ(saved().back().active_spot, 1);

    // Absorption: the first run report after the normalisation has no volume step.
    ASSERT_TRUE(more_instants(6));
    auto instants = from_client<NET_ORBA3W_Instant>(MSG_ORBA3W_INSTANT);
    auto psap = from_client<NET_COMMON_PSAP_Instant>(MSG_COMMON_PSAP_INSTANT);
    size_t first_run = 0;
    while (first_run < instants.size() && orba_missing(instants[first_run].tr[0]))
        ++first_run;
    ASSERT_LT(first_run + 4, instants.size());
    EXPECT_TRUE(orba_missing(instants[first_run].bap[0])) << instants[first_run].bap[0];
    for (size_t k = first_run + 1; k < instants.size(); k++)
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(instants[k].bap[c], 50e-6, 0.5e-6) << "instant " << k << " colour " << c;
            EXPECT_EQ(double(psap[k].in.bap[c]), double(instants[k].bap[c]));
        }
    for (size_t k = 0; k < first_run; k++)
        EXPECT_TRUE(orba_missing(instants[k].bap[0])) << "no absorption before the run state";

    const double T0 = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, T0));
    ASSERT_TRUE(more_instants(5));
    ASSERT_TRUE(send_new_average(*probe, T0 + 60));
    ASSERT_TRUE(wait_count(MSG_ORBA3W_AVERAGE, 2));
    ASSERT_TRUE(wait_count(MSG_COMMON_PSAP_AVERAGE, 2));
    NET_ORBA3W_Avg avg = from_client<NET_ORBA3W_Avg>(MSG_ORBA3W_AVERAGE).back();
    NET_COMMON_PSAP_Avg common = from_client<NET_COMMON_PSAP_Avg>(MSG_COMMON_PSAP_AVERAGE).back();
    for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(avg.bap[c], 50e-6, 0.5e-6) << c;
        EXPECT_EQ(double(common.avg.bap[c]), double(avg.bap[c]));
        EXPECT_LT(double(avg.tr[c]), 1.0);
    }
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", T0 + 60, a, f));
    for (const char *col : {"BaB", "BaG", "BaR"})
        EXPECT_NEAR(std::stod(f.value(a, col)), 50.0, 0.5) << col;
    EXPECT_EQ(f.value(a, "Fn"), "01");
    EXPECT_FALSE(f.of("n").empty());
    EXPECT_EQ(f.value(f.of("n").front(), "Fn"), "01");
    // The spot commands read the report that follows them whole: comms never restarted.
    probe->pump();
    EXPECT_EQ(count_monitor(*probe, "ORBA: ORBA serial number SIM123 with firmware 1.0 started comms"), 1u);
}

// One bad word (blue of spot 1 infinite, its reference not a number, or blue at -40) measures
// no blue transmittance: those reports' blue absorption is missing, not 0, and the step of the
// next good report starts from the last measured transmittance and its volume, so it still
// shows the air's 50 Mm-1, and so does the running average. A reading without light through
// the spot is no reason to leave it.
TEST_F(OrbaFilter, AReportWithoutATransmittanceHasNoAbsorption)
{
    watch_own();
    instrument({"set bap 50"});
    client(ORBA_QUICK);
    to_run_state();
    ASSERT_TRUE(more_instants(3));
    const struct { const char *what, *patch; int channel; } cases[] = {
        {"sample word infinite", "16=7F800000", 1},
        {"reference word not a number", "48=7FC00000", 9},
        {"sample reading negative", "16=C2200000", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = [&](const NET_ORBA3W_Instant &i) {
            double v = i.in.IB[c.channel];
            return orba_missing(v) || v < 0;
        };
        probe->pump();
        const size_t from = count(MSG_ORBA3W_INSTANT);
        dev->must(std::string("set patch \"") + c.patch + "\"");
        ASSERT_TRUE(probe->wait_for([&](auto &) { return bad(last_instant()); }));
        ASSERT_TRUE(more_instants(2));
        dev->must("set patch \"\"");
        ASSERT_TRUE(probe->wait_for([&](auto &) { return !bad(last_instant()); }));
        auto instants = from_client<NET_ORBA3W_Instant>(MSG_ORBA3W_INSTANT);
        auto psap = from_client<NET_COMMON_PSAP_Instant>(MSG_COMMON_PSAP_INSTANT);
        ASSERT_EQ(psap.size(), instants.size());
        size_t bad_reports = 0, good_after = 0;
        for (size_t k = from; k < instants.size(); k++) {
            if (!bad(instants[k])) {
                if (bad_reports && !good_after)
                    good_after = k;
                continue;
            }
            ++bad_reports;
            EXPECT_TRUE(orba_missing(instants[k].bap[0])) << "instant " << k << ": " << instants[k].bap[0];
            EXPECT_TRUE(orba_missing(psap[k].in.bap[0])) << "instant " << k;
            EXPECT_NEAR(instants[k].bap[1], 50e-6, 0.5e-6) << "green is measured, instant " << k;
        }
        EXPECT_GE(bad_reports, 3u);
        ASSERT_GT(good_after, 0u);
        EXPECT_NEAR(instants[good_after].bap[0], 50e-6, 0.5e-6) << "the first good report after them";
        EXPECT_NEAR(psap.back().ra.bap[0], 50e-6, 0.5e-6) << "the running average";
    }
    EXPECT_EQ(asked("spot=2\r"), 0u);
    EXPECT_EQ(saved().back().status, ST_RUN);
    EXPECT_EQ(saved().back().active_spot, 1);
}

// A white change, then its end: states 3, 5, the white filter (36, flags 7, record "w"). A
// later filter twice as bright on spot 1 is not white: the text once, and 0100 in the flags.
TEST_F(OrbaFilter, WhiteFilterThenAFilterThatIsNotWhite)
{
    watch_own();
    instrument({"set blue \"4000,2000,3600,3600,3600,3600,3600,3600,3600,4000\""});
    client(ORBA_QUICK);
    ASSERT_TRUE(wait_state(ST_REQUIRE_WHITE, 30.0));
    ASSERT_TRUE(command(MSG_ORBA3W_WHITECHANGE));
    ASSERT_TRUE(wait_state(ST_IN_WHITE_CHANGE));
    EXPECT_TRUE(wait_text("ORBA: White filter change start (manual)"));
    ASSERT_TRUE(command(MSG_ORBA3W_FILTERCHANGE));
    ASSERT_TRUE(wait_state(ST_RUN));
    EXPECT_TRUE(has_state_order(states(), {ST_IN_WHITE_CHANGE, ST_WHITE_END_WAIT_STABLITY,
                                           ST_WAIT_SPOT_STABLITY, ST_RUN}));
    ASSERT_TRUE(wait_count(MSG_ORBA3W_WHITEFILTER, 1));
    auto whites = messages_from<NET_ORBA3W_Intensities>(*probe, MSG_ORBA3W_WHITEFILTER, "ORBA");
    ASSERT_EQ(whites.size(), 1u);
    EXPECT_DOUBLE_EQ(whites[0].InB[0], 0.5);
    for (const BusMessage &m : probe->received()) {
        if (m.type == MSG_ORBA3W_WHITEFILTER) {
            EXPECT_EQ(m.flags, 7u);
        }
    }
    DataFile f;
    ASSERT_TRUE(wait_until([&] {
        f = read_data_dir(st.datadir());
        return !f.of("w").empty();
    }));
    EXPECT_EQ(f.value(f.of("w").front(), "Inw1B"), "0.5000000");

    // The next filter: spot 1 reads 1.0 against the white filter's 0.5 (band 0.9: at most 0.95).
    dev->must("set blue \"4000,4000,3600,3600,3600,3600,3600,3600,3600,4000\"");
    ASSERT_TRUE(command(MSG_ORBA3W_FILTERCHANGE));
    ASSERT_TRUE(wait_state(ST_IN_FILTER_CHANGE));
    ASSERT_TRUE(command(MSG_ORBA3W_FILTERCHANGE));
    ASSERT_TRUE(wait_text("ORBA: New filter does not appear to be white"));
    ASSERT_TRUE(wait_state(ST_RUN));
    ASSERT_TRUE(more_instants(2));
    EXPECT_EQ(last_instant().flags & 0x0100, 0x0100);
    // The first average still holds the change (0001); the next one the white check alone.
    const double T0 = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, T0));
    ASSERT_TRUE(more_instants(2));
    ASSERT_TRUE(send_new_average(*probe, T0 + 60));
    DataRecord a;
    ASSERT_TRUE(wait_record("a", T0 + 60, a, f));
    EXPECT_EQ(f.value(a, "F2"), "0100");
    EXPECT_EQ(count_monitor(*probe, "ORBA: New filter does not appear to be white"), 1u);
}

// A white change that nobody ends ends by itself after "Autodetect;End;Timeout".
TEST_F(OrbaFilter, AWhiteChangeNeverEndedTimesOut)
{
    watch_own();
    instrument();
    client(ORBA_QUICK + "Autodetect;End;Timeout = 20\n");
    ASSERT_TRUE(wait_state(ST_REQUIRE_WHITE, 30.0));
    ASSERT_TRUE(command(MSG_ORBA3W_WHITECHANGE));
    ASSERT_TRUE(wait_state(ST_IN_WHITE_CHANGE));
    ASSERT_TRUE(wait_text("ORBA: White filter change end (timeout)"));
    ASSERT_TRUE(wait_state(ST_RUN));
    EXPECT_TRUE(wait_count(MSG_ORBA3W_WHITEFILTER, 1));
    EXPECT_EQ(asked("go\r"), 1u);
}

// Transmittance below "SpotAdvanceTR" on spot 3 takes spot 4; on spot 8 the client stays and
// flags the low transmittance: below 0.7 the lower bit, below 0.5 both.
TEST_F(OrbaFilter, SpotAdvanceAndTransmittanceFlags)
{
    watch_own();
    instrument();
    client(ORBA_QUICK);
    to_run_state();
    for (int spot = 2; spot <= 3; spot++) {
        ASSERT_TRUE(command(MSG_ORBA3W_SPOTADVANCE));
        ASSERT_TRUE(wait_position(ST_RUN, spot)) << spot;
    }
    EXPECT_EQ(asked("spot=3\r"), 1u);
    dev->must("set blue \"4000,3600,3600,2160,3600,3600,3600,3600,3600,4000\""); // spot 3 at 0.6
    ASSERT_TRUE(wait_position(ST_RUN, 4));
    EXPECT_EQ(asked("spot=4\r"), 1u);
    for (int spot = 5; spot <= 8; spot++) {
        ASSERT_TRUE(command(MSG_ORBA3W_SPOTADVANCE));
        ASSERT_TRUE(wait_position(ST_RUN, spot)) << spot;
    }
    // Spot 8's reading relative to its normalisation (blue 3600, green 2700, red 1800).
    const struct { const char *what; std::string set; int flags; } cases[] = {
        {"blue at 0.65", "set blue \"4000,3600,3600,3600,3600,3600,3600,3600,2340,4000\"", 0x0004},
        {"blue at 0.45", "set blue \"4000,3600,3600,3600,3600,3600,3600,3600,1620,4000\"", 0x000C},
        {"and green at 0.6", "set green \"3000,2700,2700,2700,2700,2700,2700,2700,1620,3000\"", 0x001C},
        {"and red at 0.3", "set red \"2000,1800,1800,1800,1800,1800,1800,1800,540,2000\"", 0x00DC},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dev->must(c.set);
        ASSERT_TRUE(probe->wait_for([&](auto &) { return (last_instant().flags & 0xFF) == c.flags; }));
    }
    ASSERT_TRUE(command(MSG_ORBA3W_SPOTADVANCE)); // past spot 8: nothing
    ASSERT_TRUE(more_instants(5));
    EXPECT_EQ(asked("spot=9\r"), 0u);
    EXPECT_EQ(saved().back().active_spot, 8);
    EXPECT_EQ(saved().back().status, ST_RUN);
}

} // namespace
