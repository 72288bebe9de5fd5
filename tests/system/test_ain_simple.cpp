// kiv2.ain_simple against a simulated line instrument with the real servers: the poll, the
// values of each line in the one-second instants and as named channels, the averages and
// record "a", and the settings it must survive.
#include "test_small_clients.h"

using namespace kiv2test;

namespace {

// The poll is a carriage return, written with the escape of a byte's value.
const std::string POLL = "Parser;Poll = \"\\\\x0D\"\n";
const std::string KEYS = POLL + "CountAIChannels = 2\nvar;Tamb = 1\n";

class AinSimple : public SmallClientStation {
protected:
    void SetUp() override
    {
        start_station(10.0);
        device("ain_simple");
    }
    std::vector<NET_AINSIMPLE_Instant> instants() const
    {
        return from_client<NET_AINSIMPLE_Instant>(MSG_AINSIMPLE_INSTANT);
    }
    // Waits for `n` instants; `seen` gets the clock at which each was first seen here, which
    // is no earlier than the client's reading of the clock when it sent that instant.
    bool wait_instants(size_t n, std::vector<double> &seen)
    {
        return probe->wait_for([&](auto &) {
            while (seen.size() < count(MSG_AINSIMPLE_INSTANT))
                seen.push_back(UTIL_ftime());
            return seen.size() >= n;
        });
    }
    // The value of channel `name` in the last message of `type` (MSG_IO_*) that holds it.
    bool channel_value(int type, const std::string &name, double &value) const
    {
        bool found = false;
        for (const auto &m : from_client<NET_IO_MultiReal>(type))
            for (uint32_t i = 0; i < std::min<uint32_t>(m.n, 64); ++i)
                if (name == m.chans[i].name) {
                    value = m.chans[i].val;
                    found = true;
                }
        return found;
    }
};

TEST_F(AinSimple, LinesBecomeChannelsInstantsAndAverages)
{
    client("ain_simple", KEYS);
    std::vector<double> seen;
    ASSERT_TRUE(wait_instants(3, seen));
    auto in = instants();
    EXPECT_EQ(in[0].analog_in.n_ch, 2);
    EXPECT_EQ(double(in[0].analog_in.ch[0]), 1.0);
    EXPECT_EQ(double(in[0].analog_in.ch[1]), 2.5);
    EXPECT_EQ(double(in[0].analog_in.ch[2]), MISSING_VALUE);
    EXPECT_EQ(double(in[2].ra_analog_in.ch[1]), 2.5);
    // Each instant carries the time it was due, and the next falls due one second after the
    // client sent it: after that due time plus one, and no later than it was seen plus one.
    for (size_t i = 0; i + 1 < 3; ++i) {
        EXPECT_GE(in[i + 1].start_time, in[i].start_time + 1.0) << i;
        EXPECT_LE(in[i + 1].start_time, seen[i] + 1.0) << i;
    }
    double tamb = 0;
    ASSERT_TRUE(probe->wait_for([&](auto &) { return channel_value(MSG_IO_INSTANT, "Tamb", tamb); }));
    EXPECT_EQ(tamb, 2.5);
    // The poll "\x0D" is a carriage return, and nothing else is sent.
    std::string heard = dev->received();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.find_first_not_of('\r'), std::string::npos) << heard;

    const double t = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, t));
    ASSERT_TRUE(wait_count(MSG_AINSIMPLE_AVERAGE, 1));
    auto avg = from_client<NET_AINSIMPLE_Avg>(MSG_AINSIMPLE_AVERAGE).back();
    EXPECT_EQ(double(avg.start_time), t);
    EXPECT_NEAR(double(avg.ain.ch[0]), 1.0, 1e-12);
    EXPECT_NEAR(double(avg.ain.ch[1]), 2.5, 1e-12);
    ASSERT_TRUE(wait_count(MSG_IO_AVG, 1));
    ASSERT_TRUE(channel_value(MSG_IO_AVG, "Tamb", tamb));
    EXPECT_NEAR(tamb, 2.5, 1e-12);
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", t, a, f));
    EXPECT_EQ(f.columns["a"], (std::vector<std::string>{"F", "Tamb"}));
    EXPECT_EQ(f.value(a, "Tamb"), "002.5000");
}

// Lines it must survive: a rejected line changes no value, and the eleventh ends comms.
TEST_F(AinSimple, BadLinesChangeNothingAndEndComms)
{
    client("ain_simple", KEYS);
    ASSERT_TRUE(wait_count(MSG_AINSIMPLE_INSTANT, 2));
    dev->must("set report \"7.0\"");
    ASSERT_TRUE(wait_monitor(*probe, "AIN_SIMPLE: Excessive bad reports"));
    ASSERT_TRUE(wait_monitor(*probe, "AIN_SIMPLE: Comms lost"));
    for (const auto &i : instants()) {
        EXPECT_NE(double(i.analog_in.ch[0]), 7.0);
    }
    dev->must("set report \"\\\"\\\" 3.5\"");
    ASSERT_TRUE(wait_monitor(*probe, "AIN_SIMPLE: Comms restored", 1, 60.0));
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        auto in = instants();
        return !in.empty() && in.back().analog_in.ch[1] == 3.5;
    }));
    EXPECT_EQ(double(instants().back().analog_in.ch[0]), MISSING_VALUE);
}

TEST_F(AinSimple, SettingsItMustSurvive)
{
    struct Case {
        const char *what, *keys, *stderr_text;
        std::vector<std::string> columns;
    } cases[] = {
        {"100 channels are 64", "CountAIChannels = 100\nvar;Tamb = 1\n",
         "CountAIChannels 100 is above 64: using 64 channels", {"F", "Tamb"}},
        {"a negative line length is the default", "CountAIChannels = 2\nParser;MaximumLength = -5\nvar;Tamb = 1\n",
         nullptr, {"F", "Tamb"}},
        {"no var subtree: the flags alone", "CountAIChannels = 2\n", nullptr, {"F"}},
        {"a channel that is no number", "CountAIChannels = 2\nvar;Tamb = x\nvar;P = 0\n",
         "Variable \"Tamb\": channel \"x\" is no number; not defined", {"F", "P"}},
        {"a channel not below the count", "CountAIChannels = 2\nvar;Tamb = 2\nvar;P = 0\n",
         "Variable \"Tamb\": channel 2 is not below CountAIChannels 2; not defined", {"F", "P"}},
    };
    std::string line64;
    for (int i = 0; i < 64; ++i)
        line64 += std::to_string(i) + " ";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dev->must("set report \"" + std::string(&c == cases ? line64 : "1.0 2.5") + "\"");
        Process &p = client("ain_simple", POLL + c.keys);
        if (c.stderr_text) {
            EXPECT_NE(p.err_text().find(prefix + ": " + c.stderr_text), std::string::npos)
                << p.err_text();
        }
        size_t n = count(MSG_AINSIMPLE_INSTANT);
        ASSERT_TRUE(wait_count(MSG_AINSIMPLE_INSTANT, n + 2));
        EXPECT_EQ(instants().back().analog_in.n_ch, &c == cases ? 64 : 2);
        const double t = 1.8e9 + 600 * double(&c - cases);
        ASSERT_TRUE(send_new_average(*probe, t));
        DataRecord a;
        DataFile f;
        ASSERT_TRUE(wait_record("a", t, a, f));
        EXPECT_EQ(f.columns["a"], c.columns);
        p.stop();
        EXPECT_EQ(p.wait_exit(), 0);
        system(("rm -rf " + st.datadir() + "/*").c_str());
    }
}

} // namespace
