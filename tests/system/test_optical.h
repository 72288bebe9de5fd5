// The station of the optical counters' and extinction monitor's system tests: both servers, a
// simulated instrument on its profile, its client under one prefix, and a bus probe that
// records what the client sends and plays the logging clock and the console.
#ifndef KIV2_TEST_OPTICAL_H
#define KIV2_TEST_OPTICAL_H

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

class OpticalStation : public ::testing::Test {
protected:
    // `rate`: clock seconds per real second; `offset`: seconds added to the clock.
    void station(double rate, double offset = 0)
    {
        st.set_fast_clock(rate);
        if (offset != 0)
            st.set_env("KIV2_TIME_OFFSET", std::to_string(offset));
        st.export_env();
        start_msgd(st);
        start_seriald(st);
        probe = std::make_unique<BusProbe>("PROBE");
        ASSERT_TRUE(probe->connected());
    }
    void TearDown() override { probe.reset(); }

    void device(const std::string &profile, const std::vector<std::string> &commands = {})
    {
        dev = std::make_unique<SimDevice>(st, "dev", KIV2_SOURCE_DIR "/sim/profiles/" + profile);
        for (const std::string &c : commands)
            dev->must(c);
    }
    // Starts kiv2.<program> as `prefix` with its port and `keys` in its section.
    Process &client(const std::string &program, const std::string &keys = "")
    {
        st.write_config("[" + prefix + "]\nPort = " + dev->port("9600,8,N,1") + "\n" + keys);
        Process &p = st.start("kiv2." + program, {prefix});
        EXPECT_TRUE(p.wait_stderr(prefix + ": start-up complete")) << p.err_text();
        return p;
    }

    // The data of every message of `type` from the client, in the order they came.
    template <class T> std::vector<T> from_client(int type) const
    {
        std::vector<T> out;
        for (const BusMessage &m : probe->received()) {
            if (m.type != type || m.source != prefix)
                continue;
            EXPECT_EQ(m.data.size(), sizeof(T)) << "type " << type;
            T v{};
            memcpy(&v, m.data.data(), std::min(sizeof v, m.data.size()));
            out.push_back(v);
        }
        return out;
    }
    size_t count(int type) const { return probe->count(type, prefix); }
    bool wait_count(int type, size_t n, double timeout = 30.0)
    {
        return probe->wait_for([&](auto &) { return count(type) >= n; }, timeout);
    }
    std::vector<std::string> texts() const { return monitor_lines(*probe, prefix); }
    // The record of `letter` stamped `t`, once the data file holds it.
    bool wait_record(const std::string &letter, double t, DataRecord &out, DataFile &file)
    {
        return wait_until([&] {
            file = read_data_dir(st.datadir());
            for (const DataRecord &r : file.of(letter))
                if (r.epoch == t) {
                    out = r;
                    return true;
                }
            return false;
        });
    }

    std::string prefix = "OPC";
    Station st;
    std::unique_ptr<BusProbe> probe;
    std::unique_ptr<SimDevice> dev;
};

} // namespace kiv2test

#endif
