// The control loops on a real bus: kiv2.ioload as the process, kiv2.genericpid closing the
// loop over its channels and tuning it with a relay, and kiv2.lfe turning a channel into motor
// positions on a simulated positioner.
#include "bus_log.h"
#include "bus_probe.h"
#include "datafile.h"
#include "harness.h"
#include "sim_device.h"

#include "io.h"
#include "util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

using namespace kiv2test;

namespace {

// The library clock of the programs (and of this test) runs this much faster.
constexpr double FAST = 5.0;

// Ends in a newline inside the [LOAD] section, so a test can append more keys of that section
// directly. The input starts at 0, which gives a later set a known starting point.
const std::string LOAD_KEYS = "[LOAD]\nvar;Load_PV = Load_PV\nAOT;Load_In = 0\n";
// Opens its own section, so extra [LOAD] keys have to come before it. PV reads the channel the
// load publishes and Out writes the load's input, and these two names are what closes the loop.
const std::string PID_KEYS = "[PID]\nchan;PV = Load_PV\nchan;Out = Load_In\nSP = 5\nP = 1\n"
                             "I = 2\nSPVar;PID_SP = 0\n";

// Copies the payload into a zeroed T instead of casting the buffer, so alignment does not matter.
// A size mismatch is recorded as a failure but does not stop the caller: the shorter length is
// copied and the rest of T stays zero.
template <class T> T as(const BusMessage &m)
{
    T v = {};
    EXPECT_EQ(m.data.size(), sizeof v);
    memcpy(&v, m.data.data(), std::min(sizeof v, m.data.size()));
    return v;
}

// Returns the matches in the order of received(), and the tests rely on that: front() is taken as
// the first report and back() as the current state.
std::vector<BusMessage> of(const BusProbe &p, int type, const std::string &source)
{
    std::vector<BusMessage> out;
    for (const BusMessage &m : p.received())
        if (m.type == type && m.source == source)
            out.push_back(m);
    return out;
}

// (time, value) of the channel in the instants received so far.
std::vector<std::pair<double, double>> channel(const BusProbe &p, const char *name)
{
    std::vector<std::pair<double, double>> out;
    for (const BusMessage &m : p.received())
        if (m.type == MSG_IO_INSTANT && m.data.size() == sizeof(NET_IO_MultiReal)) {
            // The size was checked first because as() would otherwise record a failure for an
            // instant of another layout. The loop below also bounds k by 64, so a larger count in
            // the message cannot drive the index further.
            auto mr = as<NET_IO_MultiReal>(m);
            for (uint32_t k = 0; k < mr.n && k < 64; ++k)
                if (strcmp(mr.chans[k].name, name) == 0)
                    out.push_back({mr.curtime, mr.chans[k].val});
        }
    return out;
}

// Base of all fixtures here: a station with its message daemon and one probe that listens and sets
// channels. Programs are started by each test or derived fixture, after it has written the
// configuration they read.
class ControlLoops : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock factor is set and exported before the daemon and the probe exist, so that
        // programs and test share one time scale. Tests compare UTIL_ftime() here with the curtime
        // of messages, which works only on a common clock.
        st.set_fast_clock(FAST);
        st.export_env();
        start_msgd(st);
        probe = std::make_unique<BusProbe>("PROBE");
        ASSERT_TRUE(probe->connected());
    }
    void TearDown() override { probe.reset(); }

    // Starts a program and holds the test until it reports that it is up, so that a following set
    // or request finds it running. A missing report is only an EXPECT, because ASSERT cannot be
    // used in a function that returns a value; the error text shows why.
    Process &run(const std::string &program, const std::string &prefix)
    {
        Process &p = st.start(program, {prefix});
        EXPECT_TRUE(p.wait_stderr(prefix + ": start-up complete")) << p.err_text();
        return p;
    }
    // A failed ASSERT leaves this helper only; the calling test is marked as failed but goes on.
    void set(const char *name, double value) { ASSERT_TRUE(IO_set(probe->link(), name, value)); }

    Station st;
    std::unique_ptr<BusProbe> probe;
};

// Checks the first-order step response: with a time constant of 2 s, a step from 0 to 1 must have
// reached 1 - 1/e = 0.632 after 2 s.
TEST_F(ControlLoops, LoadFollowsItsInputWithItsResponseTime)
{
    st.write_config(LOAD_KEYS + "ResponseTime = 2\n");
    run("kiv2.ioload", "LOAD");
    // Two instants show that the load is publishing before the step is applied, and they supply
    // samples from before t0.
    ASSERT_TRUE(probe->wait_for([&](auto &) { return channel(*probe, "Load_PV").size() >= 2; }));
    // Taken before the set, on the same clock as the curtime of the instants.
    FTIME t0 = UTIL_ftime();
    set("Load_In", 1);
    // The value 2 s after the set, between the instants around it.
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        // Waiting until 3 s after the step, not 2, makes sure that a sample at or beyond t0 + 2 is
        // there for the interpolation.
        auto v = channel(*probe, "Load_PV");
        return !v.empty() && v.back().first > t0 + 3;
    }));
    auto v = channel(*probe, "Load_PV");
    // Stays NAN if no pair of samples encloses t0 + 2, and the comparison at the end then fails
    // instead of passing by accident.
    double at2 = NAN;
    for (size_t k = 1; k < v.size(); ++k)
        if (v[k - 1].first <= t0 + 2 && v[k].first >= t0 + 2) {
            // Linear interpolation. Samples of 0.593 at t0 + 1.8 and 0.667 at t0 + 2.2 give f =
            // 0.5 and at2 = 0.630.
            double f = (t0 + 2 - v[k - 1].first) / (v[k].first - v[k - 1].first);
            at2 = v[k - 1].second + f * (v[k].second - v[k - 1].second);
        }
    // The tolerance is a tenth of the expected value, which leaves room for message delay and for
    // the straight line between samples.
    EXPECT_NEAR(at2, 0.632, 0.063);
}

TEST_F(ControlLoops, LoadStartsAtTheTransformOfItsStabilityPoint)
{
    // With offset 0 and factor 2, the starting point 3 must appear as 0 + 2 * 3 = 6. The probe was
    // connected before the load starts, so front() can catch the value before it drifts towards
    // the input.
    st.write_config(LOAD_KEYS + "OutputTransform = 0,2\nInitialStablityPoint = 3\n");
    run("kiv2.ioload", "LOAD");
    ASSERT_TRUE(probe->wait_for([&](auto &) { return !channel(*probe, "Load_PV").empty(); }));
    EXPECT_NEAR(channel(*probe, "Load_PV").front().second, 6.0, 0.1);
}

// A plain explicit step multiplies the error by 1 - dt/τ, so it diverges once dt exceeds 2 τ: with
// dt = 0.3 and τ = 0.1 the factor is -2, and the error doubles and changes sign at each pass. The
// load has to converge anyway.
TEST_F(ControlLoops, LoadOfZeroResponseTimeStaysBoundedOnAFastClock)
{
    // A 0.1 s time constant and a clock 30 times faster: each pass spans more than 2 τ.
    Station fast;
    // This second station needs its own clock factor, so it cannot use the one of the fixture. Its
    // environment must be exported before the daemon and the probe p are created, since p is given
    // no station.
    fast.set_fast_clock(30);
    fast.export_env();
    start_msgd(fast);
    BusProbe p("PROBE");
    fast.write_config(LOAD_KEYS + "ResponseTime = 0\n");
    Process &load = fast.start("kiv2.ioload", {"LOAD"});
    ASSERT_TRUE(load.wait_stderr("LOAD: start-up complete"));
    ASSERT_TRUE(IO_set(p.link(), "Load_In", 3));
    // Asks for both many instants and a final value within 1e-6 of 3, so a short passage through 3
    // early in the run is not enough.
    ASSERT_TRUE(p.wait_for([&](auto &) {
        auto v = channel(p, "Load_PV");
        return v.size() >= 20 && std::fabs(v.back().second - 3) < 1e-6;
    })) << (channel(p, "Load_PV").empty() ? 0 : channel(p, "Load_PV").back().second);
    // Points the environment back at the fixture's station, as SetUp had left it.
    st.export_env();
}

// Load and controller running against each other from the start, with helpers that read the loop
// through the controller's own messages rather than through the load's channel.
class ClosedLoop : public ControlLoops {
protected:
    // The filters are set before the programs start, because the tests also look at what the
    // controller sends once at start-up, such as its info message.
    void SetUp() override
    {
        ControlLoops::SetUp();
        probe->filter(-1, nullptr, "genericpid");
        probe->filter(-1, nullptr, "io");
        st.write_config(LOAD_KEYS + PID_KEYS);
        run("kiv2.ioload", "LOAD");
        run("kiv2.genericpid", "PID");
    }
    std::vector<double> pvs()
    {
        std::vector<double> out;
        for (const BusMessage &m : of(*probe, MSG_GENERICPID_INSTANT, "PID"))
            out.push_back(as<NET_GENERICPID_Instant>(m).pv);
        return out;
    }
    // Three successive values within 0.25 are required, so that one sample crossing the setpoint
    // during an overshoot does not count as settled.
    bool settled_at(double sp)
    {
        return probe->wait_for(
            [&](auto &) {
                auto v = pvs();
                if (v.size() < 3)
                    return false;
                // The size check above keeps this unsigned subtraction from wrapping around.
                for (size_t k = v.size() - 3; k < v.size(); ++k)
                    if (std::fabs(v[k] - sp) > 0.25)
                        return false;
                return true;
            },
            30.0);
    }
    // Looks at the latest report only, so an earlier visit to the same setpoint does not satisfy
    // it. The exact comparison also works for MISSING_VALUE, which is an ordinary double here.
    bool wait_setpoint(double sp)
    {
        return probe->wait_for([&](auto &) {
            auto v = of(*probe, MSG_GENERICPID_SETPOINT, "PID");
            return !v.empty() && as<NET_GENERICPID_Setpoint>(v.back()).sp == sp;
        });
    }
    std::vector<int> tuning_states()
    {
        std::vector<int> out;
        for (const BusMessage &m : of(*probe, MSG_GENERICPID_TUNING_STATUS, "PID"))
            out.push_back(as<NET_GENERICPID_TuningSatus>(m).state);
        return out;
    }
};

TEST_F(ClosedLoop, SettlesAtItsSetpoint)
{
    ASSERT_TRUE(probe->wait_type(MSG_GENERICPID_INFO, "PID"));
    auto info = as<NET_GENERICPID_Info>(of(*probe, MSG_GENERICPID_INFO, "PID").front());
    EXPECT_STREQ(info.chan_pv, "Load_PV");
    EXPECT_STREQ(info.chan_out, "Load_In");
    EXPECT_EQ(info.params.params.p, 1);
    EXPECT_EQ(info.params.params.i, 2);
    EXPECT_TRUE(wait_setpoint(5));
    EXPECT_TRUE(settled_at(5)) << pvs().back();
}

// A missing setpoint must silence the output while process values still arrive, and writing the
// SPVar channel must bring control back.
TEST_F(ClosedLoop, MissingSetpointStopsTheOutputAndSetpointChannelMovesIt)
{
    ASSERT_TRUE(probe->wait_for([&](auto &) { return pvs().size() >= 3; }));
    NET_GENERICPID_Setpoint none = {MISSING_VALUE};
    ASSERT_TRUE(probe->send(MSG_GENERICPID_SET, 0, "PID", none));
    ASSERT_TRUE(wait_setpoint(MISSING_VALUE));
    // Drops the outputs sent before the change. The three instants awaited next prove that the
    // controller still takes values, so the absence of output is not just a matter of looking too
    // early.
    probe->clear();
    ASSERT_TRUE(probe->wait_for([&](auto &) { return pvs().size() >= 3; }));
    EXPECT_EQ(of(*probe, MSG_IO_SET_REAL, "PID").size(), 0u);

    set("PID_SP", 3);
    ASSERT_TRUE(wait_setpoint(3));
    EXPECT_TRUE(settled_at(3)) << pvs().back();
    EXPECT_GT(of(*probe, MSG_IO_SET_REAL, "PID").size(), 0u);
}

TEST_F(ClosedLoop, RelayTuningStepsThroughItsStatesAndLogsItsResults)
{
    ASSERT_TRUE(probe->wait_for([&](auto &) { return pvs().size() >= 2; }));
    NET_GENERICPID_TuningRequest rq = {5, 0.01, 2, 1, 1.0, 0.5, GENERICPID_TUNE_ZN_PID};
    ASSERT_TRUE(probe->send(MSG_GENERICPID_TUNING_START, 0, "PID", rq));
    // The controller also reports state 0 at start, so a last state of 0 alone could be true
    // before the tuning has begun. Requiring a 6 in the list rules that out.
    ASSERT_TRUE(probe->wait_for(
        [&](auto &) {
            auto s = tuning_states();
            return s.size() >= 2 && s.back() == 0 && std::find(s.begin(), s.end(), 6) != s.end();
        },
        60.0));
    // Every state from 1 to 6 in order, then the end.
    std::vector<int> s = tuning_states();
    // The index moves forward only, which checks the order but allows repeats. In
    // 0,1,2,3,4,5,6,5,6,0 the states 1 to 6 match at indices 1 to 6 and the final 0 at index 9.
    // Once a state is not found, those after it fail too.
    size_t at = 0;
    for (int want : {1, 2, 3, 4, 5, 6, 0}) {
        while (at < s.size() && s[at] != want)
            ++at;
        EXPECT_LT(at, s.size()) << "state " << want;
    }
    ASSERT_TRUE(probe->wait_type(MSG_GENERICPID_TUNING_RESULTS, "PID"));
    auto results = of(*probe, MSG_GENERICPID_TUNING_RESULTS, "PID");
    ASSERT_GE(results.size(), 2u);
    auto r = as<NET_GENERICPID_TuningResults>(results.back());
    for (double g : {r.params.p, r.params.i, r.params.d}) {
        EXPECT_TRUE(std::isfinite(g));
        EXPECT_FALSE(UTIL_is_missing(g));
        EXPECT_GT(g, 0);
    }
    // The first result message carries no gains yet; the last one holds the finished tuning.
    EXPECT_EQ(as<NET_GENERICPID_TuningResults>(results.front()).params.p, MISSING_VALUE);
    ASSERT_TRUE(wait_until([&] { return !read_data_dir(st.datadir()).of("t").empty(); }));
    DataFile f = read_data_dir(st.datadir());
    // The tolerance is relative, one part in a thousand, because the logged gain has passed
    // through text.
    EXPECT_NEAR(std::stod(f.value(f.of("t").back(), "ZTUNP")), r.params.p, 1e-3 * r.params.p);
}

TEST_F(ControlLoops, TuningWithoutProcessValueWaitsAndStopsWhenAsked)
{
    // No program owns the process value: the tuning holds state 1 until stopped.
    probe->filter(-1, nullptr, "genericpid");
    st.write_config(PID_KEYS);
    run("kiv2.genericpid", "PID");
    auto states = [&] {
        std::vector<int> out;
        for (const BusMessage &m : of(*probe, MSG_GENERICPID_TUNING_STATUS, "PID"))
            out.push_back(as<NET_GENERICPID_TuningSatus>(m).state);
        return out;
    };
    // The whole list is compared at each stage, so any additional state in between would show up:
    // 0 at start, 1 while waiting, 0 after the stop.
    ASSERT_TRUE(probe->wait_for([&](auto &) { return states() == std::vector<int>{0}; }));
    NET_GENERICPID_TuningRequest rq = {5, 0.01, 1, 1, 1.0, 0.5, GENERICPID_TUNE_ZN_P};
    ASSERT_TRUE(probe->send(MSG_GENERICPID_TUNING_START, 0, "PID", rq));
    ASSERT_TRUE(probe->wait_for([&](auto &) { return states() == std::vector<int>{0, 1}; }));
    ASSERT_TRUE(probe->send(MSG_GENERICPID_TUNING_STOP, 0, "PID"));
    ASSERT_TRUE(probe->wait_for([&](auto &) { return states() == std::vector<int>{0, 1, 0}; }));
    auto results = of(*probe, MSG_GENERICPID_TUNING_RESULTS, "PID");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(as<NET_GENERICPID_TuningResults>(results.back()).params.p, MISSING_VALUE);
    // The stop writes record "t" with the missing results.
    ASSERT_TRUE(wait_until([&] { return !read_data_dir(st.datadir()).of("t").empty(); }));
}

TEST_F(ControlLoops, ControllerLogsItsTermsOnTheStationClock)
{
    st.write_config(LOAD_KEYS + PID_KEYS +
                    "[Control;Log]\nType = LOGGING\nAvgInterval = 10\nMonitorInterval = 10\n");
    run("kiv2.ioload", "LOAD");
    run("kiv2.genericpid", "PID");
    Process &control = st.start("kiv2.control");
    // Started without run(), since this program gets no prefix argument and its start-up line is
    // matched without one.
    ASSERT_TRUE(control.wait_stderr("start-up complete")) << control.err_text();
    ASSERT_TRUE(wait_until([&] {
        DataFile f = read_data_dir(st.datadir());
        // Both record types must have been written before the file is read for the checks. Record
        // "a" is expected even though it has no columns of its own.
        return !f.of("a").empty() && !f.of("m").empty();
    }));
    DataFile f = read_data_dir(st.datadir());
    EXPECT_EQ(f.columns["m"], (std::vector<std::string>{"F", "ZPIDI", "ZPIDD"}));
    EXPECT_TRUE(f.columns["a"].empty());
    EXPECT_EQ(f.columns["t"].size(), 6u);
    const DataRecord m = f.of("m").back();
    // std::stod throws on text that is no number, so a malformed field fails the test as well.
    EXPECT_TRUE(std::isfinite(std::stod(f.value(m, "ZPIDI"))));
}

// The tuning driven step by step: this test owns the process value and plays it.
class TuningSteps : public ControlLoops {
protected:
    // Brings up the controller with no process behind it; a second probe then plays the owner of
    // X_PV. The wait for the first status message guarantees that states().back() is valid in the
    // helpers below.
    void start(const std::string &keys)
    {
        probe->filter(-1, nullptr, "genericpid");
        probe->filter(MSG_IO_SET_REAL, nullptr, nullptr);
        st.write_config("[PID]\nchan;PV = X_PV\nchan;Out = X_Out\n" + keys);
        run("kiv2.genericpid", "PID");
        process = std::make_unique<BusProbe>("PROC");
        ASSERT_TRUE(probe->wait_for([&](auto &) { return !states().empty(); }));
    }
    std::vector<int> states()
    {
        std::vector<int> out;
        for (const BusMessage &m : of(*probe, MSG_GENERICPID_TUNING_STATUS, "PID"))
            out.push_back(as<NET_GENERICPID_TuningSatus>(m).state);
        return out;
    }
    std::vector<double> outputs()
    {
        std::vector<double> out;
        for (const BusMessage &m : of(*probe, MSG_IO_SET_REAL, "PID"))
            out.push_back(as<NET_IO_Real>(m).val);
        return out;
    }
    // One process value; waits for the instant that answers it (none after the last cycle).
    void pv(double value, bool last = false)
    {
        // Counted before sending, so that only an instant caused by this value can end the wait.
        // This keeps value and reaction in step, and a test can check the state right after each
        // call.
        size_t before = of(*probe, MSG_GENERICPID_INSTANT, "PID").size();
        NET_IO_MultiReal m = {};
        m.curtime = UTIL_ftime();
        strcpy(m.chans[0].name, "X_PV");
        m.chans[0].val = value;
        m.n = 1;
        ASSERT_TRUE(process->send(MSG_IO_INSTANT, 1, nullptr, m));
        // The value that completes the tuning is not answered by an instant, so the return to
        // state 0 is awaited instead.
        if (last)
            ASSERT_TRUE(probe->wait_for([&](auto &) { return states().back() == 0; }));
        else
            ASSERT_TRUE(probe->wait_for([&](auto &) {
                return of(*probe, MSG_GENERICPID_INSTANT, "PID").size() > before;
            }));
    }
    // Returns once state 1 is reached, so the first value played afterwards belongs to the tuning.
    // The output base is fixed at 1.0, and the relay switches between 1.0 + amp and 1.0 - amp.
    void tune(unsigned runs, unsigned prime, double amp, int rule)
    {
        NET_GENERICPID_TuningRequest rq = {2, 0.01, runs, prime, 1.0, amp, rule};
        ASSERT_TRUE(probe->send(MSG_GENERICPID_TUNING_START, 0, "PID", rq));
        ASSERT_TRUE(probe->wait_for([&](auto &) { return states().back() == 1; }));
    }
    std::unique_ptr<BusProbe> process;
};

// Plays a direct-acting loop value by value. Zero runs and zero priming cycles are requested, and
// each has to be treated as one.
TEST_F(TuningSteps, OneCycleOfEachKindAtLeastAndCyclesThatMeasureNothing)
{
    start("");
    tune(0, 0, -2, GENERICPID_TUNE_ZN_P); // amplitude -2 is 2
    for (double v : {1.0, 1.0})           // at rest at the base: the level is 1
        pv(v);
    for (double v : {1.0, 1.0}) // at rest at base + 2
        pv(v);
    pv(0.5); // below the level at the low output
    pv(1.5); // above it at the high output: the one priming cycle
    // State 5 after a single low and high pass shows that the zero priming cycles became exactly
    // one.
    EXPECT_EQ(states().back(), 5);
    pv(MISSING_VALUE); // no crossing
    EXPECT_EQ(states().back(), 5);
    // A cycle whose high equals its low measures nothing and is not counted.
    pv(0.5);
    pv(0.5);
    pv(1.5);
    EXPECT_EQ(states().back(), 5);
    // A cycle with a swing of 1 ends the tuning: Ku = 16/pi, P = Ku/2.
    pv(1.5);
    pv(0.5);
    pv(0.5);
    pv(1.5, true);
    EXPECT_EQ(states(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 5, 6, 0}));
    // The base 1, then base plus and minus 2 in turn. An amplitude used with its sign would have
    // made the second output -1 instead of 3.
    EXPECT_EQ(outputs(), (std::vector<double>{1, 3, -1, 3, -1, 3, -1, 3}));
    auto results = of(*probe, MSG_GENERICPID_TUNING_RESULTS, "PID");
    ASSERT_EQ(results.size(), 2u);
    auto r = as<NET_GENERICPID_TuningResults>(results.back());
    // The relay formula is Ku = 4 d / (π a). With d = 2 and a = 0.5, half of the swing of 1, Ku is
    // 16/π = 5.09 and half of it is 2.55. The P-only rule leaves the other gains at 0.
    EXPECT_NEAR(r.params.p, 8 / M_PI, 1e-9);
    EXPECT_EQ(r.params.i, 0);
    EXPECT_EQ(r.params.d, 0);
    EXPECT_EQ(r.stddev.i, 0);
}

// Mirror image of the direct-acting case: at the low output the value has to rise above the level
// of 2, and at the high output it has to fall below it.
TEST_F(TuningSteps, ReverseActingLoopPrimesOnARisingValue)
{
    start("Inverse = TRUE\n");
    tune(1, 1, 0.5, GENERICPID_TUNE_ZN_PID);
    for (double v : {2.0, 2.0, 2.0, 2.0})
        pv(v);
    // Two values at rest at the base and two at the stepped output lead to state 3.
    EXPECT_EQ(states().back(), 3);
    pv(1.5); // falling at the low output: no crossing for a reverse-acting loop
    EXPECT_EQ(states().back(), 3);
    pv(2.5);
    EXPECT_EQ(states().back(), 4);
    pv(1.5);
    EXPECT_EQ(states().back(), 5);
}

// Changing P must not make the output jump: the integral term is preset again so that P * i_val
// gives the same output under the new gain.
TEST_F(TuningSteps, NewGainsResetTheLoopWithTheIntegralPreset)
{
    start("SP = 4\nP = 2\nAssumeStablity = TRUE\n");
    auto last_instant = [&] {
        return as<NET_GENERICPID_Instant>(of(*probe, MSG_GENERICPID_INSTANT, "PID").back());
    };
    pv(4);
    EXPECT_EQ(last_instant().i_val, 2); // 4 / P
    // Value and setpoint are both 4, so the error is 0 and the output is the integral part alone,
    // 2 * 2 = 4. With P = 4 the preset becomes 1 and the output is 4 again.
    EXPECT_EQ(last_instant().out, 4);
    NET_GENERICPID_ControllerParams cp = {{4, 0, 0},
                                          {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE},
                                          {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE}};
    ASSERT_TRUE(probe->send(MSG_GENERICPID_SET_PARMS, 0, "PID", cp));
    // The next value may be sent only after the new gains are reported, or it could still be
    // handled with the old ones.
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        auto v = of(*probe, MSG_GENERICPID_INFO, "PID");
        return !v.empty() && as<NET_GENERICPID_Info>(v.back()).params.params.p == 4;
    }));
    pv(4);
    EXPECT_EQ(last_instant().i_val, 1);
    EXPECT_EQ(last_instant().out, 4);
    // Two entries of the channel in one message: two instants, the second (same time) without
    // a control step; an entry whose name differs only in case is not taken.
    ASSERT_TRUE(probe->send(MSG_GENERICPID_SET, 0, "PID", NET_GENERICPID_Setpoint{8}));
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        auto v = of(*probe, MSG_GENERICPID_SETPOINT, "PID");
        return as<NET_GENERICPID_Setpoint>(v.back()).sp == 8;
    }));
    NET_IO_MultiReal m = {};
    m.curtime = UTIL_ftime();
    const std::pair<const char *, double> entries[] = {{"X_PV", 4}, {"x_pv", 7}, {"X_PV", 6}};
    for (auto [name, v] : entries) {
        strcpy(m.chans[m.n].name, name);
        m.chans[m.n++].val = v;
    }
    // Marks where the instants of this part begin; the earlier ones are erased from the list
    // below.
    size_t before = of(*probe, MSG_GENERICPID_INSTANT, "PID").size();
    ASSERT_TRUE(process->send(MSG_IO_INSTANT, 1, nullptr, m));
    m.n = 1; // a later value marks the end
    m.chans[0].val = 5;
    m.curtime += 1;
    ASSERT_TRUE(process->send(MSG_IO_INSTANT, 1, nullptr, m));
    // Once the marker value 5 is answered, the instants of the earlier message have been sent as
    // well, so the count of three is final.
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        auto v = of(*probe, MSG_GENERICPID_INSTANT, "PID");
        return as<NET_GENERICPID_Instant>(v.back()).pv == 5;
    }));
    std::vector<NET_GENERICPID_Instant> got;
    for (const BusMessage &msg : of(*probe, MSG_GENERICPID_INSTANT, "PID"))
        got.push_back(as<NET_GENERICPID_Instant>(msg));
    got.erase(got.begin(), got.begin() + long(before));
    // Two from the first message and one for the marker; taking "x_pv" too would make it four.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].pv, 4);
    EXPECT_EQ(got[0].out, 4 * 4 + 4 * 1); // P·e + P·i_val with e = 8 − 4
    EXPECT_EQ(got[1].pv, 6);
    // The output stays at 20 although the value went from 4 to 6: no time has passed between the
    // two entries, so the controller reports the value without recomputing.
    EXPECT_EQ(got[1].out, got[0].out);
    EXPECT_EQ(got[2].pv, 5);
}

TEST_F(TuningSteps, RequestsThatAreNoNumbersAreRefused)
{
    probe->filter(MSG_LOG_MONITOR, nullptr, nullptr);
    start("SP = 4\nSPVar;PID_SP = 0\n");
    const double M = MISSING_VALUE;
    // A NaN gain, a missing gain and an infinite limit. Each message has to be refused as a whole,
    // including its valid members.
    const NET_GENERICPID_ControllerParams bad[] = {
        {{NAN, 1, 0}, {M, M, M}, {M, M, M}},
        {{1, M, 0}, {M, M, M}, {M, M, M}},  // a missing gain
        {{1, 1, 0}, {M, INFINITY, M}, {M, M, M}},
    };
    for (const auto &cp : bad)
        ASSERT_TRUE(probe->send(MSG_GENERICPID_SET_PARMS, 0, "PID", cp));
    EXPECT_TRUE(wait_monitor(*probe, "PID: Refused controller parameters that are no numbers", 3));
    ASSERT_TRUE(probe->send(MSG_GENERICPID_SET, 0, "PID", NET_GENERICPID_Setpoint{NAN}));
    set("PID_SP", INFINITY);
    // The two refusals come by different ways, one from the setpoint message and one from the
    // SPVar channel.
    EXPECT_TRUE(wait_monitor(*probe, "PID: Refused a setpoint that is no number", 2));
    for (double v : {double(NAN), MISSING_VALUE}) {
        NET_GENERICPID_TuningRequest rq = {2, 0.01, 1, 1, v, 0.5, GENERICPID_TUNE_ZN_P};
        ASSERT_TRUE(probe->send(MSG_GENERICPID_TUNING_START, 0, "PID", rq));
    }
    EXPECT_TRUE(wait_monitor(*probe, "PID: Refused a tuning request whose values are no numbers", 2));
    // Checked after the refusals have been logged, so the requests are known to have been handled.
    // Nothing beyond the start-up reports may have been sent.
    EXPECT_EQ(states(), std::vector<int>{0});
    EXPECT_EQ(of(*probe, MSG_GENERICPID_INFO, "PID").size(), 1u); // only the one at start
    EXPECT_EQ(of(*probe, MSG_GENERICPID_SETPOINT, "PID").size(), 1u);
    // A limit may be missing (none), and the missing setpoint stops control.
    ASSERT_TRUE(probe->send(MSG_GENERICPID_SET_PARMS, 0, "PID",
                            NET_GENERICPID_ControllerParams{{2, 0, 0}, {M, M, M}, {5, M, M}}));
    ASSERT_TRUE(probe->wait_for([&](auto &) { return of(*probe, MSG_GENERICPID_INFO, "PID").size() == 2; }));
    EXPECT_EQ(as<NET_GENERICPID_Info>(of(*probe, MSG_GENERICPID_INFO, "PID").back()).params.max.p, 5);
}

// A setpoint or a gain that is no number stops the controller at start, whatever the kind of
// text; the missing value's own text is the setpoint that means no control.
TEST_F(ControlLoops, SettingsThatAreNoNumbersStopTheController)
{
    const struct Case {
        const char *keys, *stderr_text;
    } cases[] = {
        {"SP = abc\n", "PID: Invalid setpoint \"SP\", aborting"},
        {"SP = nan\n", "PID: Invalid setpoint \"SP\", aborting"},
        {"SP = inf\n", "PID: Invalid setpoint \"SP\", aborting"},
        {"SP = 1e999\n", "PID: Invalid setpoint \"SP\", aborting"},
        {"SP = 12abc\n", "PID: Invalid setpoint \"SP\", aborting"},
        {"SP = 5\nP = nan\n", "PID: PID setting \"P\": \"nan\" is not a number; default kept"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        st.write_config(std::string("[PID]\nchan;PV = X_PV\n") + c.keys);
        Process &p = st.start("kiv2.genericpid", {"PID"});
        // Waiting for the exit also frees the prefix "PID" before the next case starts a program
        // under it. The last case ends the same way, although its message says that the default is
        // kept.
        EXPECT_EQ(p.wait_exit(), 3);
        EXPECT_NE(p.err_text().find(c.stderr_text), std::string::npos) << p.err_text();
    }
    st.write_config("[PID]\nchan;PV = X_PV\nSP = 9.999e-99\n");
    run("kiv2.genericpid", "PID");
    ASSERT_TRUE(probe->wait_for([&](auto &) { return !of(*probe, MSG_GENERICPID_SETPOINT, "PID").empty(); }));
    // The unary plus passes a plain value, where EXPECT_EQ would otherwise bind a reference to the
    // struct's member.
    EXPECT_EQ(+as<NET_GENERICPID_Setpoint>(of(*probe, MSG_GENERICPID_SETPOINT, "PID")[0]).sp,
              MISSING_VALUE);
}

// The simulated device has to exist before the configuration is written, because its port name
// goes into it. Both outputs carry the number 0, and the tests show them sharing one motor
// position.
class Positioner : public ControlLoops {
protected:
    void SetUp() override
    {
        ControlLoops::SetUp();
        start_seriald(st);
        dev = std::make_unique<SimDevice>(st, "lfe", KIV2_SOURCE_DIR "/sim/profiles/lfe.sim");
        st.write_config("[LFE]\nPort = " + dev->port("9600,8,N,1") + "\nOutput;LFE_Pos = 0\n"
                        "Output;LFE_Aux = 0\n");
        run("kiv2.lfe", "LFE");
    }
    std::unique_ptr<SimDevice> dev;
};

TEST_F(Positioner, HomesThenSendsEachNewPositionOnce)
{
    using clock = std::chrono::steady_clock;
    ASSERT_TRUE(wait_until([&] { return dev->received() == "4!x-12000g"; }));
    auto homing = clock::now();
    // The rest of the homing sequence comes only after a wait on the program's clock, which is
    // timed here with the real clock: 12 s at five times the speed are 2.4 s.
    ASSERT_TRUE(wait_until([&] { return dev->received() == "4!x-12000g0="; }, 30));
    // 15 s of the program's clock, less a margin for the start of the wait.
    EXPECT_GE(std::chrono::duration<double>(clock::now() - homing).count(), 12.0 / FAST);

    const std::string homed = "4!x-12000g0=";
    set("LFE_Pos", -0.2); // already at 0: nothing
    set("LFE_Pos", 0.5);
    // The full text received is compared, so this also proves that -0.2, limited to 0, sent
    // nothing. Full travel is 5700 steps, hence 0.5 gives 2850.
    ASSERT_TRUE(wait_until([&] { return dev->received() == homed + "2850g"; }));
    set("LFE_Aux", 1.3);
    // 1.3 is limited to 1, which is 5700 steps.
    ASSERT_TRUE(wait_until([&] { return dev->received() == homed + "2850g5700g"; }));
    set("LFE_Pos", 1.3); // the same position again
    set("LFE_Pos", NAN);
    set("LFE_Pos", MISSING_VALUE);
    set("LFE_Pos", 0.99999);
    // 0.99999 * 5700 = 5699.94 is cut to 5699; rounding would give 5700, the present position, and
    // nothing would be sent. The three sets before it must leave no trace in the text.
    ASSERT_TRUE(wait_until([&] { return dev->received() == homed + "2850g5700g5699g"; }))
        << dev->received();
    // The value that is no number is refused aloud; the missing one only ignored.
    const std::string refused = "LFE: Refused an output that is no number";
    ASSERT_TRUE(probe->wait_for([&](auto &) { return count_monitor(*probe, refused) > 0; }));
    // Waiting for the first refusal and then synchronizing lets a second one arrive before the
    // exact count is taken.
    ASSERT_TRUE(probe->sync());
    EXPECT_EQ(count_monitor(*probe, refused), 1u);
}

TEST_F(Positioner, LostDeviceEndsCommsAndTheNextStartHomesAgain)
{
    probe->filter(MSG_LOG_MONITOR, nullptr, nullptr);
    const std::string homed = "4!x-12000g0=";
    ASSERT_TRUE(wait_until([&] { return dev->received() == homed; }, 30));
    dev->must("unplug");
    set("LFE_Pos", 0.5);
    // The set made while the device is unplugged gives the program something to send, and the loss
    // must be reported on the bus.
    EXPECT_TRUE(wait_monitor(*probe, "LFE: Comms lost", 1, 30));
    dev->must("clear");
    dev->must("replug");
    // The retry homes the motor again: the position is 0 and the set made before is gone.
    ASSERT_TRUE(wait_until([&] { return dev->received().ends_with(homed); }, 60))
        << dev->received();
    set("LFE_Pos", 0.25);
    // The new position, 0.25 * 5700 = 1425, must follow the homing text directly. A repeated 2850g
    // from the set made during the outage would stand between them and fail this.
    ASSERT_TRUE(wait_until([&] { return dev->received().ends_with(homed + "1425g"); }))
        << dev->received();
}

} // namespace
