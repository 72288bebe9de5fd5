// The station of the model 3010 counter's system tests: both servers, the simulated counter
// (sim/profiles/cpc_3010.sim), kiv2.cpc_3010 as "CPC", and a bus probe that records what the
// client sends and plays the logging clock and the averaging control.
#ifndef KIV2_TEST_CPC_3010_H
#define KIV2_TEST_CPC_3010_H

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

// The programs' clock runs this much faster: the 10 s long pause takes 1 s, and the counter
// counts ten of its seconds in one.
constexpr double CPC_FAST = 10.0;
// Client and counter agree on this flow, so 1000 cm^-3 counts exactly 10000 a second and every
// reading is the concentration set.
constexpr double CPC_FLOW = 10.0;

struct Status3010 {
    int have_comms, dip_error, flags;
    bool operator==(const Status3010 &) const = default;
};
inline std::ostream &operator<<(std::ostream &os, const Status3010 &s)
{
    return os << "{" << s.have_comms << "," << s.dip_error << "," << s.flags << "}";
}

class Cpc3010Station : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.set_fast_clock(CPC_FAST);
        st.export_env();
        start_msgd(st);
        start_seriald(st);
        probe = std::make_unique<BusProbe>("PROBE");
        ASSERT_TRUE(probe->connected());
    }
    void TearDown() override { probe.reset(); }

    // A counter; `commands` are control commands applied before the client starts. Each
    // counter of a station needs a name of its own.
    void counter(const std::vector<std::string> &commands = {}, const std::string &name = "cpc")
    {
        dev = std::make_unique<SimDevice>(st, name, KIV2_SOURCE_DIR "/sim/profiles/cpc_3010.sim");
        dev->must("set flow " + std::to_string(CPC_FLOW));
        for (const std::string &c : commands)
            dev->must(c);
    }
    std::string config(const std::string &keys = "") const
    {
        return "[CPC]\nPort = " + dev->port("9600,8,N,1") + "\nQ_cnc_cc_s = 10\n" + keys;
    }
    Process &client(const std::string &keys = "")
    {
        st.write_config(config(keys));
        Process &p = st.start("kiv2.cpc_3010", {"CPC"});
        EXPECT_TRUE(p.wait_stderr("CPC: start-up complete")) << p.err_text();
        return p;
    }

    // The data of every message of `type` from the client, in the order they came.
    template <class T> std::vector<T> from_client(int type) const
    {
        return messages_from<T>(*probe, type, "CPC");
    }
    std::vector<Status3010> statuses() const
    {
        std::vector<Status3010> out;
        for (const NET_CPC_3010_Status &s : from_client<NET_CPC_3010_Status>(MSG_CPC_3010_STATUS))
            out.push_back({s.have_comms, s.dip_error, s.flags});
        return out;
    }
    std::vector<std::string> texts() const { return monitor_lines(*probe, "CPC"); }
    size_t count(int type) const { return probe->count(type, "CPC"); }
    bool wait_count(int type, size_t n, double timeout = 20.0)
    {
        return probe->wait_for([&](auto &) { return count(type) >= n; }, timeout);
    }
    bool wait_status(const Status3010 &s, size_t n = 1)
    {
        return probe->wait_for([&](auto &) {
            size_t seen = 0;
            for (const Status3010 &x : statuses())
                seen += x == s;
            return seen >= n;
        });
    }
    // Waits until the client has published `n` more instants than it has now.
    bool more_instants(size_t n) { return wait_count(MSG_CPC_3010_INSTANT, count(MSG_CPC_3010_INSTANT) + n); }
    // Commands the counter received since the start or the last "clear", each with its "\r".
    size_t asked(const std::string &command) const { return occurrences(dev->received(), command); }
    // The record of `letter` stamped `t`, once the data file holds it.
    bool wait_record(const std::string &letter, double t, DataRecord &out, DataFile &file)
    {
        return wait_data_record(st.datadir(), letter, t, out, file);
    }
    // Sends a monitor record time and waits for its record: every bus message sent before it
    // has then been acted on by the client.
    void settle(double t)
    {
        ASSERT_TRUE(send_monitor_record(*probe, t));
        DataRecord r;
        DataFile f;
        ASSERT_TRUE(wait_record("m", t, r, f)) << t;
    }

    Station st;
    std::unique_ptr<BusProbe> probe;
    std::unique_ptr<SimDevice> dev;
};

} // namespace kiv2test

#endif
