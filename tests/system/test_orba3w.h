// The station of the ORBA photometer's system tests: both servers, the simulated photometer
// (sim/profiles/orba3w.sim), kiv2.orba3w as "ORBA", and a bus probe that records what the
// client sends and plays the logging clock and the averaging control.
#ifndef KIV2_TEST_ORBA3W_H
#define KIV2_TEST_ORBA3W_H

#include "bus_log.h"
#include "bus_probe.h"
#include "datafile.h"
#include "harness.h"
#include "sim_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kiv2test {

// The programs' clock runs this much faster: the instrument reports ten times a second, the
// client's 30 s wait for its saved status takes 3 s.
constexpr double ORBA_FAST = 10.0;

// The start of comms as the instrument hears it, without a calibration to write.
inline const std::string ORBA_START = "main\rhide\rcal\rflow\rmain\rcfg\rsn\rfw\rmain\rshow\r";

class OrbaStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.set_fast_clock(rate());
        st.export_env();
        start_msgd(st);
        start_seriald(st);
        probe = std::make_unique<BusProbe>("PROBE");
        ASSERT_TRUE(probe->connected());
    }
    void TearDown() override { probe.reset(); }
    virtual double rate() const { return ORBA_FAST; }

    // The photometer; `commands` are control commands applied before the client starts. Each
    // photometer of a station needs a name of its own.
    void instrument(const std::vector<std::string> &commands = {}, const std::string &name = "orba")
    {
        dev = std::make_unique<SimDevice>(st, name, KIV2_SOURCE_DIR "/sim/profiles/orba3w.sim");
        for (const std::string &c : commands)
            dev->must(c);
    }
    Process &client(const std::string &keys = "")
    {
        st.write_config("[ORBA]\nPort = " + dev->port("9600,8,N,1") + "\n" + keys);
        Process &p = st.start("kiv2.orba3w", {"ORBA"});
        EXPECT_TRUE(p.wait_stderr("ORBA: start-up complete")) << p.err_text();
        return p;
    }

    // The data of every message of `type` from the client, in the order they came.
    template <class T> std::vector<T> from_client(int type) const
    {
        return messages_from<T>(*probe, type, "ORBA");
    }
    std::vector<int> statuses() const
    {
        std::vector<int> out;
        for (const NET_ORBA3W_Status &s : from_client<NET_ORBA3W_Status>(MSG_ORBA3W_STATUS))
            out.push_back(s.have_comms);
        return out;
    }
    std::vector<std::string> texts() const { return monitor_lines(*probe, "ORBA"); }
    bool wait_text(const std::string &text, size_t n = 1) { return wait_monitor(*probe, text, n); }
    size_t count(int type) const { return probe->count(type, "ORBA"); }
    bool wait_count(int type, size_t n, double timeout = 20.0)
    {
        return probe->wait_for([&](auto &) { return count(type) >= n; }, timeout);
    }
    bool more_instants(size_t n) { return wait_count(MSG_ORBA3W_INSTANT, count(MSG_ORBA3W_INSTANT) + n); }
    NET_ORBA3W_Instant last_instant() const { return from_client<NET_ORBA3W_Instant>(MSG_ORBA3W_INSTANT).back(); }
    // Times `command` (with its "\r") was heard since the start or the last "clear".
    size_t asked(const std::string &command) const { return occurrences(dev->received(), command); }
    // The record of `letter` stamped `t`, once the data file holds it.
    bool wait_record(const std::string &letter, double t, DataRecord &out, DataFile &file)
    {
        return wait_data_record(st.datadir(), letter, t, out, file);
    }

    Station st;
    std::unique_ptr<BusProbe> probe;
    std::unique_ptr<SimDevice> dev;
};

inline bool orba_missing(double v)
{
    return v > 9.9e-99 && v < 1.0e-98;
}

} // namespace kiv2test

#endif
