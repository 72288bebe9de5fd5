// kiv2.control's display aggregator on the real message server: the summary from a real
// model 3010 counter on its simulator, and from probes that stand in for counters,
// nephelometers, photometers and the wind channels' owner: tags that choose the sources, the
// boxcar's minimum and maximum, values that must not enter, and the mean wind direction.
#include "test_builtins.h"
#include "test_cpc_3010.h"

#include <cmath>
#include <limits>

using namespace kiv2test;

namespace {

const double M = MISSING_VALUE;
const double NaN = std::numeric_limits<double>::quiet_NaN();
using All = NET_DISPAGGREGATOR_All;
using One = NET_DISPAGGREGATOR_One;

// The summary's 18 entries in order.
std::vector<One> entries(const All &a)
{
    std::vector<One> out(18);
    memcpy(out.data(), &a, sizeof(One) * out.size());
    return out;
}

// Two directions apart by less than `tol` degrees, across north too.
bool same_direction(double a, double b, double tol = 1e-6)
{
    return std::fabs(std::fmod(a - b + 540.0, 360.0) - 180.0) < tol;
}

// ---- From a real counter ----

using AggregatorCounter = Cpc3010Station;

// A 3010 tagged cncc averaging every 3 s: the summary comes every second with the counter's
// concentration as instant and in its boxcar, stamped with the periods' start times.
TEST_F(AggregatorCounter, SummaryFromARealCounter)
{
    counter({"set concentration 1000"});
    client("Tags = cncc\n[Disk]\nStationID = tst\n[Control;Log]\nType = LOGGING\n"
           "AvgInterval = 3\n[Control;Agg]\nType = DISPLAYAGGREGATOR\n");
    ASSERT_NE(start_up(st, "kiv2.control"), nullptr);
    std::vector<double> arrivals;
    std::vector<All> summaries;
    size_t seen = 0;
    auto collect = [&](const std::function<bool(const All &)> &pred) {
        return probe->wait_for([&](const std::vector<BusMessage> &r) {
            for (; seen < r.size(); ++seen)
                if (r[seen].type == MSG_DISPAGGREGATOR_ALL && r[seen].source == "KIV-CONTROL") {
                    arrivals.push_back(UTIL_ftime());
                    summaries.emplace_back();
                    EXPECT_EQ(r[seen].data.size(), sizeof(All));
                    memcpy(&summaries.back(), r[seen].data.data(), sizeof(All));
                }
            return !summaries.empty() && pred(summaries.back());
        }, 60);
    };
    // The first average in the boxcar, and a few seconds of summaries.
    ASSERT_TRUE(collect([&](const All &a) { return a.cncc.full_avg != M && arrivals.size() >= 6; }));
    const All first = summaries.back();
    EXPECT_NEAR(double(first.cncc.in), 1000, 10);
    EXPECT_NEAR(double(first.cncc.ra), 1000, 10);
    EXPECT_NEAR(double(first.cncc.full_avg), 1000, 10);
    EXPECT_EQ(first.n_avgs, 60u);
    EXPECT_STREQ(first.station, "TST");
    EXPECT_EQ(double(first.cnca.in), M) << "the counter carries no cnca tag";
    for (size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_NEAR(arrivals[i] - arrivals[i - 1], 1.0, 0.6) << i;

    // A higher concentration: its average becomes the maximum; the minimum is an earlier one.
    dev->must("set concentration 2000");
    ASSERT_TRUE(collect([&](const All &a) { return a.cncc.max > 1990; }));
    const All &a = summaries.back();
    EXPECT_NEAR(double(a.cncc.in), 2000, 20);
    EXPECT_NEAR(double(a.cncc.min), 1000, 10);
    EXPECT_GT(double(a.cncc.full_avg), 1000);
    EXPECT_LT(double(a.cncc.full_avg), 2000);
    auto averages = from_client<NET_COMMON_CNC_Avg>(MSG_COMMON_CNC_AVERAGE);
    ASSERT_FALSE(averages.empty());
    // The times are those of the periods that gave the minimum and the maximum.
    auto start_of = [&](double v) {
        for (const NET_COMMON_CNC_Avg &x : averages)
            if (x.avg == v)
                return x.start_time;
        return -1.0;
    };
    EXPECT_EQ(double(a.cncc.t_min), start_of(double(a.cncc.min)));
    EXPECT_EQ(double(a.cncc.t_max), start_of(double(a.cncc.max)));
    // (The logging clock's first period starts at its own start; the later ones on the 3 s.)
    EXPECT_TRUE(multiple_of(a.cncc.t_max, 3)) << stamp(a.cncc.t_max);
    EXPECT_GT(double(a.cncc.t_max), double(a.cncc.t_min));
}

// ---- From probes ----

class Aggregator : public BuiltinStation {
protected:
    void SetUp() override
    {
        start_bus(0, 10);
        start_control("[Disk]\nStationID = tst\n[Control;Agg]\nType = DISPLAYAGGREGATOR\n"
                      "N_Avg = 3\n");
    }
    // The first summary at or after `from` that `pred` takes.
    All summary_where(size_t from, const std::function<bool(const All &)> &pred)
    {
        auto s = wait_control<All>(MSG_DISPAGGREGATOR_ALL, from, pred);
        EXPECT_TRUE(s) << "no such summary";
        return s ? s->second : All{};
    }
};

// Before any input every value is missing and every time -1.
TEST_F(Aggregator, EmptySummary)
{
    auto s = next_control<All>(MSG_DISPAGGREGATOR_ALL, 0);
    ASSERT_TRUE(s);
    for (const One &o : entries(s->second)) {
        for (double v : {o.in, o.ra, o.full_avg, o.min, o.max})
            EXPECT_EQ(v, M);
        EXPECT_EQ(double(o.t_min), -1);
        EXPECT_EQ(double(o.t_max), -1);
    }
    EXPECT_EQ(s->second.n_avgs, 3u);
    EXPECT_STREQ(s->second.station, "TST");
}

// A boxcar of 3: 5, 1, 4 give (1, 5); 2 overwrites 5, (1, 4); 7 overwrites 1, (2, 7). The
// missing value and NaN change nothing.
TEST_F(Aggregator, BoxcarMinimumAndMaximum)
{
    BusProbe &cpc = other("CPC", {"cncc"});
    const struct Step {
        double avg, min, max, t_min, t_max;
    } steps[] = {
        {5, 5, 5, 100, 100}, {1, 1, 5, 101, 100}, {4, 1, 5, 101, 100},
        {2, 1, 4, 101, 102}, {7, 2, 7, 103, 104}, {M, 2, 7, 103, 104},
        {NaN, 2, 7, 103, 104},
    };
    double t = 100, marker = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.avg);
        size_t from = mark();
        NET_COMMON_CNC_Avg a = {t++, s.avg};
        ASSERT_TRUE(cpc.send(MSG_COMMON_CNC_AVERAGE, 1, nullptr, a));
        NET_COMMON_CNC_Instant in = {t, ++marker, marker}; // marks the point of the average
        ASSERT_TRUE(cpc.send(MSG_COMMON_CNC_INSTANT, 1, nullptr, in));
        All got = summary_where(from, [&](const All &x) { return x.cncc.in == marker; });
        EXPECT_EQ(double(got.cncc.min), s.min);
        EXPECT_EQ(double(got.cncc.max), s.max);
        EXPECT_EQ(double(got.cncc.t_min), s.t_min);
        EXPECT_EQ(double(got.cncc.t_max), s.t_max);
        EXPECT_EQ(double(got.cncc.ra), marker);
    }
}

// The nephelometer's fields come from the source tagged "ref" only; the photometer's from
// the one tagged "psap".
TEST_F(Aggregator, NephelometerAndPhotometerBySourceTag)
{
    BusProbe &neph = other("NEPH", {"nephelometer", "ref"});
    BusProbe &stranger = other("OTHER");
    BusProbe &psap = other("PSAP", {"psap"});
    auto shared = [](double base) {
        NET_COMMON_Neph_Shared s = {};
        for (int i = 0; i < 3; ++i) {
            s.bsp[i] = base + i;
            s.bbsp[i] = base + 10 + i;
        }
        s.T_inlet = s.RH_inlet = -1; // not used
        s.T_neph = base + 20;
        s.RH_neph = base + 21;
        s.P_neph = base + 22;
        s.alphaGR = base + 23;
        s.alphabGR = base + 24;
        return s;
    };
    NET_COMMON_Neph_Instant wrong = {1, shared(900), shared(950)};
    ASSERT_TRUE(stranger.send(MSG_COMMON_NEPH_INSTANT, 1, nullptr, wrong));
    NET_COMMON_Neph_Avg wrong_avg = {1, shared(800)};
    ASSERT_TRUE(stranger.send(MSG_COMMON_NEPH_AVERAGE, 1, nullptr, wrong_avg));
    ASSERT_TRUE(stranger.sync()); // the server has passed both on before what follows
    size_t from = mark();
    NET_COMMON_Neph_Avg avg = {200, shared(100)};
    ASSERT_TRUE(neph.send(MSG_COMMON_NEPH_AVERAGE, 1, nullptr, avg));
    NET_COMMON_Neph_Instant in = {201, shared(300), shared(400)};
    ASSERT_TRUE(neph.send(MSG_COMMON_NEPH_INSTANT, 1, nullptr, in));
    NET_COMMON_PSAP_Avg pavg = {200, {{1e-6, 2e-6, 3e-6}}};
    ASSERT_TRUE(psap.send(MSG_COMMON_PSAP_AVERAGE, 1, nullptr, pavg));
    NET_COMMON_PSAP_Instant pin = {201, {{4e-6, 5e-6, 6e-6}}, {{7e-6, 8e-6, 9e-6}}};
    ASSERT_TRUE(psap.send(MSG_COMMON_PSAP_INSTANT, 1, nullptr, pin));
    All a = summary_where(from, [](const All &x) { return x.bsp[0].in == 300 && x.bap[0].in == 4e-6; });
    const One *neph_ones[11] = {&a.bsp[0],   &a.bsp[1],    &a.bsp[2],  &a.bbsp[0],
                                &a.bbsp[1],  &a.bbsp[2],   &a.neph_T,  &a.neph_RH,
                                &a.neph_P,   &a.alphaGR,   &a.alphabGR};
    const double offsets[11] = {0, 1, 2, 10, 11, 12, 20, 21, 22, 23, 24};
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(double(neph_ones[i]->in), 300 + offsets[i]);
        EXPECT_EQ(double(neph_ones[i]->ra), 400 + offsets[i]);
        EXPECT_EQ(double(neph_ones[i]->full_avg), 100 + offsets[i]);
        EXPECT_EQ(double(neph_ones[i]->min), 100 + offsets[i]);
        EXPECT_EQ(double(neph_ones[i]->t_max), 200);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(double(a.bap[i].full_avg), double(pavg.avg.bap[i]));
        EXPECT_EQ(double(a.bap[i].t_min), 200);
        EXPECT_EQ(double(a.bap[i].in), double(pin.in.bap[i]));
        EXPECT_EQ(double(a.bap[i].ra), double(pin.ra.bap[i]));
    }
    EXPECT_EQ(double(a.cncc.in), M) << "nothing of the others reaches the counters";
}

// MSG_IO_AVG of the wind channels fills their boxcars stamped with the message's time (the
// start of the period it averages, not its arrival); the instant and the running average come
// from the channel cache at each broadcast. Directions 350 and 10 average to north.
TEST_F(Aggregator, WindFromTheChannels)
{
    BusProbe &io = other("IO");
    auto values = [&](int type, double curtime, std::vector<std::pair<const char *, double>> chans) {
        NET_IO_MultiReal m = {};
        m.curtime = curtime;
        m.chans[m.n] = {"Other", 99}; // not a wind channel
        ++m.n;
        for (auto &[name, v] : chans) {
            snprintf(m.chans[m.n].name, sizeof m.chans[m.n].name, "%s", name);
            m.chans[m.n++].val = v;
        }
        return io.send(type, 1, nullptr, m);
    };
    const double start1 = 1000, start2 = 1060; // long before their arrival
    size_t from = mark();
    ASSERT_TRUE(values(MSG_IO_AVG, start1, {{"WS", 2}, {"WD", 350}}));
    ASSERT_TRUE(values(MSG_IO_AVG, start2, {{"WS", 4}, {"WD", 10}, {"wd", 180}})); // case counts
    ASSERT_TRUE(values(MSG_IO_INSTANT, UTIL_ftime(), {{"WS", 3.5}, {"WD", 355}}));
    ASSERT_TRUE(values(MSG_IO_RUNNINGAVG, UTIL_ftime(), {{"WS", 3.0}, {"WD", 5}}));
    All a = summary_where(from, [](const All &x) {
        return x.wind_s.ra == 3.0 && x.wind_s.max == 4;
    });
    EXPECT_EQ(double(a.wind_s.in), 3.5);
    EXPECT_EQ(double(a.wind_s.full_avg), 3);
    EXPECT_EQ(double(a.wind_s.min), 2);
    EXPECT_EQ(double(a.wind_s.t_min), start1);
    EXPECT_EQ(double(a.wind_s.t_max), start2);
    EXPECT_EQ(double(a.wind_d.t_min), start2);
    EXPECT_EQ(double(a.wind_d.t_max), start1);
    EXPECT_EQ(double(a.wind_d.in), 355);
    EXPECT_EQ(double(a.wind_d.ra), 5);
    EXPECT_TRUE(same_direction(a.wind_d.full_avg, 0)) << a.wind_d.full_avg;
    EXPECT_GE(double(a.wind_d.full_avg), 0);
    EXPECT_LT(double(a.wind_d.full_avg), 360);
    EXPECT_EQ(double(a.wind_d.min), 10);
    EXPECT_EQ(double(a.wind_d.max), 350);
}

} // namespace
