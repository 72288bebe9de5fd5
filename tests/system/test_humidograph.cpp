// kiv2.control's humidograph builtin on the real message server: the start-up period and the
// pump's voltage, span checks of two nephelometers (ended by their phases or by one leaving
// the bus), the operator's setpoint and scanning commands, the low-flow stop, and input it
// must refuse. Every control program starts at a chosen UTC time, on a clock ten times faster
// unless a test times the builtin against it.
#include "test_builtins.h"

using namespace kiv2test;

namespace {

const double RATE = 10;
const double M = MISSING_VALUE;

// Entries at the full hour and at half past; the fixed setpoints.
std::string entry(const std::string &startup = "30", const std::string &more = "")
{
    return "[Control;Hum]\nType = HUMIDOGRAPH\nStartupTime = " + startup + "\n"
           "Setpoint;Init = 30;40;0;L\nSetpoint;Idle = 10;10;-100;L\n"
           "Setpoint;Spancheck = 0;0;100;H\nSetpoint;0 = 50;60;50;H\n"
           "Setpoint;30:00 = 70;80;-100;L\n" + more;
}

using Status = NET_HUMIDOGRAPH_Status;
using Sets = std::vector<std::pair<std::string, double>>;
using Digital = std::vector<std::pair<std::string, unsigned>>;
const unsigned HIGH = 0xFFFFFFFFu;

bool setpoint_is(const NET_HUMIDOGRAPH_Setpoint &s, double a, double b, double pump, int range)
{
    return s.a == a && s.b == b && s.pump == pump && s.range == range;
}

class Humidograph : public BuiltinStation {
protected:
    // Starts at `start` and waits for the end of start-up, the first scanning state.
    void start(double at, const std::string &config, double rate = RATE)
    {
        start_bus(at, rate);
        start_control(config);
        ASSERT_TRUE(next_control<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING, 0));
    }
    // The next status at or after `from` whose current setpoint is (a, b, pump, range).
    std::optional<std::pair<size_t, Status>> status_with(size_t from, double a, double b,
                                                         double pump, int range)
    {
        return wait_control<Status>(MSG_HUMIDOGRAPH_STATUS, from, [&](const Status &s) {
            return setpoint_is(s.sp_cur, a, b, pump, range);
        });
    }
    // Has `sender` ask for a setpoint that sets nothing: the status it brings marks the point
    // up to which the builtin has acted on what `sender` sent before. Gives its index.
    size_t marker(BusProbe &sender)
    {
        size_t from = mark();
        double before = UTIL_ftime();
        NET_HUMIDOGRAPH_Setpoint none = {M, M, M, -1};
        EXPECT_TRUE(sender.send(MSG_HUMIDOGRAPH_CHANGE_SETPOINT, 0, "KIV-CONTROL", none));
        auto s = wait_control<Status>(MSG_HUMIDOGRAPH_STATUS, from,
                                      [&](const Status &x) { return x.time_cur >= before - 0.5; });
        EXPECT_TRUE(s) << "no marker";
        return s ? s->first : mark();
    }
    // What the builtin did to its outputs in [from, to): channel sets, digital sets, and
    // scanning states.
    bool quiet(size_t from, size_t to)
    {
        return real_sets(from, to).empty() && digital_sets(from, to).empty() &&
               control_data<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING, from, to).empty();
    }
    void phase(BusProbe &neph, int phase)
    {
        NET_COMMON_Neph_SpancheckPhase p = {phase, UTIL_ftime() + 60};
        ASSERT_TRUE(neph.send(MSG_COMMON_NEPH_SPANCHECK_PHASE, 1, nullptr, p));
    }
};

// During start-up the initial setpoint holds and the schedule's entry (half past, taken at
// 10:40) is only collected; at the end of start-up it is applied. The start-up is timed from
// the builtin's own start (the time of its first status) on the real pace of the clock, so
// that a machine slow to start the programs or to wake the control program cannot pass for
// a builtin that holds its start-up too long.
TEST_F(Humidograph, StartUpHoldsTheInitialSetpoint)
{
    const double STARTUP = 3;
    start(utc(10, 40), entry("3"), 1.0);
    EXPECT_EQ(control_types({MSG_IO_SET_REAL, MSG_IO_SET_DIGITAL, MSG_HUMIDOGRAPH_STATUS,
                             MSG_HUMIDOGRAPH_SCANNING}),
              (std::vector<int>{MSG_IO_SET_REAL, MSG_IO_SET_REAL, MSG_IO_SET_REAL,
                                MSG_IO_SET_DIGITAL, MSG_HUMIDOGRAPH_STATUS,
                                MSG_HUMIDOGRAPH_STATUS, MSG_HUMIDOGRAPH_SCANNING}));
    EXPECT_EQ(real_sets(0), (Sets{{"HumidographA", 30}, {"HumidographB", 40},
                                  {"HumidographPump", 5.0}}));
    EXPECT_EQ(digital_sets(0), (Digital{{"PumpRange", 0}}));
    auto status = control_data<Status>(MSG_HUMIDOGRAPH_STATUS);
    ASSERT_EQ(status.size(), 2u);
    for (const auto &[i, s] : status)
        EXPECT_TRUE(setpoint_is(s.sp_cur, 30, 40, 0, 0));
    // The first comes before the schedule's events are there; the second names the next.
    EXPECT_EQ(double(status[0].second.time_next), -1);
    EXPECT_TRUE(setpoint_is(status[1].second.sp_next, 50, 60, 50, 1));
    EXPECT_EQ(double(status[1].second.time_next), utc(11, 0));
    EXPECT_TRUE(control_data<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING)[0].second.enable);

    size_t from = mark();
    auto done = status_with(from, 70, 80, -100, 0);
    ASSERT_TRUE(done) << "the collected setpoint after start-up";
    const double started = status[0].second.time_cur;
    EXPECT_GE(started, utc(10, 40));
    EXPECT_GE(double(done->second.time_cur), started + STARTUP);
    EXPECT_LT(double(done->second.time_cur), started + STARTUP + 0.5);
    EXPECT_EQ(real_sets(from, done->first), (Sets{{"HumidographA", 70}, {"HumidographB", 80},
                                                  {"HumidographPump", 1.2}}));
    EXPECT_EQ(digital_sets(from, done->first), (Digital{{"PumpRange", 0}}));

    // The pump's voltage: 5 V + 0.04 V per unit, within 1.2 to 8.8 V.
    for (const auto &[pump, volts] : std::vector<std::pair<double, double>>{
             {0, 5.0}, {50, 7.0}, {100, 8.8}, {-100, 1.2}}) {
        size_t m = mark();
        NET_HUMIDOGRAPH_Setpoint sp = {M, M, pump, -1};
        ASSERT_TRUE(probe->send(MSG_HUMIDOGRAPH_CHANGE_SETPOINT, 0, "KIV-CONTROL", sp));
        auto s = status_with(m, 70, 80, pump, 0);
        ASSERT_TRUE(s) << pump;
        Sets sets = real_sets(m, s->first);
        ASSERT_EQ(sets.size(), 1u) << pump;
        EXPECT_EQ(sets[0].first, "HumidographPump");
        EXPECT_NEAR(sets[0].second, volts, 1e-9) << pump;
    }
}

// Two nephelometers in span checks: the first to begin applies the span-check setpoint once
// and stops scanning; the second only adds its lock; the first one's end changes nothing;
// the second's end (its NONE phase, or its leaving the bus) resumes scanning with the
// schedule's setpoint and says so.
struct SpanEnd {
    const char *name;
    bool leaves; // NEPH2 leaves the bus instead of sending NONE
};
void PrintTo(const SpanEnd &e, std::ostream *os) { *os << e.name; }

class HumidographSpanChecks : public Humidograph, public ::testing::WithParamInterface<SpanEnd> {};

TEST_P(HumidographSpanChecks, LastSpanCheckRestoresScanning)
{
    start(utc(10, 40), entry("1"));
    ASSERT_TRUE(status_with(0, 70, 80, -100, 0)) << "start-up over";
    BusProbe &neph1 = other("NEPH1");
    auto neph2 = std::make_unique<BusProbe>("NEPH2");
    ASSERT_TRUE(neph2->connected());

    size_t from = mark();
    phase(neph1, NET_COMMON_NEPH_SC_FLUSH_AIR_INIT);
    auto sc = status_with(from, 0, 0, 100, 1);
    ASSERT_TRUE(sc) << "the span-check setpoint";
    EXPECT_EQ(double(sc->second.time_next), -1) << "scanning is off";
    EXPECT_EQ(real_sets(from, sc->first), (Sets{{"HumidographA", 0}, {"HumidographB", 0},
                                                {"HumidographPump", 8.8}}));
    EXPECT_EQ(digital_sets(from, sc->first), (Digital{{"PumpRange", HIGH}}));
    auto off = next_control<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING, sc->first);
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->second.enable);

    from = off->first + 1;
    phase(neph1, NET_COMMON_NEPH_SC_FLUSH_CO2);
    phase(neph1, NET_COMMON_NEPH_SC_SAMPLE_CO2);
    size_t at = marker(neph1);
    EXPECT_TRUE(quiet(from, at)) << "later phases apply nothing";
    phase(*neph2, NET_COMMON_NEPH_SC_FLUSH_AIR_INIT);
    size_t at2 = marker(*neph2);
    EXPECT_TRUE(quiet(at, at2)) << "a second span check only adds its lock";
    phase(neph1, NET_COMMON_NEPH_SC_NONE);
    size_t at3 = marker(neph1);
    EXPECT_TRUE(quiet(at2, at3)) << "NEPH2's span check still runs";

    from = mark();
    if (GetParam().leaves)
        neph2.reset();
    else
        phase(*neph2, NET_COMMON_NEPH_SC_NONE);
    auto back = status_with(from, 70, 80, -100, 0);
    ASSERT_TRUE(back) << "the schedule's setpoint";
    EXPECT_TRUE(setpoint_is(back->second.sp_next, 50, 60, 50, 1));
    EXPECT_EQ(double(back->second.time_next), utc(11, 0));
    EXPECT_EQ(real_sets(from, back->first), (Sets{{"HumidographA", 70}, {"HumidographB", 80},
                                                  {"HumidographPump", 1.2}}));
    auto on = next_control<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING, back->first);
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->second.enable);
}

INSTANTIATE_TEST_SUITE_P(Ends, HumidographSpanChecks,
                         ::testing::Values(SpanEnd{"ByPhase", false}, SpanEnd{"ByLeaving", true}),
                         [](const auto &i) { return std::string(i.param.name); });

// A span check that begins during the start-up keeps its setpoint past the end of the
// start-up; its end restores scanning. A NONE phase from a source without a span check
// applies the schedule's setpoint at once, start-up or not.
TEST_F(Humidograph, SpanCheckDuringStartUp)
{
    start(utc(10, 40), entry("60"));
    BusProbe &neph1 = other("NEPH1");
    BusProbe &neph2 = other("NEPH2");
    size_t from = mark();
    phase(neph2, NET_COMMON_NEPH_SC_NONE);
    auto early = status_with(from, 70, 80, -100, 0);
    ASSERT_TRUE(early) << "NONE without a lock applies the schedule's setpoint";
    EXPECT_LT(double(early->second.time_cur), utc(10, 41));

    from = mark();
    phase(neph1, NET_COMMON_NEPH_SC_FLUSH_AIR_INIT);
    auto sc = status_with(from, 0, 0, 100, 1);
    ASSERT_TRUE(sc);
    EXPECT_LT(double(sc->second.time_cur), utc(10, 41)) << "still in the start-up";
    from = sc->first + 1;
    ASSERT_TRUE(wait_until([] { return UTIL_ftime() > utc(10, 41, 1); }));
    size_t at = marker(neph1);
    EXPECT_TRUE(real_sets(from, at).empty()) << "the end of start-up keeps the span check's";
    EXPECT_TRUE(digital_sets(from, at).empty());

    from = mark();
    phase(neph1, NET_COMMON_NEPH_SC_NONE);
    auto back = status_with(from, 70, 80, -100, 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(real_sets(from, back->first), (Sets{{"HumidographA", 70}, {"HumidographB", 80},
                                                  {"HumidographPump", 1.2}}));
    auto on = next_control<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING, back->first);
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->second.enable);
}

// The operator's setpoint holds until the next schedule event; scanning off applies the idle
// setpoint and the status names no next one; scanning on applies the schedule's setpoint and
// names the next at once.
TEST_F(Humidograph, OperatorCommands)
{
    start(utc(10, 59, 30), entry("1"));
    ASSERT_TRUE(status_with(0, 70, 80, -100, 0)) << "start-up over";
    size_t from = mark();
    NET_HUMIDOGRAPH_Setpoint sp = {40, 60, -25, 0};
    ASSERT_TRUE(probe->send(MSG_HUMIDOGRAPH_CHANGE_SETPOINT, 0, "KIV-CONTROL", sp));
    auto op = status_with(from, 40, 60, -25, 0);
    ASSERT_TRUE(op);
    EXPECT_EQ(real_sets(from, op->first), (Sets{{"HumidographA", 40}, {"HumidographB", 60},
                                                {"HumidographPump", 4.0}}));
    EXPECT_EQ(digital_sets(from, op->first), (Digital{{"PumpRange", 0}}));
    EXPECT_EQ(double(op->second.time_next), utc(11, 0));

    auto sched = status_with(op->first + 1, 50, 60, 50, 1);
    ASSERT_TRUE(sched) << "the entry at the hour overrides it";
    EXPECT_NEAR(double(sched->second.time_cur), utc(11, 0), 0.6);
    EXPECT_EQ(real_sets(op->first + 1, sched->first),
              (Sets{{"HumidographA", 50}, {"HumidographB", 60}, {"HumidographPump", 7.0}}));
    EXPECT_EQ(digital_sets(op->first + 1, sched->first), (Digital{{"PumpRange", HIGH}}));
    EXPECT_TRUE(setpoint_is(sched->second.sp_next, 70, 80, -100, 0));
    EXPECT_EQ(double(sched->second.time_next), utc(11, 30));

    from = mark();
    NET_HUMIDOGRAPH_Scanning off = {FALSE}, on = {TRUE};
    ASSERT_TRUE(probe->send(MSG_HUMIDOGRAPH_SET_SCANNING, 0, "KIV-CONTROL", off));
    auto idle = status_with(from, 10, 10, -100, 0);
    ASSERT_TRUE(idle);
    EXPECT_EQ(double(idle->second.time_next), -1) << "scanning is off: no next setpoint";
    auto s0 = next_control<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING, idle->first);
    ASSERT_TRUE(s0);
    EXPECT_FALSE(s0->second.enable);

    from = mark();
    ASSERT_TRUE(probe->send(MSG_HUMIDOGRAPH_SET_SCANNING, 0, "KIV-CONTROL", on));
    auto resumed = status_with(from, 50, 60, 50, 1);
    ASSERT_TRUE(resumed);
    EXPECT_TRUE(setpoint_is(resumed->second.sp_next, 70, 80, -100, 0)) << "named at once";
    EXPECT_EQ(double(resumed->second.time_next), utc(11, 30));
    auto s1 = next_control<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING, resumed->first);
    ASSERT_TRUE(s1);
    EXPECT_TRUE(s1->second.enable);
}

// A setpoint field that is not finite, or a range that is none, leaves that output alone
// and is reported once; messages without data are ignored; entries that give no setpoint
// are reported at start and left out of the schedule, so the next setpoint is one that sets
// an output.
TEST_F(Humidograph, BadInput)
{
    start(utc(10, 40), entry("1", "Setpoint;15:00 = ;;;\nSetpoint;45:00 = x;y\n"
                                  "Setpoint;50:00 = abc;;;\nSetpoint;55:00 = x;65\n"));
    auto started = status_with(0, 70, 80, -100, 0);
    ASSERT_TRUE(started) << "start-up over";
    EXPECT_TRUE(setpoint_is(started->second.sp_next, M, 65, M, -1));
    EXPECT_EQ(double(started->second.time_next), utc(10, 55));
    size_t from = mark();
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double INF = std::numeric_limits<double>::infinity();
    NET_HUMIDOGRAPH_Setpoint bad = {NaN, 60, INF, 5};
    ASSERT_TRUE(probe->send(MSG_HUMIDOGRAPH_CHANGE_SETPOINT, 0, "KIV-CONTROL", bad));
    auto s = status_with(from, 70, 60, -100, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(real_sets(from, s->first), (Sets{{"HumidographB", 60}}));
    EXPECT_TRUE(digital_sets(from, s->first).empty());
    NET_HUMIDOGRAPH_Setpoint bad2 = {40, -INF, M, -1};
    ASSERT_TRUE(probe->send(MSG_HUMIDOGRAPH_CHANGE_SETPOINT, 0, "KIV-CONTROL", bad2));
    ASSERT_TRUE(status_with(s->first + 1, 40, 60, -100, 0));

    from = mark();
    for (int type : {MSG_COMMON_NEPH_SPANCHECK_PHASE, MSG_HUMIDOGRAPH_CHANGE_SETPOINT,
                     MSG_HUMIDOGRAPH_SET_SCANNING})
        ASSERT_TRUE(probe->send(type, 0, "KIV-CONTROL"));
    size_t at = marker(*probe);
    EXPECT_TRUE(quiet(from, at));
    EXPECT_EQ(control_data<Status>(MSG_HUMIDOGRAPH_STATUS, from, at).size(), 0u);

    const std::string err = control->err_text();
    const std::string report =
        "HUMIDOGRAPH: setpoint from \"PROBE\" with unusable A,Pump,Range; those outputs left alone";
    EXPECT_NE(err.find(report), std::string::npos) << err;
    EXPECT_EQ(err.find("HUMIDOGRAPH: setpoint from", err.find(report) + 1), std::string::npos)
        << "reported once: " << err;
    for (const char *text : {
             "Control;Hum: Setpoint;15:00 \";;;\" gives no setpoint; entry ignored",
             "Control;Hum: Setpoint;45:00 \"x;y\" gives no setpoint; entry ignored",
             "Control;Hum: Setpoint;50:00 \"abc;;;\" gives no setpoint; entry ignored",
             "Control;Hum: Setpoint;55:00 \"x;65\" has fields that are no number (A); those "
             "left alone"})
        EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
    EXPECT_EQ(err.find("(A,B); those left alone"), std::string::npos) << err;
}

// Below the minimum analyser flow, once the start-up period and the first 10 s are over,
// scanning stops with the idle setpoint and an error for the operator.
TEST_F(Humidograph, LowFlowStopsScanning)
{
    start(utc(10, 40), entry("1", "Chan;Flow = AnalyzerFlow\nMinimumFlow = 1\n"));
    ASSERT_TRUE(status_with(0, 70, 80, -100, 0)) << "start-up over";
    BusProbe &io = other("IO");
    auto flow = [&](double q) {
        NET_IO_MultiReal m = {};
        m.curtime = UTIL_ftime();
        m.chans[0] = {"AnalyzerFlow", q};
        m.n = 1;
        ASSERT_TRUE(io.send(MSG_IO_INSTANT, 1, nullptr, m));
    };
    flow(2);
    // Past the first 10 s (1 s of real time) with the flow above the minimum: no change.
    double until = UTIL_ftime() + 12;
    while (UTIL_ftime() < until)
        probe->wait_for([](auto &) { return false; }, 0.2);
    size_t from = mark();
    for (const auto &[i, sc] : control_data<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING))
        EXPECT_TRUE(sc.enable) << "the flow is above the minimum";
    flow(0.5);
    auto idle = status_with(from, 10, 10, -100, 0);
    ASSERT_TRUE(idle);
    EXPECT_EQ(double(idle->second.time_next), -1);
    auto off = next_control<NET_HUMIDOGRAPH_Scanning>(MSG_HUMIDOGRAPH_SCANNING, from);
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->second.enable);
    ASSERT_TRUE(wait_monitor(*probe, "Low analyzer flow, setpoint scanning disabled"));
    for (const MonitorText &t : monitor_texts(*probe, "KIV-CONTROL"))
        EXPECT_TRUE(t.text != "Low analyzer flow, setpoint scanning disabled" || t.error);
}

} // namespace
