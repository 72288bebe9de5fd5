// The station of the particle counters' system tests: both servers, a simulated counter from
// sim/profiles/, its client as "CPC", and a bus probe that records what the client sends and
// plays the logging clock and the averaging control.
#ifndef KIV2_TEST_COUNTER_STATION_H
#define KIV2_TEST_COUNTER_STATION_H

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

// The programs' clock runs this much faster: the 10 s long pause takes 1 s, and a counter
// that streams once a second streams ten lines a second.
constexpr double CPC_FAST = 10.0;

// A status as every counter sends it: the comms state first and, in the models with
// instrument flags, the flags word at byte 2 (0 in the others).
struct CounterStatus {
    int have_comms, flags;
    bool operator==(const CounterStatus &) const = default;
};
inline std::ostream &operator<<(std::ostream &os, const CounterStatus &s)
{
    return os << "{" << s.have_comms << "," << s.flags << "}";
}

class CounterStation : public ::testing::Test {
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

    // A counter played from sim/profiles/`profile`; `commands` are control commands applied
    // before the client starts. Each counter of a station needs a name of its own.
    void device(const std::string &profile, const std::vector<std::string> &commands = {},
                const std::string &name = "cpc")
    {
        dev = std::make_unique<SimDevice>(st, name, KIV2_SOURCE_DIR "/sim/profiles/" + profile);
        for (const std::string &c : commands)
            dev->must(c);
    }
    // The client's section: its port on the counter and `keys`.
    std::string section(const std::string &keys = "") const
    {
        return "[CPC]\nPort = " + dev->port("9600,8,N,1") + "\n" + keys;
    }
    // Starts `program` as "CPC" with `keys` and waits until its start-up is complete.
    Process &start_client(const std::string &program, const std::string &keys = "")
    {
        st.write_config(section(keys));
        Process &p = st.start(program, {"CPC"});
        EXPECT_TRUE(p.wait_stderr("CPC: start-up complete")) << p.err_text();
        return p;
    }

    // The data of every message of `type` from the client, in the order they came.
    template <class T> std::vector<T> from_client(int type) const
    {
        return messages_from<T>(*probe, type, "CPC");
    }
    // Every status of `type` from the client, in order.
    std::vector<CounterStatus> statuses_of(int type) const
    {
        std::vector<CounterStatus> out;
        for (const BusMessage &m : probe->received())
            if (m.type == type && m.source == "CPC" && !m.data.empty())
                out.push_back({m.data[0], m.data.size() >= 4 ? m.data[2] | m.data[3] << 8 : 0});
        return out;
    }
    bool wait_status_of(int type, const CounterStatus &s, size_t n = 1)
    {
        return probe->wait_for([&](auto &) {
            size_t seen = 0;
            for (const CounterStatus &x : statuses_of(type))
                seen += x == s;
            return seen >= n;
        });
    }
    std::vector<std::string> texts() const { return monitor_lines(*probe, "CPC"); }
    size_t count(int type) const { return probe->count(type, "CPC"); }
    bool wait_count(int type, size_t n, double timeout = 20.0)
    {
        return probe->wait_for([&](auto &) { return count(type) >= n; }, timeout);
    }
    // Waits until the client has sent `n` more messages of `type` than it has now.
    bool more(int type, size_t n) { return wait_count(type, count(type) + n); }
    // How often the counter received `command` since the start or the last "clear".
    size_t asked(const std::string &command) const
    {
        return occurrences(dev->received(), command);
    }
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
