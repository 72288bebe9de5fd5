// kiv2.inst_skel's samples and its average periods, on the real clock: a sample belongs to the
// period in which it was taken, also when the period's end arrives while the client pauses
// between two polls. The test stands in for the logging clock and changes the device's value
// at each boundary, just after a poll, so every period's samples share one value.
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

TEST(InstSkelPeriods, EverySampleLandsInThePeriodInWhichItWasTaken)
{
    Station st;
    st.export_env();
    start_msgd(st);
    start_seriald(st);
    BusProbe probe("PROBE");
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

} // namespace
