// The console's displays of instruments whose clients run outside this system: a test link
// registers as the client's type and plays its message family; the console in tmux shows it.
#include "test_console.h"

#include "net_ds/io.h"
#include "net_ds/pils.h"
#include "net_ds/pwd22.h"
#include "net_ds/tsitmf.h"
#include "net_ds/watlow.h"
#include "net_ds/zeno.h"

using namespace kiv2test;

namespace {

// An outside instrument's client as the console sees it.
class OutsideClient {
public:
    OutsideClient(const std::string &name, const char *type, const std::string &display_name,
                  char id)
        : probe_(name)
    {
        NET_SERVER_InstrumentInfo ii;
        KIVMSG_register_init(&ii);
        UTIL_strncpynt(ii.type, type, sizeof ii.type);
        UTIL_strncpynt(ii.display_name, display_name.c_str(), sizeof ii.display_name);
        ii.id_ch = id;
        registered_ = probe_.connected() && KIVMSG_register_instrument(probe_.link(), &ii);
    }
    bool registered() const { return registered_; }
    template <class T> bool send(int type, const T &data)
    {
        return probe_.send(type, 3, nullptr, data);
    }
    BusProbe &probe() { return probe_; }

private:
    BusProbe probe_;
    bool registered_ = false;
};

class ConsoleOutside : public Console {
protected:
    // Starts the console, registers the client and brings its window up by its character.
    std::unique_ptr<OutsideClient> open(const char *name, const char *type, const char *title,
                                        char id)
    {
        start();
        auto c = std::make_unique<OutsideClient>(name, type, title, id);
        EXPECT_TRUE(c->registered());
        EXPECT_TRUE(wait_status_char(id, true)) << tmux_.screen();
        keys({std::string("M-") + char(tolower(id))});
        EXPECT_TRUE(shows(title)) << tmux_.screen();
        return c;
    }
};

} // namespace

TEST_F(ConsoleOutside, WatlowShowsErrorSteadyWithContactAndBlinkingWithout)
{
    auto c = open("WATLOW1", "watlow", "Oven controller", 'W');
    EXPECT_TRUE(shows("     Setpoint  Instant  Average")) << tmux_.screen();
    EXPECT_TRUE(shows("NO COMMS")) << tmux_.screen();
    NET_WATLOW_Channels sps = {35.0, 40.5};
    ASSERT_TRUE(c->send(MSG_WATLOW_SETPOINTS, sps));
    ASSERT_TRUE(shows("A:   35.0")) << tmux_.screen();
    EXPECT_TRUE(shows("B:   40.5")) << tmux_.screen();

    NET_WATLOW_Status with = {3, TRUE};
    ASSERT_TRUE(c->send(MSG_WATLOW_STATUS, with));
    ASSERT_TRUE(gone("NO COMMS")) << tmux_.screen();
    EXPECT_TRUE(shows("ERROR 3")) << tmux_.screen();
    NET_WATLOW_Status without = {3, FALSE};
    ASSERT_TRUE(c->send(MSG_WATLOW_STATUS, without));
    EXPECT_TRUE(shows("NO COMMS: ERROR 3")) << tmux_.screen();
}

TEST_F(ConsoleOutside, Pwd22ShowsCodesAsTextAndTheAlarms)
{
    auto c = open("PWD1", "pwd22", "Present weather", 'P');
    EXPECT_TRUE(shows("PWC Instant:      INVALID PWC: -1")) << tmux_.screen();
    EXPECT_TRUE(shows("NO COMMS")) << tmux_.screen();
    NET_PWD22_Status st = {TRUE};
    ASSERT_TRUE(c->send(MSG_PWD22_STATUS, st));
    ASSERT_TRUE(gone("NO COMMS")) << tmux_.screen();

    struct Case {
        short code;
        const char *text;
    } cases[] = {{0, "Clear"}, {25, "Old Fog/Freezing rain"}, {26, "INVALID"},
                 {61, "Light rain"}, {87, "Heavy snow showers"}, {88, "INVALID PWC: 88"},
                 {-300, "INVALID PWC: -300"}};
    for (const Case &k : cases) {
        NET_PWD22_Report r = {};
        r.pwc_instant = k.code;
        r.pwc_15min = 61;
        r.pwc_1hour = 0;
        r.hw_alarm = 1;
        ASSERT_TRUE(c->send(MSG_PWD22_REPORT, r));
        EXPECT_TRUE(shows(std::string("PWC Instant:      ") + k.text + "  ")) << k.code << "\n"
                                                                          << tmux_.screen();
    }
    EXPECT_TRUE(shows("Alarms: vis: 0 hw: 1")) << tmux_.screen();
}

TEST_F(ConsoleOutside, ZenoShowsTheHeightsInOrderAndTheFlags)
{
    auto c = open("ZENO1", "zeno", "Weather station", 'Z');
    EXPECT_TRUE(shows("2m    10m   20m")) << tmux_.screen();
    NET_ZENO_Status st = {TRUE};
    ASSERT_TRUE(c->send(MSG_ZENO_STATUS, st));
    ASSERT_TRUE(gone("NO COMMS")) << tmux_.screen();
    NET_ZENO_Report r = {};
    r.ws2m = 1.5;
    r.ws10m = 2.5;
    r.ws20m = 3.5;
    r.stddir2m = 11;
    r.stddir10m = 12;
    r.stddir20m = 13;
    r.va_rh = 55;
    r.flags = 0x41;
    ASSERT_TRUE(c->send(MSG_ZENO_REPORT, r));
    EXPECT_TRUE(shows("Wind Speed (m/s):           1.5    2.5    3.5")) << tmux_.screen();
    EXPECT_TRUE(shows("Std. Wind Dir:             11   12   13")) << tmux_.screen();
    EXPECT_TRUE(shows("Vaisala RH (%):            55")) << tmux_.screen();
    EXPECT_TRUE(shows("Flags: 0041")) << tmux_.screen();
}

namespace {

NET_IO_MultiReal channels(std::vector<std::pair<const char *, double>> chans, unsigned n)
{
    NET_IO_MultiReal m = {};
    for (size_t i = 0; i < chans.size() && i < 64; i++) {
        UTIL_strncpynt(m.chans[i].name, chans[i].first, sizeof m.chans[i].name);
        m.chans[i].val = chans[i].second;
    }
    m.n = n;
    return m;
}

} // namespace

TEST_F(ConsoleOutside, TsitmfKeepsTheFirstThreeChannelNamesAndVTogglesTheView)
{
    auto c = open("MF1", "tsitmf", "Mass flow", 'F');
    EXPECT_TRUE(shows("          Instant   Average")) << tmux_.screen();
    // A running average names a channel first; n above 64 takes only the 64 entries.
    ASSERT_TRUE(c->send(MSG_IO_RUNNINGAVG, channels({{"Qs", 1.5}}, 1000)));
    ASSERT_TRUE(shows("     Qs: --------     1.500")) << tmux_.screen();
    ASSERT_TRUE(c->send(MSG_IO_INSTANT,
                        channels({{"qs", 2.25}, {"", 7}, {"Ts", 21}, {"Ps", 980}, {"Xs", 4}}, 5)));
    ASSERT_TRUE(shows("     Qs:    2.250     1.500")) << tmux_.screen();
    EXPECT_TRUE(shows("     Ts:   21.000  --------")) << tmux_.screen();
    EXPECT_TRUE(shows("     Ps:  980.000")) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("Xs:"), std::string::npos) << tmux_.screen();

    NET_TSITMF_Instant in = {};
    in.Q = 16.7;
    in.running.Q = 16.65;
    in.T = 22.5;
    in.P = 1001.25;
    ASSERT_TRUE(c->send(MSG_TSITMF_INSTANT, in));
    text("v");
    ASSERT_TRUE(shows("Q (lpm):   16.70     16.65")) << tmux_.screen();
    EXPECT_TRUE(shows("P (hPa): 1001.25")) << tmux_.screen();
    EXPECT_TRUE(gone("Qs:")) << tmux_.screen();
    text("V");
    EXPECT_TRUE(shows("     Qs:    2.250     1.500")) << tmux_.screen();
    EXPECT_TRUE(gone("Q (lpm)")) << tmux_.screen();
}
