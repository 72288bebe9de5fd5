// The station of the small clients' system tests (hygrometer, UPS, aethalometer, analog-input
// parser): both servers, the instrument played by kiv2.sim on its profile in sim/profiles, one
// client, and a bus probe that records what the client sends and plays the logging clock.
#ifndef KIV2_TEST_SMALL_CLIENTS_H
#define KIV2_TEST_SMALL_CLIENTS_H

#include "bus_log.h"
#include "bus_probe.h"
#include "datafile.h"
#include "harness.h"
#include "sim_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kiv2test {

class SmallClientStation : public ::testing::Test {
protected:
    // `rate`: how much faster the programs' clock runs.
    void start_station(double rate)
    {
        st.set_fast_clock(rate);
        st.export_env();
        start_msgd(st);
        start_seriald(st);
        probe = std::make_unique<BusProbe>("PROBE");
        ASSERT_TRUE(probe->connected());
    }
    void TearDown() override { probe.reset(); }

    // The instrument on sim/profiles/<profile>.sim; `commands` are applied before the client
    // starts.
    void device(const std::string &profile, const std::vector<std::string> &commands = {})
    {
        dev = std::make_unique<SimDevice>(st, profile, KIV2_SOURCE_DIR "/sim/profiles/" + profile + ".sim");
        for (const std::string &c : commands)
            dev->must(c);
    }
    // kiv2.<program> under its name in capitals, its subtree "Port" and `keys`. `ready` waits for the end of
    // its start-up.
    Process &client(const std::string &program, const std::string &keys = "", bool ready = true)
    {
        prefix_ = program;
        std::transform(prefix_.begin(), prefix_.end(), prefix_.begin(), ::toupper);
        st.write_config("[" + prefix_ + "]\nPort = " + dev->port("9600,8,N,1") + "\n" + keys);
        Process &p = st.start("kiv2." + program, {prefix_});
        if (ready) {
            EXPECT_TRUE(p.wait_stderr(prefix_ + ": start-up complete")) << p.err_text();
        }
        return p;
    }
    const std::string &prefix() const { return prefix_; }

    // The data of every message of `type` from the client, in the order they came.
    template <class T> std::vector<T> from_client(int type) const
    {
        std::vector<T> out;
        for (const BusMessage &m : probe->received()) {
            if (m.type != type || m.source != prefix_)
                continue;
            EXPECT_EQ(m.data.size(), sizeof(T)) << "type " << type;
            T v{};
            memcpy(&v, m.data.data(), std::min(sizeof v, m.data.size()));
            out.push_back(v);
        }
        return out;
    }
    size_t count(int type) const { return probe->count(type, prefix_); }
    bool wait_count(int type, size_t n, double timeout = 20.0)
    {
        return probe->wait_for([&](auto &) { return count(type) >= n; }, timeout);
    }
    bool more(int type, size_t n = 1) { return wait_count(type, count(type) + n); }
    std::vector<std::string> texts() const { return monitor_lines(*probe, prefix_); }

    // The record of `letter` stamped `t`, once the data file holds it.
    bool wait_record(const std::string &letter, double t, DataRecord &out, DataFile &file)
    {
        return wait_data_record(st.datadir(), letter, t, out, file);
    }
    // Every record of `letter`, once there are at least `n`.
    bool wait_records(const std::string &letter, size_t n, DataFile &file)
    {
        return wait_until([&] {
            file = read_data_dir(st.datadir());
            return file.of(letter).size() >= n;
        });
    }

    Station st;
    std::unique_ptr<BusProbe> probe;
    std::unique_ptr<SimDevice> dev;

private:
    std::string prefix_;
};

} // namespace kiv2test

#endif
