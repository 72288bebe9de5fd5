// A line longer than a client's read buffer, sent by its simulated instrument between good
// reports: the client skips it as one bad report and goes on reading, without losing comms.
#include "test_optical.h"

#include <string>

using namespace kiv2test;

namespace {

struct Overlong {
    const char *program, *profile, *prefix;
    int instant;
    double rate;
    std::string line; // the bytes the instrument sends, as the simulator's "send" takes them
};

std::string repeated(char c, size_t n)
{
    return std::string(n, c);
}

const Overlong g_cases[] = {
    {"hygrometer", "hygrometer.sim", "HYG", MSG_HYGROMETER_INSTANT, 10,
     "01 DP 5.3 T 21.4 RH 37.2 " + repeated('x', 300) + "\\n\\r"},
    {"capsR", "caps.sim", "CAPS", MSG_CAPS_INSTANT, 10, repeated('7', 300) + "\\n\\r"},
    {"gps", "gps.sim", "GPS", MSG_GPS_INSTANT, 2, "$GPTXT," + repeated('A', 300) + "\\r\\n"},
    {"lasair", "lasair.sim", "LASAIR", MSG_LASAIR_INSTANT, 10,
     "\\x02" + repeated('1', 1100) + "\\x03"},
};

void PrintTo(const Overlong &k, std::ostream *os)
{
    *os << k.program;
}

class SerialOverlong : public OpticalStation, public ::testing::WithParamInterface<Overlong> {};

TEST_P(SerialOverlong, IsOneBadReportAndCommsStay)
{
    const Overlong &k = GetParam();
    prefix = k.prefix;
    start_station(k.rate);
    device(k.profile);
    client(k.program);
    ASSERT_TRUE(wait_count(k.instant, 1, 90));
    dev->must("send \"" + k.line + "\"");
    size_t n = count(k.instant);
    ASSERT_TRUE(wait_count(k.instant, n + 3, 90));
    for (const std::string &t : texts())
        EXPECT_EQ(t.find("Comms lost"), std::string::npos) << t;
}

INSTANTIATE_TEST_SUITE_P(Clients, SerialOverlong, ::testing::ValuesIn(g_cases),
                         [](const auto &info) { return std::string(info.param.program); });

} // namespace
