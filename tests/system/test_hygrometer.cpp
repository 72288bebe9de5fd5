// kiv2.hygrometer against the simulated hygrometer with the real servers: every line as an
// instant, the lines left out of the averages, the average record and message, the status of
// the alarm and the balance cycle, bad lines and lost comms.
#include "test_small_clients.h"

#include <cmath>

using namespace kiv2test;

namespace {

struct HygStatus {
    int abc_cycle, alarm, have_comms;
    bool operator==(const HygStatus &) const = default;
};
std::ostream &operator<<(std::ostream &os, const HygStatus &s)
{
    return os << "{" << s.abc_cycle << "," << s.alarm << "," << s.have_comms << "}";
}

class Hygrometer : public SmallClientStation {
protected:
    void SetUp() override
    {
        start_station(10.0);
        device("hygrometer");
    }
    std::vector<HygStatus> statuses() const
    {
        std::vector<HygStatus> out;
        for (const auto &s : from_client<NET_HYGROMETER_Status>(MSG_HYGROMETER_STATUS))
            out.push_back({s.abc_cycle, s.alarm, s.have_comms});
        return out;
    }
    bool wait_last_status(const HygStatus &s)
    {
        return probe->wait_for([&](auto &) {
            auto all = statuses();
            return !all.empty() && all.back() == s;
        });
    }
    std::vector<NET_HYGROMETER_Instant> instants() const
    {
        return from_client<NET_HYGROMETER_Instant>(MSG_HYGROMETER_INSTANT);
    }
};

TEST_F(Hygrometer, LinesBecomeInstantsAndAveragesLeavingOutTheFirstAfterAStartOrACycle)
{
    client("hygrometer");
    ASSERT_TRUE(more(MSG_HYGROMETER_INSTANT, 3));
    auto in = instants();
    // The first line after the start of comms is published but not averaged.
    EXPECT_EQ(in[0].T, 21.4);
    EXPECT_EQ(in[0].Td, 5.3);
    EXPECT_EQ(in[0].rh, 37.2);
    EXPECT_EQ(in[0].T_avg, MISSING_VALUE);
    EXPECT_EQ(in[1].T_avg, 21.4);
    EXPECT_EQ(in[1].Td_avg, 5.3);
    EXPECT_EQ(in[1].rh_avg, 37.2);
    EXPECT_EQ(statuses(), (std::vector<HygStatus>{{0, 0, 0}, {0, 0, 1}}));

    // A cycle line and the data line right after it: the 50.0 enters no average.
    dev->must("send \"ABC CYCLE\\n\\r01 DP 1.0 T 50.0 RH 10.0\\n\\r\"");
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        for (const auto &i : instants())
            if (i.T == 50.0)
                return true;
        return false;
    }));
    ASSERT_TRUE(more(MSG_HYGROMETER_INSTANT, 2));
    for (const auto &i : instants()) {
        if (i.T == 50.0) {
            EXPECT_EQ(i.T_avg, 21.4);
        }
    }
    EXPECT_EQ(statuses(), (std::vector<HygStatus>{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 1}}));

    const double t = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, t));
    ASSERT_TRUE(wait_count(MSG_HYGROMETER_AVERAGE, 1));
    auto avg = from_client<NET_HYGROMETER_Avg>(MSG_HYGROMETER_AVERAGE).back();
    EXPECT_EQ(avg.start_time, t);
    EXPECT_NEAR(avg.T, 21.4, 1e-9);
    EXPECT_NEAR(avg.Td, 5.3, 1e-9);
    EXPECT_NEAR(avg.rh, 37.2, 1e-9);
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", t, a, f));
    EXPECT_EQ(f.columns["a"], (std::vector<std::string>{"F", "T", "Td", "U"}));
    EXPECT_EQ(f.value(a, "T"), "21.4");
    EXPECT_EQ(f.value(a, "Td"), "05.3"); // "*02.1f": two digits before the point
    EXPECT_EQ(f.value(a, "U"), "37.2");
    EXPECT_EQ(f.value(a, "F"), "0000");
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// Readings near the limits of a double: four of T = 1.7e308 and one of -1.7e308 average to a
// finite mean on the bus, and fields that would print hundreds of digits are written as
// the missing text.
TEST_F(Hygrometer, HugeReadingsGiveFiniteAveragesAndBoundedFields)
{
    client("hygrometer");
    ASSERT_TRUE(more(MSG_HYGROMETER_INSTANT, 3));
    const double t = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, t));
    ASSERT_TRUE(wait_count(MSG_HYGROMETER_AVERAGE, 1));
    auto lines_with = [&](double T) {
        size_t n = 0;
        for (const auto &i : instants())
            n += i.T == T;
        return n;
    };
    for (double T : {1.7e308, -1.7e308, 1.7e308}) {
        size_t before = lines_with(T);
        dev->must("set report \"01 DP 4e307 T " + std::string(T > 0 ? "" : "-") +
                  "1.7e308 RH 37.2\"");
        ASSERT_TRUE(probe->wait_for([&](auto &) { return lines_with(T) >= before + 2; }));
    }
    ASSERT_TRUE(send_new_average(*probe, t + 60));
    ASSERT_TRUE(wait_count(MSG_HYGROMETER_AVERAGE, 2));
    auto avg = from_client<NET_HYGROMETER_Avg>(MSG_HYGROMETER_AVERAGE).back();
    EXPECT_TRUE(std::isfinite(avg.T)) << avg.T;
    EXPECT_GT(avg.T, -1.7e308);
    EXPECT_LT(avg.T, 1.7e308);
    EXPECT_DOUBLE_EQ(avg.Td, 4e307);
    for (const auto &i : instants())
        EXPECT_TRUE(std::isfinite(i.T_avg) && std::isfinite(i.Td_avg)) << i.T_avg;
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", t + 60, a, f));
    EXPECT_EQ(f.value(a, "T"), "99.9");
    EXPECT_EQ(f.value(a, "Td"), "99.9");
    EXPECT_EQ(f.value(a, "U"), "37.2");
}

TEST_F(Hygrometer, AlarmAndCycleGoOutAsStatus)
{
    client("hygrometer");
    ASSERT_TRUE(wait_last_status({0, 0, 1}));
    dev->must("set report \"ALARM 01 DP 5.3 T 21.4 RH 37.2\"");
    ASSERT_TRUE(wait_last_status({0, 1, 1}));
    ASSERT_TRUE(more(MSG_HYGROMETER_INSTANT, 3));
    dev->must("send \"ALARM ABC CYCLE\\n\\r\"");
    ASSERT_TRUE(wait_last_status({1, 1, 1}));
    ASSERT_TRUE(wait_last_status({0, 1, 1}));
    dev->must("set report \"01 DP 5.3 T 21.4 RH 37.2\"");
    ASSERT_TRUE(wait_last_status({0, 0, 1}));
    ASSERT_TRUE(more(MSG_HYGROMETER_INSTANT, 3));
    // Each change once, nothing while the state holds.
    EXPECT_EQ(statuses(), (std::vector<HygStatus>{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1},
                                                  {0, 1, 1}, {0, 0, 1}}));
}

TEST_F(Hygrometer, BadLinesAndSilenceEndComms)
{
    client("hygrometer");
    ASSERT_TRUE(wait_last_status({0, 0, 1}));
    ASSERT_TRUE(wait_count(MSG_HYGROMETER_INSTANT, 2));
    // A value that is no number is published missing and averages nothing.
    dev->must("set report \"01 DP 5.3 T x RH 37.2\"");
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        auto in = instants();
        return !in.empty() && in.back().T == MISSING_VALUE;
    }));
    EXPECT_EQ(instants().back().T_avg, 21.4);
    // Short lines are bad reports: the eleventh ends comms.
    dev->must("set report \"01 DP 5.3 T 21.4\"");
    ASSERT_TRUE(wait_monitor(*probe, "HYGROMETER: Excessive bad reports"));
    ASSERT_TRUE(wait_monitor(*probe, "HYGROMETER: Comms lost"));
    ASSERT_TRUE(wait_last_status({0, 0, 0}));
    dev->must("set report \"01 DP 5.3 T 21.4 RH 37.2\"");
    ASSERT_TRUE(wait_monitor(*probe, "HYGROMETER: Comms restored"));
    ASSERT_TRUE(wait_last_status({0, 0, 1}));

    // A silent instrument: comms lost once, restored when it speaks again.
    size_t lost = count_monitor(*probe, "HYGROMETER: Comms lost");
    dev->must("silence on");
    ASSERT_TRUE(wait_monitor(*probe, "HYGROMETER: Comms lost", lost + 1));
    ASSERT_TRUE(wait_last_status({0, 0, 0}));
    dev->must("silence off");
    ASSERT_TRUE(wait_monitor(*probe, "HYGROMETER: Comms restored", 2, 60.0));
    ASSERT_TRUE(wait_last_status({0, 0, 1}));
    EXPECT_EQ(count_monitor(*probe, "HYGROMETER: Comms lost"), lost + 1);
}

} // namespace
