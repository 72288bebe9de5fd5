// What every counter client of the family does, whatever its model: record "a", the model's
// average and 37 at each average boundary; the missing value as the means of a period that the
// averaging control kept out wholly; a counter silent at start, which gets the status
// without comms twice; and readings that no particles give (a negative count or
// concentration), which are bad reports with no N.
#include "test_counter_station.h"

#include "util.h"

#include <cmath>

using namespace kiv2test;

namespace {

// One row of the family table. The test reads the first name in record_a as the system flags
// column ("F1" or "F") and looks up "N" by name, so a new row has to keep the flags first.
struct Model {
    const char *name, *program, *profile;
    int average, instant, status;
    std::vector<std::string> record_a;
};

// Each name serves twice: as the suffix of the test's name, so it must be unique and hold only
// letters, digits and underscores, and as the instrument type expected at registration, except for
// names starting with "cpc_3010".
const Model MODELS[] = {
    {"cpc_3010_passive", "kiv2.cpc_3010_passive", "cpc_3010_passive.sim", MSG_CPC_3010_AVERAGE,
     MSG_CPC_3010_INSTANT, MSG_CPC_3010_STATUS, {"F1", "F2", "N"}},
    {"cpc_3022", "kiv2.cpc_3022", "cpc_3022.sim", MSG_CPC_3022_AVERAGE, MSG_CPC_3022_INSTANT,
     MSG_CPC_3022_STATUS, {"F1", "F2", "N"}},
    {"cpc_pulse", "kiv2.cpc_pulse", "cpc_pulse.sim", MSG_CPC_PULSE_AVERAGE, MSG_CPC_PULSE_INSTANT,
     MSG_CPC_PULSE_STATUS, {"F", "N"}},
    {"cpc_3703", "kiv2.cpc_3703", "cpc_3703.sim", MSG_CPC_3703_AVERAGE, MSG_CPC_3703_INSTANT,
     MSG_CPC_3703_STATUS, {"F", "N"}},
    {"cpc_3775", "kiv2.cpc_3775", "cpc_3775.sim", MSG_CPC_3775_AVERAGE, MSG_CPC_3775_INSTANT,
     MSG_CPC_3775_STATUS, {"F1", "F2", "N"}},
    {"cpc_3781", "kiv2.cpc_3781", "cpc_3781.sim", MSG_CPC_3781_AVERAGE, MSG_CPC_3781_INSTANT,
     MSG_CPC_3781_STATUS, {"F1", "F2", "N"}},
    {"cpc_3783", "kiv2.cpc_3783", "cpc_3783.sim", MSG_CPC_3783_AVERAGE, MSG_CPC_3783_INSTANT,
     MSG_CPC_3783_STATUS, {"F1", "F2", "N"}},
};

// googletest finds this overload by argument lookup and prints the name in a failure instead of
// the bytes of the struct.
void PrintTo(const Model &m, std::ostream *os)
{
    *os << m.name;
}

class CounterFamily : public CounterStation, public ::testing::WithParamInterface<Model> {
protected:
    void SetUp() override { CounterStation::SetUp(); }
    void TearDown() override { CounterStation::TearDown(); }
    // The model's average: start, mean, deviation (the same 24 bytes in every model here).
    struct Avg {
        // Messages of different types are read through this one layout, so a model belongs in
        // MODELS only if its average is exactly these three doubles in this order.
        double start_time, concentration, stddev_concentration;
    };
};

TEST_P(CounterFamily, AveragesAtEachBoundaryAndNoneWhileBypassed)
{
    const Model &m = GetParam();
    device(m.profile);
    start_client(m.program);
    ASSERT_TRUE(wait_status_of(m.status, {1, 0}));
    ASSERT_TRUE(more(m.instant, 3));

    double t = 1.8e9;
    // k is also the number of averages expected so far. The boundaries fall at 1.8e9 and 1.8e9 +
    // 600, and t leaves the loop at 1.8e9 + 1200, ready for the bypass.
    for (size_t k = 1; k <= 2; ++k, t += 600) {
        ASSERT_TRUE(send_new_average(*probe, t));
        ASSERT_TRUE(wait_count(m.average, k));
        ASSERT_TRUE(wait_count(MSG_COMMON_CNC_AVERAGE, k));
        Avg a = from_client<Avg>(m.average).back();
        NET_COMMON_CNC_Avg common = from_client<NET_COMMON_CNC_Avg>(MSG_COMMON_CNC_AVERAGE).back();
        EXPECT_EQ(a.start_time, t);
        EXPECT_EQ(common.start_time, t);
        EXPECT_EQ(common.avg, a.concentration);
        DataRecord r;
        DataFile f;
        ASSERT_TRUE(wait_record("a", t, r, f)) << t;
        EXPECT_EQ(f.columns["a"], m.record_a);
        EXPECT_EQ(f.value(r, m.record_a.front()), "0000");
        // Only the second period must have a mean: the three instants awaited at the end of the
        // first pass all came after its boundary. The tolerance leaves room for an "N" written
        // with one decimal, where rounding moves it by at most 0.05.
        if (k == 2) {
            EXPECT_NE(a.concentration, 9.999e-99) << "readings came in the period";
            EXPECT_NEAR(std::stod(f.value(r, "N")), a.concentration, 0.051);
        }
        ASSERT_TRUE(more(m.instant, 3));
    }

    // The bypass holds: the period it began in ends, and the next admits nothing.
    NET_LOG_AVG_Bypass bypass = {};
    bypass.bypassed = TRUE;
    bypass.flush_until = -1;
    ASSERT_TRUE(probe->send(MSG_LOG_AVG_BYPASS, 1, nullptr, &bypass, sizeof bypass));
    settle(t + 1);
    // This boundary closes a period that may still hold readings from before the bypass, so its
    // average is only counted and its value is left unchecked.
    ASSERT_TRUE(send_new_average(*probe, t));
    ASSERT_TRUE(wait_count(m.average, 3));
    // Instants keep coming under the bypass. Waiting for three of them shows that the missing mean
    // at 1.8e9 + 1800 comes from the averaging control and not from a lack of readings.
    ASSERT_TRUE(more(m.instant, 3));
    t += 600;
    ASSERT_TRUE(send_new_average(*probe, t));
    ASSERT_TRUE(wait_count(m.average, 4));
    ASSERT_TRUE(wait_count(MSG_COMMON_CNC_AVERAGE, 4));
    Avg none = from_client<Avg>(m.average).back();
    EXPECT_EQ(none.start_time, t);
    EXPECT_EQ(none.concentration, 9.999e-99);
    EXPECT_EQ(none.stddev_concentration, 9.999e-99);
    EXPECT_EQ(from_client<NET_COMMON_CNC_Avg>(MSG_COMMON_CNC_AVERAGE).back().avg, 9.999e-99);
    DataRecord r;
    DataFile f;
    ASSERT_TRUE(wait_record("a", t, r, f));
    EXPECT_NE(f.value(r, m.record_a.front()), "0000") << "the system flags show the bypass";
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// The silence is set before the client starts, so no answer ever reaches it. The whole list of
// statuses is compared, since waiting for {0, 0} would be met by the first and not show the
// second.
TEST_P(CounterFamily, ASilentCounterGetsTheStatusWithoutCommsTwice)
{
    const Model &m = GetParam();
    device(m.profile, {"silence on"});
    Process &p = start_client(m.program);
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Failed to initialize comms"));
    ASSERT_TRUE(probe->sync());
    EXPECT_EQ(statuses_of(m.status), (std::vector<CounterStatus>{{0, 0}, {0, 0}}));
    EXPECT_EQ(count(m.instant), 0u);
    NET_SERVER_InstrumentInfo ii;
    ASSERT_TRUE(registration(*probe, "CPC", ii));
    // rfind from position 0 tests for a prefix: "cpc_3010_passive" must register as "cpc_3010",
    // while "cpc_3022" registers under its own name.
    EXPECT_STREQ(ii.type, std::string(m.name).rfind("cpc_3010", 0) == 0 ? "cpc_3010" : m.name);
    p.stop();
    EXPECT_EQ(p.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Models, CounterFamily, ::testing::ValuesIn(MODELS),
                         [](const auto &info) { return std::string(info.param.name); });

struct Impossible {
    const char *name, *program, *profile, *fault;
};

// Each fault turns a reading negative; for the 3783, where 200 counts give N = 100, -200 would
// give -100. The 3022 has no row because a negative count ends its comms at once, without ten
// reports passed over. The BMI 1710 can stand here, though not in MODELS, because this test reads
// only the common messages.
const Impossible IMPOSSIBLE[] = {
    {"cpc_pulse", "kiv2.cpc_pulse", "cpc_pulse.sim", "set c1 -500"},
    {"cpc_3703", "kiv2.cpc_3703", "cpc_3703.sim", "set reading -1000"},
    {"cpc_3775", "kiv2.cpc_3775", "cpc_3775.sim", "set rcount -25000"},
    {"cpc_3781", "kiv2.cpc_3781", "cpc_3781.sim", "set count -2500"},
    {"cpc_3783", "kiv2.cpc_3783", "cpc_3783.sim", "set count -200"},
    {"cpc_bmi1710", "kiv2.cpc_bmi1710", "cpc_bmi1710.sim", "set concn -1234"},
};

void PrintTo(const Impossible &m, std::ostream *os)
{
    *os << m.name;
}

class ImpossibleReadings : public CounterStation,
                           public ::testing::WithParamInterface<Impossible> {};

// Every reading a bad report: the eleventh ends comms, and no N that is negative or not
// finite ever goes out as an instant or an average.
TEST_P(ImpossibleReadings, AreBadReportsWithoutN)
{
    const Impossible &m = GetParam();
    device(m.profile);
    start_client(m.program);
    // Comms must stand before the fault is set, as bad reports during the start would fail the
    // start instead of being counted up to the eleventh.
    ASSERT_TRUE(wait_count(MSG_COMMON_CNC_INSTANT, 2));
    dev->must(m.fault);
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Excessive bad reports", 1, 60.0));
    // The boundary is sent after comms have ended, so the average covers the period in which the
    // bad reports came.
    ASSERT_TRUE(send_new_average(*probe, 1.8e9));
    ASSERT_TRUE(wait_count(MSG_COMMON_CNC_AVERAGE, 1));
    // Zero is possible, as clean air gives it; infinity and NaN fail the test for finite numbers.
    auto possible = [](double n) { return UTIL_is_missing(n) || (std::isfinite(n) && n >= 0); };
    for (const auto &in : from_client<NET_COMMON_CNC_Instant>(MSG_COMMON_CNC_INSTANT)) {
        EXPECT_PRED1(possible, in.in);
        EXPECT_PRED1(possible, in.ra);
    }
    // A loop over an empty list would pass unnoticed; the counts awaited above make sure that both
    // loops have messages to check.
    for (const auto &a : from_client<NET_COMMON_CNC_Avg>(MSG_COMMON_CNC_AVERAGE))
        EXPECT_PRED1(possible, a.avg);
}

INSTANTIATE_TEST_SUITE_P(Models, ImpossibleReadings, ::testing::ValuesIn(IMPOSSIBLE),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
