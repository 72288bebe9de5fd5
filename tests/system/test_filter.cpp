// kiv2.filter with the real message server: the rotation on its UTC grid (played on a shifted
// and faster clock), the carousel word through the real datalogger client, bypass locks, the
// filter change, the volumes from the flow channel, the status taken back after a restart, the
// rack heaters, and the settings it refuses. The probe stands in for the console, the control
// program and the owner of the flow channel.
#include "test_dio.h"

#include "net_ds/filter.h"
#include "util.h"

#include <chrono>
#include <cmath>

using namespace kiv2test;

namespace {

constexpr double H = 3600;

class Filter : public DioStation {
protected:
    void SetUp() override {}

    Process &sampler(const std::string &keys, const std::string &more_config = "")
    {
        st.write_config("[FILTER]\n" + keys + more_config);
        return program("kiv2.filter", "FILTER");
    }
    std::vector<NET_FILTER_Status> statuses() const
    {
        return from<NET_FILTER_Status>(MSG_FILTER_STATUS, "FILTER");
    }
    template <class Pred> bool wait_status(Pred pred, double timeout = 30.0)
    {
        return wait_last<NET_FILTER_Status>(MSG_FILTER_STATUS, "FILTER", pred, timeout);
    }
    // The carousel words the sampler asked for, in order (requests naming "FilterBypass").
    std::vector<uint32_t> words() const
    {
        std::vector<uint32_t> out;
        for (auto &r : from<NET_IO_DigitalOut>(MSG_IO_SET_DIGITAL, "FILTER"))
            if (std::string(r.info[0].name) == "FilterBypass")
                out.push_back(r.val);
        return out;
    }
    bool wait_word(uint32_t w)
    {
        return probe->wait_for([&](auto &) {
            auto v = words();
            return !v.empty() && v.back() == w;
        });
    }
    void send(int type, const char *dest = "FILTER")
    {
        ASSERT_TRUE(probe->send(type, 0, dest));
    }
    void send_lock(int type, int id)
    {
        NET_IO_LockID l = {id};
        ASSERT_TRUE(probe->send(type, 1, nullptr, l));
    }
    void flow(double lpm)
    {
        NET_IO_MultiReal m = {};
        m.curtime = UTIL_ftime();
        strcpy(m.chans[0].name, "Q_Filter");
        m.chans[0].val = lpm;
        m.n = 1;
        ASSERT_TRUE(probe->send(MSG_IO_INSTANT, 1, nullptr, m));
    }
    // The filter numbers of the sampler's "s" records, once there are at least `n`.
    std::vector<std::string> fn_column(size_t n)
    {
        DataFile f;
        EXPECT_TRUE(wait_records("FILTER", "s", [&](const auto &r) { return r.size() >= n; }, f));
        std::vector<std::string> out;
        for (const DataRecord &r : f.of("s"))
            out.push_back(f.value(r, "Fn"));
        return out;
    }
};

// Through the datalogger: filter 1 (the blank) with the bypass line, then filter 2 once the
// blank time is over; a restarted datalogger gets the word again within a second.
TEST_F(Filter, DrivesTheCarouselThroughTheDatalogger)
{
    start_station();
    device("cr1000.sim", {}, "cr1000");
    std::string logger = "[LOG1]\nPort = " + dev->port("9600,8,N,1") + "\n[LOG1;DIO;FilterBypass]\nchan = 0\n";
    for (int k = 1; k <= 8; ++k)
        logger += "[LOG1;DIO;Filter" + std::to_string(k) + "]\nchan = " + std::to_string(k) + "\n";
    st.write_config(logger + "[FILTER]\nBlankTime = 3\n");
    Process *cr = &program("kiv2.cr1000", "LOG1");
    ASSERT_TRUE(wait_until([&] { return dev->received().find("SDO,00000000\r") != std::string::npos; }));
    program("kiv2.filter", "FILTER");
    ASSERT_TRUE(wait_until([&] { return dev->received().find("SDO,00000003\r") != std::string::npos; }));
    ASSERT_TRUE(wait_until([&] { return dev->received().find("SDO,00000005\r") != std::string::npos; }));
    EXPECT_EQ(occurrences(dev->received(), "SDO,00000003\r"), 1u); // an unchanged word is not sent
    EXPECT_EQ(fn_column(1).front(), "2");

    cr->stop();
    ASSERT_EQ(cr->wait_exit(), 0);
    dev->must("clear");
    program("kiv2.cr1000", "LOG1");
    ASSERT_TRUE(wait_until([&] { return dev->received().find("SDO,00000005\r") != std::string::npos; }));
}

// FilterTime 6 h from 01:00: a rotation begun at 22:00 UTC samples filter 2 until 01:00, then
// advances at 07:00 and every 6 h on.
TEST_F(Filter, AdvancesOnTheUtcGrid)
{
    using namespace std::chrono;
    double now = duration<double>(system_clock::now().time_since_epoch()).count();
    double target = std::floor(now / 86400) * 86400 + 22 * H;
    start_station(3000, target - now);
    sampler("BlankTime = 0\nFilterTime = 6:00:00\nStartTime = 1:00:00\n");
    ASSERT_TRUE(wait_status([](auto &s) { return s.current_filter == 3; }));
    double day = std::floor(target / 86400) * 86400 + 86400;
    std::vector<std::pair<double, double>> got; // start, next of filters 2, 3 and 4
    for (int pos = 1; pos <= 3; ++pos)
        for (auto &s : statuses())
            if (s.current_filter == pos) {
                got.push_back({s.time_started, s.time_next});
                break;
            }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[0].first, target, 0.5 * H); // the rotation's start
    EXPECT_EQ(got[0].second, day + 1 * H);
    EXPECT_EQ(got[1], std::make_pair(day + 1 * H, day + 7 * H));
    EXPECT_EQ(got[2], std::make_pair(day + 7 * H, day + 13 * H));
}

// After filter 8 the carousel stays in bypass, done; a filter change (which writes its record
// although the carousel is already in bypass) and its end start a new rotation at filter 1.
TEST_F(Filter, RotationEndAndFilterChange)
{
    start_station(60);
    sampler("BlankTime = 30\nFilterTime = 0\n");
    ASSERT_TRUE(wait_status([](auto &s) { return s.done; }, 60));
    NET_FILTER_Status s = statuses().back();
    EXPECT_TRUE(s.bypassed);
    EXPECT_EQ(s.current_filter, 0);
    EXPECT_EQ(+s.time_next, MISSING_VALUE);
    EXPECT_EQ(words().back(), 0u);
    std::vector<uint32_t> w = words();
    for (int k = 1; k <= 8; ++k)
        EXPECT_NE(std::find(w.begin(), w.end(), (1u << k) | 1u), w.end()) << "filter " << k;

    // Filters 2 to 8 and the bypass after filter 8.
    auto fn = fn_column(8);
    EXPECT_EQ(fn, (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "0"}));
    size_t records = fn.size();
    send(MSG_FILTER_CHANGE_BEGIN);
    ASSERT_TRUE(wait_status([](auto &s) { return s.changing; }));
    EXPECT_EQ(+statuses().back().time_next, MISSING_VALUE);
    EXPECT_EQ(fn_column(records + 1).back(), "-1");

    send(MSG_FILTER_CHANGE_END);
    ASSERT_TRUE(wait_status([](auto &s) { return !s.changing; }));
    s = statuses().back();
    EXPECT_FALSE(s.bypassed);
    EXPECT_FALSE(s.done);
    EXPECT_EQ(s.current_filter, 0);
    EXPECT_TRUE(wait_word(3));
    EXPECT_EQ(fn_column(records + 3).back(), "1");
}

// Every pair of lock number and sender is a lock of its own: the carousel leaves the bypass
// when the last goes. The flow fills the current filter, or the bypass while bypassed.
TEST_F(Filter, LocksAndVolumes)
{
    start_station(10);
    sampler("BlankTime = 0\n");
    flow(20);
    ASSERT_TRUE(wait_status([](auto &s) { return s.volumes[1] > 0; }));
    // 20 L/min for 60 s of the clock: 0.020 m3.
    auto grows = [&](auto volume) {
        double t0 = UTIL_ftime(), v0 = volume(statuses().back());
        EXPECT_TRUE(wait_until([&] { return UTIL_ftime() >= t0 + 60; }, 30));
        EXPECT_TRUE(more(MSG_FILTER_STATUS, "FILTER", 1));
        double t1 = UTIL_ftime(), v1 = volume(statuses().back());
        return (v1 - v0) * 60 / (t1 - t0);
    };
    EXPECT_NEAR(grows([](auto &s) { return s.volumes[1]; }), 0.020, 0.0004);

    send_lock(MSG_FILTER_BYPASSMULTI, 1);
    ASSERT_TRUE(wait_status([](auto &s) { return s.bypassed; }));
    send(MSG_FILTER_BYPASS);
    EXPECT_TRUE(wait_word(0));
    double filter_volume = statuses().back().volumes[1];
    EXPECT_NEAR(grows([](auto &s) { return s.V_bypass; }), 0.020, 0.0004);
    EXPECT_EQ(+statuses().back().volumes[1], filter_volume);

    send_lock(MSG_FILTER_UNBYPASSMUTLI, 1);
    ASSERT_TRUE(more(MSG_FILTER_STATUS, "FILTER", 3));
    EXPECT_TRUE(statuses().back().bypassed); // the console's lock is still held
    send(MSG_FILTER_UNBYPASS);
    ASSERT_TRUE(wait_status([](auto &s) { return !s.bypassed; }));
    EXPECT_TRUE(wait_word(5));
}

// A restarted sampler takes its last kept status back from the server: here a filter change
// in progress with the volume drawn so far; the change then ends as usual.
TEST_F(Filter, TakesItsStatusBackAfterARestart)
{
    start_station();
    Process &p = sampler("BlankTime = 0\n");
    flow(20);
    ASSERT_TRUE(wait_status([](auto &s) { return s.volumes[1] > 0.0005; }));
    send(MSG_FILTER_CHANGE_BEGIN);
    ASSERT_TRUE(wait_status([](auto &s) { return s.changing; }));
    double volume = statuses().back().volumes[1];
    p.stop();
    ASSERT_EQ(p.wait_exit(), 0);
    probe->clear();

    program("kiv2.filter", "FILTER");
    ASSERT_TRUE(wait_status([](auto &) { return true; }));
    NET_FILTER_Status s = statuses().front();
    EXPECT_TRUE(s.changing);
    EXPECT_TRUE(s.bypassed);
    EXPECT_FALSE(s.done);
    EXPECT_EQ(s.current_filter, 1);
    EXPECT_NEAR(s.volumes[1], volume, 1e-6);
    EXPECT_EQ(+s.time_next, MISSING_VALUE);
    send(MSG_FILTER_CHANGE_END);
    ASSERT_TRUE(wait_status([](auto &s) { return !s.changing && !s.bypassed; }));
    EXPECT_EQ(+statuses().back().volumes[1], 0);
}

// Heaters of 100, 200 and 400 W: each request (broadcast, or addressed) switches the set
// nearest to it and reports what is on; a report of another sampler (flags 3) is no request.
TEST_F(Filter, RackHeatersComeNearestTheRequest)
{
    start_station();
    Process &p = sampler("", "[FILTER;RackHeaters;chan]\nH100 = 100\nH200 = 200\nH400 = 400\nBroken = none\n");
    ASSERT_TRUE(wait_last<NET_FILTER_RackHeat>(MSG_FILTER_RACK_HEAT, "FILTER", [](auto &h) { return h.watts == 0; }));
    EXPECT_NE(p.err_text().find("FILTER: heater \"Broken\" left out: its watts \"none\" are no number "
                                "above 0"), std::string::npos) << p.err_text();
    EXPECT_EQ(p.err_text().find("FILTER: FILTER:"), std::string::npos) << "the title once";
    struct Case {
        double request, on;
        uint32_t word;
        uint32_t flags;
        const char *dest;
    } cases[] = {{250, 200, 0x2, 1, nullptr}, {300, 300, 0x3, 0, "FILTER"},
                 {1000, 700, 0xFFFFFFFFu, 1, nullptr}, {-5, 0, 0, 1, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        size_t n = probe->count(MSG_FILTER_RACK_HEAT, "FILTER");
        NET_FILTER_RackHeat report = {100};
        ASSERT_TRUE(probe->send(MSG_FILTER_RACK_HEAT, 3, nullptr, report));
        NET_FILTER_RackHeat h = {c.request};
        ASSERT_TRUE(probe->send(MSG_FILTER_RACK_HEAT, c.flags, c.dest, h));
        ASSERT_TRUE(probe->wait_for([&](auto &) { return probe->count(MSG_FILTER_RACK_HEAT, "FILTER") > n; }));
        EXPECT_EQ(+from<NET_FILTER_RackHeat>(MSG_FILTER_RACK_HEAT, "FILTER").back().watts, c.on);
        ASSERT_TRUE(probe->sync());
        NET_IO_DigitalOut last = {};
        for (auto &r : from<NET_IO_DigitalOut>(MSG_IO_SET_DIGITAL, "FILTER"))
            if (std::string(r.info[0].name) == "H100")
                last = r;
        EXPECT_STREQ(last.info[1].name, "H200");
        EXPECT_STREQ(last.info[2].name, "H400");
        EXPECT_STREQ(last.info[3].name, "");
        EXPECT_EQ(last.val, c.word);
    }
    EXPECT_EQ(probe->count(MSG_FILTER_RACK_HEAT, "FILTER"), 5u);
}

// Two samplers on one bus for a few minutes of the clock: neither takes the other's heater
// report for a request, so each sends its heater power once, and both carousels turn.
TEST_F(Filter, TwoSamplersLeaveEachOthersReportsAlone)
{
    start_station(30);
    const char *keys = "BlankTime = 0\nFilterTime = 0\nRackHeaters;Default = 100\n"
                       "RackHeaters;chan;H100 = 100\n";
    st.write_config(std::string("[FILA]\n") + keys + "[FILB]\n" + keys);
    program("kiv2.filter", "FILA");
    program("kiv2.filter", "FILB");
    for (const char *name : {"FILA", "FILB"})
        ASSERT_TRUE(wait_last<NET_FILTER_Status>(MSG_FILTER_STATUS, name,
                                                 [](auto &s) { return s.current_filter >= 3; }))
            << name << " stopped turning";
    ASSERT_TRUE(probe->sync());
    for (const char *name : {"FILA", "FILB"}) {
        SCOPED_TRACE(name);
        auto heat = from<NET_FILTER_RackHeat>(MSG_FILTER_RACK_HEAT, name);
        ASSERT_EQ(heat.size(), 1u);
        EXPECT_EQ(+heat[0].watts, 100);
    }
}

// A duration that is no duration, or one above 0 but below a second (which no clock can
// step the carousel by), stops the sampler at start with the reason.
TEST_F(Filter, RefusesDurationsItCannotRead)
{
    start_station();
    const struct Case {
        const char *keys, *reason;
    } cases[] = {
        {"FilterTime = 1 day\n", "Invalid FilterTime \"1 day\" in [FILTER]: it must be seconds, M:S or H:M:S"},
        {"BlankTime = 10s\n", "Invalid BlankTime \"10s\""},
        {"StartTime = 1::00\n", "Invalid StartTime \"1::00\""},
        {"FilterTime = 1e-9\nBlankTime = 0\n", "Invalid FilterTime \"1e-9\" in [FILTER]: above 0 it must be at least 1 s"},
        {"FilterTime = 1e-300\n", "Invalid FilterTime \"1e-300\""},
        {"BlankTime = 0.5\n", "Invalid BlankTime \"0.5\" in [FILTER]: above 0"},
        {"StartTime = 0:0.25\n", "Invalid StartTime \"0:0.25\" in [FILTER]: above 0"},
        {"MinTime = 1e-300\n", "Invalid MinTime \"1e-300\" in [FILTER]: above 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        st.write_config(std::string("[FILTER]\n") + c.keys);
        Process &p = st.start("kiv2.filter", {"FILTER"});
        EXPECT_EQ(p.wait_exit(), 3);
        EXPECT_NE(p.err_text().find(std::string("FILTER: ") + c.reason), std::string::npos)
            << p.err_text();
    }
}

} // namespace
