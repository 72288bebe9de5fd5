// The channel layer on a real bus: the cache that follows the channel messages, set requests
// to output sets, digital set requests, input sets that publish, average and log their
// channels, and resend requests.
#include "bus_probe.h"
#include "io.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kiv2test;

namespace {

// The lookups take no link, so the cache belongs to the whole process. Setting it up and clearing
// it around each test keeps one test's channels from showing in the next. The probes are locals of
// the tests and are gone before IO_cleanup runs.
class Channels : public ::testing::Test {
protected:
    void SetUp() override
    {
        station.export_env();
        start_msgd(station);
        ASSERT_TRUE(IO_init());
    }
    void TearDown() override { IO_cleanup(); }

    // Builds a channel message with n serving as both the count and the next free slot. The caller
    // must pass names that fit the name field and no more pairs than chans holds.
    static NET_IO_MultiReal values(FTIME t, std::initializer_list<std::pair<const char *, double>> chans)
    {
        NET_IO_MultiReal m = {};
        m.curtime = t;
        for (auto &[name, v] : chans) {
            strcpy(m.chans[m.n].name, name);
            m.chans[m.n++].val = v;
        }
        return m;
    }

    Station station;
};

TEST_F(Channels, TheCacheFollowsEveryOwnerAndForgetsOneThatLeaves)
{
    BusProbe console("CLIENT");
    ASSERT_TRUE(IO_register_link(console.link()));
    ASSERT_TRUE(IO_register_link(console.link())); // twice changes nothing
    {
        // The inner block ends this owner's life: its destructor leaves the bus, and the server's
        // notice of that is what the console waits for below.
        BusProbe owner("AIN1");
        ASSERT_TRUE(owner.send(MSG_IO_INSTANT, 1, nullptr, values(10, {{"T1", 21.5}, {"RH", 40.0}})));
        ASSERT_TRUE(owner.send(MSG_IO_RUNNINGAVG, 1, nullptr, values(10, {{"T1", 21.0}})));
        ASSERT_TRUE(owner.send(MSG_IO_AVG, 1, nullptr, values(0, {{"T1", 20.0}})));
        // The average is sent last, so once it is here the test counts on the two earlier messages
        // being in the cache too.
        ASSERT_TRUE(console.wait_type(MSG_IO_AVG));
        EXPECT_EQ(IO_lookup("T1"), 21.5);
        EXPECT_EQ(IO_lookup("RH"), 40.0);
        EXPECT_EQ(IO_lookup_runningavg("T1"), 21.0);
        EXPECT_EQ(IO_lookup_avg("T1"), 20.0);
        // RH came only as an instant value; the three kinds of value are kept apart, and one does
        // not stand in for another.
        EXPECT_EQ(IO_lookup_runningavg("RH"), MISSING_VALUE);
        EXPECT_EQ(IO_lookup("t1"), MISSING_VALUE); // names are compared exactly
        EXPECT_EQ(IO_lookup("NONE"), MISSING_VALUE);
        EXPECT_EQ(IO_lookup(nullptr), MISSING_VALUE);

        // A count beyond the array reads the 64 entries and no further.
        NET_IO_MultiReal wide = {};
        for (int i = 0; i < 64; i++) {
            snprintf(wide.chans[i].name, sizeof wide.chans[i].name, "C%d", i);
            wide.chans[i].val = i;
        }
        wide.n = 100000;
        ASSERT_TRUE(owner.send(MSG_IO_INSTANT, 1, nullptr, wide));
        // Waits on the cache rather than on the message type, as an instant message from this
        // owner has come before. C63 is the last entry of the array, so its value shows that the
        // array was read to the end.
        ASSERT_TRUE(console.wait_for([](const std::vector<BusMessage> &) { return IO_lookup("C63") == 63.0; }));
    }
    ASSERT_TRUE(console.wait_type(MSG_NOTIFY_CLIENT_TERMINATE, "AIN1"));
    // T1 and C0 came in different messages, yet both go with their owner.
    EXPECT_EQ(IO_lookup("T1"), MISSING_VALUE);
    EXPECT_EQ(IO_lookup("C0"), MISSING_VALUE);
}

struct SetTarget {
    std::vector<std::pair<std::string, double>> got;
};

// Global because define_output is given no user pointer through which a test could pass its own
// target.
SetTarget g_target;

void take_set(const char *name, void *pd, double value)
{
    static_cast<SetTarget *>(pd)->got.emplace_back(name, value);
}

// Called for the configured channels while the set is built; a channel left invalid gets no set
// requests. PumpB with the value "off" is refused this way, while an empty or a null value is
// accepted.
void define_output(IO_real_output_var_defn *def)
{
    def->valid = def->value == nullptr || strcmp(def->value, "off") != 0;
    def->set = take_set;
    def->set_pd = &g_target;
}

TEST_F(Channels, SetRequestsReachTheOutputSetsOfTheirOwner)
{
    g_target.got.clear();
    CONF_node *tree = CONF_alloc();
    CONF_set(tree, "AOT;PumpA", "");
    CONF_set(tree, "AOT;PumpB", "off");
    CONF_set(tree, "AOT;Heater", "");
    BusProbe owner("IOLOAD"), pid("PID"), other("POSITIONER");
    owner.filter(-1, nullptr, "io");
    IO_real_output_def set = {};
    // The link may be registered before the set is built, as the positioner does it.
    ASSERT_TRUE(IO_real_output_register_link(&set, owner.link()));
    // Runs after the link was registered and must not lose that registration, since the requests
    // below arrive over it.
    ASSERT_TRUE(IO_real_output_init(&set));
    ASSERT_TRUE(IO_real_output_build(&set, CONF_lookup_tree(tree, "AOT"), define_output));
    // The tree goes as soon as the set is built, so the set may not keep pointers into it.
    CONF_free(tree);

    // Success means only that the request went out: names that no set here knows also return true.
    // MISSING_VALUE travels like any other value, and a name of 32 characters is refused.
    ASSERT_TRUE(IO_set(pid.link(), "PumpA", 2.5));
    ASSERT_TRUE(IO_set(pid.link(), "PumpB", 1.0));    // not defined
    ASSERT_TRUE(IO_set(pid.link(), "Elsewhere", 1.0)); // not ours
    ASSERT_TRUE(IO_set(pid.link(), "Heater", MISSING_VALUE));
    EXPECT_FALSE(IO_set(pid.link(), std::string(32, 'x').c_str(), 1.0));
    ASSERT_TRUE(owner.wait_for([](const std::vector<BusMessage> &) { return g_target.got.size() >= 2; }));
    // Two calls are expected; the sync gives a wrong third one the chance to arrive before the
    // count is checked.
    owner.sync();
    ASSERT_EQ(g_target.got.size(), 2u);
    EXPECT_EQ(g_target.got[0], std::make_pair(std::string("PumpA"), 2.5));
    EXPECT_EQ(g_target.got[1].first, "Heater");
    EXPECT_EQ(g_target.got[1].second, MISSING_VALUE);

    // A program that only registered its link with the cache gets its set requests too.
    g_target.got.clear();
    BusProbe plain("GENERICPID");
    ASSERT_TRUE(IO_register_link(plain.link()));
    // The set was never given this link, yet its callback runs: requests heard on a link known to
    // the cache are offered to the process's output sets.
    ASSERT_TRUE(IO_set(other.link(), "PumpA", 7.0));
    ASSERT_TRUE(plain.wait_for([](const std::vector<BusMessage> &) { return !g_target.got.empty(); }));

    // After the delete the request still crosses the bus, so a target that stays empty shows that
    // the set no longer takes part.
    IO_real_output_delete(&set);
    EXPECT_EQ(set.impl, nullptr);
    g_target.got.clear();
    ASSERT_TRUE(IO_set(other.link(), "PumpA", 8.0));
    ASSERT_TRUE(owner.wait_type(MSG_IO_SET_REAL, "POSITIONER"));
    owner.sync();
    EXPECT_TRUE(g_target.got.empty());
}

TEST_F(Channels, DigitalSetRequestsNameTheirChannelsBitByBit)
{
    BusProbe filter("FILTER"), dlogger("CR1000");
    dlogger.filter(-1, nullptr, "io,output");
    // A name's position is its bit: Bypass is bit 0, Filter1 bit 1, Filter3 bit 3. The empty name
    // keeps bit 2 in place, so later names do not move down. The value 0x5 has bits 0 and 2 set
    // and is passed on unchanged, though bit 2 has no name.
    ASSERT_TRUE(IO_set_digital(filter.link(), "Bypass;Filter1;;Filter3", 0x5, 0xF));
    ASSERT_TRUE(dlogger.wait_type(MSG_IO_SET_DIGITAL, "FILTER"));
    NET_IO_DigitalOut out;
    memcpy(&out, dlogger.received().back().data.data(), sizeof out);
    EXPECT_STREQ(out.info[0].name, "Bypass");
    EXPECT_STREQ(out.info[1].name, "Filter1");
    EXPECT_STREQ(out.info[2].name, "");
    EXPECT_STREQ(out.info[3].name, "Filter3");
    EXPECT_STREQ(out.info[4].name, "");
    EXPECT_EQ(out.val, 0x5u);
    EXPECT_EQ(out.mask, 0xFu);

    // D0 to D32 are 33 names, one more than the 32 bits of the mask. Cutting at the last semicolon
    // drops D32, and the remaining 32 are accepted.
    std::string many;
    for (int i = 0; i < 33; i++)
        many += (i ? ";" : "") + std::string("D") + std::to_string(i);
    EXPECT_FALSE(IO_set_digital(filter.link(), many.c_str(), 0, ~0u));
    EXPECT_FALSE(IO_set_digital(filter.link(), std::string(40, 'n').c_str(), 0, 1));
    many = many.substr(0, many.rfind(';')); // 32 names fit
    EXPECT_TRUE(IO_set_digital(filter.link(), many.c_str(), 0, ~0u));

    ASSERT_TRUE(IO_request_resend_digital(filter.link()));
    ASSERT_TRUE(IO_request_resend_real(filter.link()));
    BusProbe &watch = dlogger;
    watch.sync();
    // Two, for the two accepted calls: the refused ones put nothing on the bus, and a resend
    // request is not itself a set request.
    EXPECT_EQ(watch.count(MSG_IO_SET_DIGITAL), 2u);
}

// More than the 64 channels that one message holds, so that a full set has to be split.
double g_inputs[70];

// The pointer carries the channel's index itself, not an address; define_input packs it the same
// way.
BOOL read_input(const char *, void *pd, double *value)
{
    *value = g_inputs[reinterpret_cast<intptr_t>(pd)];
    return TRUE;
}

// Returning early leaves the definition as it was handed in, which keeps the channel out of the
// set. That happens to a node without a value, where atoi would otherwise get a null pointer, and
// to numbers outside g_inputs, such as 99. Only channel 0 names a format, so the others show the
// default.
void define_input(IO_real_input_var_defn *def)
{
    if (!def->channel)
        return;
    int ch = atoi(def->channel);
    if (ch < 0 || ch >= 70)
        return;
    def->valid = TRUE;
    def->get = read_input;
    def->get_pd = reinterpret_cast<void *>(intptr_t(ch));
    def->def_fmt = ch == 0 ? "*@02.1f" : nullptr;
}

// Keyed by name, so the comparisons do not depend on the order of the channels in the message.
std::map<std::string, double> channels_of(const BusMessage &m)
{
    NET_IO_MultiReal v;
    memcpy(&v, m.data.data(), sizeof v);
    std::map<std::string, double> out;
    for (unsigned i = 0; i < v.n; i++)
        out[v.chans[i].name] = v.chans[i].val;
    return out;
}

TEST_F(Channels, InputSetsPublishAverageAndLogTheirChannels)
{
    CONF_node *tree = CONF_alloc();
    CONF_set(tree, "var;T_sample", "0");
    CONF_set(tree, "var;RH_sample", "1");
    CONF_set(tree, "var;Bad", "99"); // not defined by the callback
    CONF_set(tree, "var;NoValue", nullptr);
    CONF_set(tree, "var;NoValue;child", "x");
    static LOG_map_defn base[2] = {
        {"F", "%04X", "FFFF", LVT_WORD, nullptr, nullptr, nullptr, nullptr, "System flags"},
        {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    IO_real_input_def set = {};
    LOG_map_defn *table = nullptr;
    const char *list = nullptr;
    ASSERT_TRUE(IO_real_input_init(&set));
    // The new table is the base rows, then the valid channels in configuration order, then a fresh
    // end row: F, T_sample, RH_sample and LVT_END at index 3. The list starts with the given "F"
    // and continues with the same channels.
    ASSERT_TRUE(IO_real_input_build(&set, CONF_lookup_tree(tree, "var"), define_input, base, &table,
                                    "F", &list));
    CONF_free(tree);
    EXPECT_STREQ(list, "F;T_sample;RH_sample");
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table[0].name, "F");
    EXPECT_STREQ(table[1].name, "T_sample");
    EXPECT_STREQ(table[1].fmt, "*@02.1f");
    EXPECT_EQ(table[1].type, LVT_AVG_SHIFTING);
    EXPECT_STREQ(table[2].name, "RH_sample");
    EXPECT_STREQ(table[2].fmt, "*@03.4f");
    EXPECT_EQ(table[3].type, LVT_END);

    BusProbe owner("AIN1"), console("CLIENT");
    owner.filter(-1, nullptr, "log");
    // Two samples: T_sample 20 and 22, RH_sample missing and 50. The instant values are the last
    // ones, 22 and 50. T_sample averages to 21; RH_sample averages to 50, because a missing sample
    // is not counted at all.
    g_inputs[0] = 20.0, g_inputs[1] = MISSING_VALUE;
    IO_real_input_update(&set, nullptr);
    g_inputs[0] = 22.0, g_inputs[1] = 50.0;
    IO_real_input_update(&set, nullptr);
    // Sends the running averages along with the instant values, which is why the console finds
    // three kinds of message after two calls.
    ASSERT_TRUE(IO_real_input_send_instant(&set, owner.link()));
    ASSERT_TRUE(IO_real_input_send_avg(&set, owner.link(), 3600.0));
    ASSERT_TRUE(console.wait_type(MSG_IO_AVG, "AIN1"));
    std::map<std::string, double> instant, running, average;
    for (const BusMessage &m : console.received()) {
        if (m.type == MSG_IO_INSTANT)
            instant = channels_of(m);
        if (m.type == MSG_IO_RUNNINGAVG)
            running = channels_of(m);
        if (m.type == MSG_IO_AVG) {
            average = channels_of(m);
            NET_IO_MultiReal v;
            memcpy(&v, m.data.data(), sizeof v);
            double t = v.curtime;
            EXPECT_EQ(t, 3600.0);
        }
    }
    EXPECT_EQ(instant, (std::map<std::string, double>{{"T_sample", 22.0}, {"RH_sample", 50.0}}));
    EXPECT_EQ(running, (std::map<std::string, double>{{"T_sample", 21.0}, {"RH_sample", 50.0}}));
    EXPECT_EQ(average, (std::map<std::string, double>{{"T_sample", 21.0}, {"RH_sample", 50.0}}));

    // A program that starts later asks for the values again; the set answers on its link.
    console.clear();
    ASSERT_TRUE(IO_request_resend_real(console.link()));
    // Both ends live in this one thread: the owner must process its link to answer, and the
    // console must be pumped inside the same wait to see the answer.
    ASSERT_TRUE(owner.wait_for([&](const std::vector<BusMessage> &) {
        console.pump();
        return console.count(MSG_IO_INSTANT, "AIN1") > 0;
    }));

    IO_real_input_clear_avg(&set);
    console.clear();
    ASSERT_TRUE(IO_real_input_send_avg(&set, owner.link(), 7200.0));
    ASSERT_TRUE(console.wait_type(MSG_IO_AVG, "AIN1"));
    // With no samples since the clearing, the channel is still sent, carrying MISSING_VALUE.
    EXPECT_EQ(channels_of(console.received().back())["T_sample"], MISSING_VALUE);
    IO_real_input_delete(&set);
    EXPECT_EQ(set.impl, nullptr);
}

TEST_F(Channels, InputSetsKeepSamplesOutOfAveragesWhileTheControlSaysSo)
{
    CONF_node *tree = CONF_alloc();
    CONF_set(tree, "var;T", "0");
    IO_real_input_def set = {};
    // Built without IO_real_input_init: a zeroed set is enough. The null arguments leave out the
    // log table and the list, which this test does not need.
    ASSERT_TRUE(IO_real_input_build(&set, CONF_lookup_tree(tree, "var"), define_input, nullptr,
                                    nullptr, nullptr, nullptr));
    BusProbe owner("AIN1"), control("KIV-CONTROL");
    LOG_avg_control lac = {};
    ASSERT_TRUE(LOG_avg_control_init(&lac, tree, nullptr));
    LOG_avg_register_link(&lac, owner.link());
    NET_LOG_AVG_Bypass bypass = {};
    bypass.bypassed = TRUE;
    bypass.flush_until = -1;
    ASSERT_TRUE(control.send(MSG_LOG_AVG_BYPASS, 3, nullptr, bypass));
    // Waiting on the owner also processes its link, and through the registration above that is how
    // lac learns of the bypass.
    ASSERT_TRUE(owner.wait_type(MSG_LOG_AVG_BYPASS));
    ASSERT_FALSE(LOG_avg_averaging(&lac));
    g_inputs[0] = 5.0;
    // Passing lac is what lets the bypass act on this sample; the other tests pass null, and their
    // samples are averaged without such a check. The 5.0 must not appear in the average.
    IO_real_input_update(&set, &lac);
    ASSERT_TRUE(IO_real_input_send_avg(&set, owner.link(), 0));
    // The owner waits for its own message, since the bus delivers a broadcast to its sender too.
    ASSERT_TRUE(owner.wait_type(MSG_IO_AVG, "AIN1"));
    EXPECT_EQ(channels_of(owner.received().back())["T"], MISSING_VALUE);
    LOG_avg_control_delete(&lac);
    IO_real_input_delete(&set);
    CONF_free(tree);
}

TEST_F(Channels, ManyChannelsGoOutSixtyFourToAMessage)
{
    CONF_node *tree = CONF_alloc();
    for (int i = 0; i < 70; i++)
        CONF_set_va(tree, std::to_string(i).c_str(), "var", ("V" + std::to_string(i)).c_str(), nullptr);
    IO_real_input_def set = {};
    ASSERT_TRUE(IO_real_input_build(&set, CONF_lookup_tree(tree, "var"), define_input, nullptr,
                                    nullptr, nullptr, nullptr));
    CONF_free(tree);
    for (int i = 0; i < 70; i++)
        g_inputs[i] = i;
    IO_real_input_update(&set, nullptr);
    BusProbe owner("AIN1"), console("CLIENT");
    ASSERT_TRUE(IO_register_link(console.link()));
    // The 70 channels go out as V0 to V63 and then V64 to V69, hence two instant messages.
    ASSERT_TRUE(IO_real_input_send_instant(&set, owner.link()));
    // Waits for the last channel's running average, counting on it to follow the instant values,
    // so that both instant messages are in when they are counted.
    ASSERT_TRUE(console.wait_for([](const std::vector<BusMessage> &) { return IO_lookup_runningavg("V69") == 69.0; }));
    EXPECT_EQ(console.count(MSG_IO_INSTANT, "AIN1"), 2u);
    EXPECT_EQ(IO_lookup("V0"), 0.0);
    EXPECT_EQ(IO_lookup("V63"), 63.0);
    EXPECT_EQ(IO_lookup("V64"), 64.0);
    IO_real_input_delete(&set);
}

} // namespace
