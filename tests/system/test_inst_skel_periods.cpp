// Samples and average periods, on the real clock: a sample belongs to the period in which it
// was taken, also when the period's end arrives while kiv2.inst_skel pauses between two
// polls, or while a client of an instrument that reports unasked waits in its serial read for
// the next report. The tests stand in for the logging clock and change the device's value at
// each boundary, so every period's samples share one value.
#include "bus_log.h"
#include "bus_probe.h"
#include "datafile.h"
#include "harness.h"
#include "sim_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

using namespace kiv2test;

namespace {

const std::string POLL = "Poll instrument\r\n";

// Both servers and a bus probe that plays the logging clock.
struct PeriodStation {
    Station st;
    std::unique_ptr<BusProbe> probe;

    PeriodStation()
    {
        st.export_env();
        start_msgd(st);
        start_seriald(st);
        probe = std::make_unique<BusProbe>("PROBE");
    }
};

TEST(InstSkelPeriods, EverySampleLandsInThePeriodInWhichItWasTaken)
{
    PeriodStation ps;
    Station &st = ps.st;
    BusProbe &probe = *ps.probe;
    ASSERT_TRUE(probe.connected());
    SimDevice dev(st, "skel",
                  SimDevice::write_profile(st, "skel", "eol \"\\n\\r\"\nvalue reading 10\n"
                                                       "on \"Poll instrument\\r\\n\" line "
                                                       "\"{reading}\"\n"));
    st.write_config("[SKEL]\nPort = " + dev.port("9600,8,N,1") + "\n");
    Process &p = st.start("kiv2.inst_skel", {"SKEL"});
    ASSERT_TRUE(p.wait_stderr("SKEL: start-up complete")) << p.err_text();
    auto polls = [&] { return dev.received().size() / POLL.size(); };

    const double T0 = 1.8e9;
    const double values[] = {10, 20, 30, 40};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("period " + std::to_string(i));
        // A few polls of this period's value, then the boundary right after a poll: the next
        // poll is a whole short pause (1 s) away, and takes the next period's value.
        ASSERT_TRUE(wait_until([&] { return polls() >= size_t(3 * (i + 1)); }));
        size_t seen = polls();
        ASSERT_TRUE(wait_until([&] { return polls() > seen; }, 20.0, 0.002));
        dev.must("set reading " + std::to_string(int(values[i + 1])));
        ASSERT_TRUE(send_new_average(probe, T0 + 600 * i));
        DataRecord a;
        ASSERT_TRUE(wait_until([&] {
            for (const DataRecord &r : read_data_dir(st.datadir()).of("a"))
                if (r.epoch == T0 + 600 * i) {
                    a = r;
                    return true;
                }
            return false;
        }));
        EXPECT_EQ(std::stod(read_data_dir(st.datadir()).value(a, "Var")), values[i]);
    }
}

// Instruments that report unasked: a report read after an average boundary arrived belongs
// to the new period, also when the client waited in its serial read for it while the
// boundary came.
struct Client {
    const char *program, *profile, *keys;
    const char *set;    // the control command that sets the value, followed by it
    const char *report; // the report line that carries the value, before it and after it
    const char *tail;
    double values[4];
    const char *column; // of record "a"
    double scale;       // the column's value for a device value of 1
};

const Client CLIENTS[] = {
    // 3781: a data record; N = count / (1 s x 1500 cm^3/min)
    {"kiv2.cpc_3781", "cpc_3781.sim", "", "set count", "D,1,0000,0,0,1,", "\\n\\r",
     {50, 100, 150, 200}, "N", 1 / 25.0},
    {"kiv2.ccn", "ccn.sim", "RunDMTModel = FALSE\n", "set cnc", "C,1,",
     ",0.5,101,102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120,0"
     "\\r\\n",
     {100, 200, 300, 400}, "N", 1},
};

TEST(ReportPeriods, AReportReadAfterABoundaryGoesIntoTheNewPeriod)
{
    const double T0 = 1.8e9;
    for (const Client &c : CLIENTS) {
        SCOPED_TRACE(c.program);
        PeriodStation ps;
        Station &st = ps.st;
        BusProbe &probe = *ps.probe;
        ASSERT_TRUE(probe.connected());
        SimDevice dev(st, "dev", std::string(KIV2_SOURCE_DIR "/sim/profiles/") + c.profile);
        auto set = [&](double v) { dev.must(std::string(c.set) + " " + std::to_string(v)); };
        auto report = [&](double v) {
            dev.must(std::string("send \"") + c.report + std::to_string(int(v)) + c.tail + "\"");
        };
        set(c.values[0]);
        st.write_config("[DEV]\nPort = " + dev.port("115200,8,N,1") + "\n" + c.keys);
        Process &p = st.start(c.program, {"DEV"});
        ASSERT_TRUE(p.wait_stderr("DEV: start-up complete")) << p.err_text();
        auto instants = [&] { return probe.count(MSG_COMMON_CNC_INSTANT, "DEV"); };

        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("period " + std::to_string(i));
            size_t seen = instants();
            ASSERT_TRUE(probe.wait_for([&](auto &) { return instants() >= seen + 2; }));
            // The device falls silent and the client waits in its read for the next report
            // (its pause between reads is far shorter than this, its read timeout far
            // longer); the boundary comes, then a report of the next period's value, first
            // of all the lines that follow.
            dev.must("silence on");
            usleep(400000);
            ASSERT_TRUE(send_new_average(probe, T0 + 600 * i));
            ASSERT_TRUE(probe.sync());
            set(c.values[i + 1]);
            dev.must("silence off");
            report(c.values[i + 1]);
            DataRecord a;
            DataFile f;
            ASSERT_TRUE(wait_data_record(st.datadir(), "a", T0 + 600 * i, a, f));
            EXPECT_NEAR(std::stod(f.value(a, c.column)), c.values[i] * c.scale, 1e-6);
        }
        p.stop();
    }
}

} // namespace
