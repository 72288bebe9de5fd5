// kiv2.cpc_bmi1710 against the simulated BMI 1710 counter: a report of three labelled lines
// gives the instant with its scaled quantities and fill count, the average message carries
// the period means and Ng, and a line without a measured label loses comms.
#include "test_counter_station.h"

using namespace kiv2test;

namespace {

using Bmi1710 = CounterStation;

TEST_F(Bmi1710, ThreeLabelledLinesGiveTheInstantAndTheAverage)
{
    device("cpc_bmi1710.sim");
    start_client("kiv2.cpc_bmi1710");
    ASSERT_TRUE(more(MSG_CPC_BMI1710_INSTANT, 2));
    auto in = from_client<NET_CPC_BMI1710_Instant>(MSG_CPC_BMI1710_INSTANT).back();
    EXPECT_EQ(in.in.N, 1234);
    EXPECT_DOUBLE_EQ(in.in.PCT1, 20);
    EXPECT_DOUBLE_EQ(in.in.PCT4, 25);
    EXPECT_DOUBLE_EQ(in.in.Q1, 1.0);
    EXPECT_DOUBLE_EQ(in.in.Q2, 0.3);
    EXPECT_EQ(in.in.Tu, 25.0);
    EXPECT_EQ(in.fill_count, 17);
    EXPECT_EQ(double(in.in.start_time), in.start_time);
    auto common = from_client<NET_COMMON_CNC_Instant>(MSG_COMMON_CNC_INSTANT).back();
    EXPECT_EQ(common.in, 1234);

    const double T = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, T));
    ASSERT_TRUE(more(MSG_CPC_BMI1710_INSTANT, 2));
    const double T2 = T + 10;
    ASSERT_TRUE(send_new_average(*probe, T2));
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", T2, a, f));
    EXPECT_EQ(f.columns["a"], (std::vector<std::string>{"F", "N", "Tu", "T1", "T2", "T3", "T4", "Q1",
                                                        "Q2", "PCT1", "PCT2", "PCT3", "PCT4",
                                                        "PCT5"}));
    EXPECT_DOUBLE_EQ(std::stod(f.value(a, "PCT1")), 20);
    EXPECT_EQ(f.header.front(), "!fil;kiv2;revision,$Revision: 3802 $ Sep 12 2012 17:49:54");
    ASSERT_TRUE(wait_count(MSG_CPC_BMI1710_AVERAGE, 2));
    auto avg = from_client<NET_CPC_BMI1710_Reading>(MSG_CPC_BMI1710_AVERAGE).back();
    EXPECT_EQ(avg.start_time, T2);
    EXPECT_EQ(avg.N, 1234);
    EXPECT_EQ(avg.Ng, 0);
    EXPECT_DOUBLE_EQ(avg.Q1, 1.0);
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// A report line holding only the fill count is no reading: comms are lost.
TEST_F(Bmi1710, ALineOfOnlyTheFillCountLosesComms)
{
    device("cpc_bmi1710.sim");
    start_client("kiv2.cpc_bmi1710");
    ASSERT_TRUE(more(MSG_CPC_BMI1710_INSTANT, 1));
    dev->must("set line3 FILLC=21");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms lost"));
    auto s = from_client<NET_CPC_BMI1710_Status>(MSG_CPC_BMI1710_STATUS);
    EXPECT_EQ(s.back().have_comms, 0);
}

} // namespace
