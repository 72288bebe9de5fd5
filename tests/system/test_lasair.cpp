// kiv2.lasair against the simulated Lasair counter with the real servers: the concentrations
// and flow of each block, the bin bounds from the header or the configuration, bad
// checksums, a broken volume, and the averages with their record.
#include "test_optical.h"

using namespace kiv2test;

namespace {

constexpr double RATE = 10.0;
const double LITRES = 0.1 * 28.3168466; // the profile's volume, 0.1 ft^3
const double COUNTS[8] = {1500, 900, 400, 120, 40, 10, 2, 0};

class Lasair : public OpticalStation {
protected:
    void SetUp() override { start_station(RATE); }
    void start(const std::vector<std::string> &commands = {}, const std::string &keys = "")
    {
        device("lasair.sim", commands);
        client("lasair", keys);
    }
    std::vector<NET_LASAIR_Info> infos() const { return from_client<NET_LASAIR_Info>(MSG_LASAIR_INFO); }
};

TEST_F(Lasair, BlockGivesConcentrationsFlowAndTotal)
{
    start();
    ASSERT_TRUE(wait_count(MSG_LASAIR_INSTANT, 2));
    NET_LASAIR_Instant in = from_client<NET_LASAIR_Instant>(MSG_LASAIR_INSTANT).back();
    double total = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(in.dN[i], COUNTS[i] / (LITRES * 1000), 1e-9) << "bin " << i + 1;
        total += in.dN[i];
    }
    EXPECT_NEAR(in.N, total, 1e-9);
    EXPECT_NEAR(in.Q, 0.1 * 28.3168466, 1e-9);
    EXPECT_NEAR(in.V_laser, 4.98, 1e-9);
    EXPECT_EQ(in.manifold, 1);
    ASSERT_TRUE(wait_count(MSG_COMMON_CNC_INSTANT, 2));
    EXPECT_NEAR(from_client<NET_COMMON_CNC_Instant>(MSG_COMMON_CNC_INSTANT).back().in, total, 1e-9);
    EXPECT_EQ(from_client<NET_LASAIR_Status>(MSG_LASAIR_STATUS).back().have_comms, 1);

    // The header names the 1001: its bounds, announced once however many blocks follow.
    ASSERT_TRUE(wait_count(MSG_LASAIR_INSTANT, 4));
    ASSERT_EQ(infos().size(), 1u);
    const double want[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.7, 1.0, 2.0};
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(infos()[0].D[i], want[i]);

    // An average: 143 and 37 with the mean total, and record "a".
    double t = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, t));
    ASSERT_TRUE(wait_count(MSG_COMMON_CNC_AVERAGE, 1));
    NET_LASAIR_Avg avg = from_client<NET_LASAIR_Avg>(MSG_LASAIR_AVERAGE).back();
    EXPECT_NEAR(avg.N, total, 1e-6);
    EXPECT_NEAR(avg.Q, 0.1 * 28.3168466, 1e-9);
    EXPECT_NEAR(from_client<NET_COMMON_CNC_Avg>(MSG_COMMON_CNC_AVERAGE).back().avg, total, 1e-6);
    DataRecord r;
    DataFile f;
    ASSERT_TRUE(wait_record("a", t, r, f));
    EXPECT_EQ(f.value(r, "Nb1s"), "00.10");
    EXPECT_EQ(f.value(r, "Q"), "002.832");
}

// The bounds announced, once, after a few blocks.
void expect_bounds(const std::vector<NET_LASAIR_Info> &infos, const double (&want)[8])
{
    ASSERT_EQ(infos.size(), 1u);
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(infos[0].D[i], want[i]) << "bin " << i + 1;
}

TEST_F(Lasair, HeaderWith1510SelectsThe1510NotThe510)
{
    start({"set header \"LASAIR 1510 counter\""});
    ASSERT_TRUE(wait_count(MSG_LASAIR_INSTANT, 3));
    expect_bounds(infos(), {0.15, 0.2, 0.3, 0.5, 0.7, 1.0, 2.0, 5.0});
}

TEST_F(Lasair, ConfiguredModelAndSizeOverrideTheHeader)
{
    start({}, "Model = 510\nSizes;1 = 0.12\nSizes;9 = 7\n");
    ASSERT_TRUE(wait_count(MSG_LASAIR_INSTANT, 3));
    expect_bounds(infos(), {0.12, 0.2, 0.3, 0.5, 0.7, 1.0, 2.0, 5.0});
}

TEST_F(Lasair, WrongChecksumsAreBadReports)
{
    start();
    ASSERT_TRUE(wait_count(MSG_LASAIR_INSTANT, 1));
    dev->must("badsum on");
    ASSERT_TRUE(wait_monitor(*probe, "OPC: Excessive bad reports", 1, 180));
    size_t instants = count(MSG_LASAIR_INSTANT);
    EXPECT_LE(instants, 2u); // the blocks with wrong sums published nothing
    EXPECT_EQ(from_client<NET_LASAIR_Status>(MSG_LASAIR_STATUS).back().have_comms, 0);
}

TEST_F(Lasair, ZeroVolumeGivesMissingConcentrations)
{
    start({"set volume 0"});
    ASSERT_TRUE(wait_count(MSG_LASAIR_INSTANT, 2));
    NET_LASAIR_Instant in = from_client<NET_LASAIR_Instant>(MSG_LASAIR_INSTANT).back();
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(UTIL_is_missing(in.dN[i])) << in.dN[i];
    EXPECT_TRUE(UTIL_is_missing(in.N));
    EXPECT_NEAR(in.Q, 0.1 * 28.3168466, 1e-9); // the flow still stands
}

} // namespace
