// The station of a one-client system test: both servers on the programs' own clock, an
// instrument played by kiv2.sim on its profile in sim/profiles, its client under `prefix`, and
// a bus probe that records what the client sends and stands in for the control program and the
// console. A family's fixture adds only its own waits and readings.
#ifndef KIV2_TEST_CLIENT_STATION_H
#define KIV2_TEST_CLIENT_STATION_H

#include "bus_log.h"
#include "bus_probe.h"
#include "datafile.h"
#include "harness.h"
#include "sim_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kiv2test {

class ClientStation : public ::testing::Test {
protected:
    // `rate`: clock seconds per real second; `offset`: seconds added to the clock.
    void start_station(double rate = 1.0, double offset = 0)
    {
        if (rate != 1.0)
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

    // The instrument played on the profile at `path`, at station path "dev/<name>"; `commands`
    // are control commands applied before the client starts.
    void device_at(const std::string &path, const std::vector<std::string> &commands = {},
                   const std::string &name = "dev")
    {
        dev = std::make_unique<SimDevice>(st, name, path);
        for (const std::string &c : commands)
            dev->must(c);
    }
    // The instrument on sim/profiles/`profile`.
    void device(const std::string &profile, const std::vector<std::string> &commands = {},
                const std::string &name = "dev")
    {
        device_at(KIV2_SOURCE_DIR "/sim/profiles/" + profile, commands, name);
    }
    // The client's section: its port on the instrument and `keys`.
    std::string section(const std::string &keys = "") const
    {
        return "[" + prefix + "]\nPort = " + dev->port(line_settings) + "\n" + keys;
    }
    // Starts `executable` as `name` on the configuration written so far; `ready` waits for the
    // end of its start-up.
    Process &program(const std::string &executable, const std::string &name, bool ready = true)
    {
        Process &p = st.start(executable, {name});
        if (ready) {
            EXPECT_TRUE(p.wait_stderr(name + ": start-up complete")) << p.err_text();
        }
        return p;
    }
    // Writes the client's section and starts `executable` as `prefix`.
    Process &start_client(const std::string &executable, const std::string &keys = "",
                          bool ready = true)
    {
        st.write_config(section(keys));
        return program(executable, prefix, ready);
    }

    // The data of every message of `type` from the client, in the order they came.
    template <class T> std::vector<T> from_client(int type) const
    {
        return messages_from<T>(*probe, type, prefix);
    }
    size_t count(int type) const { return probe->count(type, prefix); }
    bool wait_count(int type, size_t n, double timeout = 30.0)
    {
        return probe->wait_for([&](auto &) { return count(type) >= n; }, timeout);
    }
    // Waits until the client has sent `n` more messages of `type` than it has now.
    bool more(int type, size_t n = 1) { return wait_count(type, count(type) + n); }
    std::vector<std::string> texts() const { return monitor_lines(*probe, prefix); }
    // How often the instrument received `command` since the start or the last "clear".
    size_t asked(const std::string &command) const { return occurrences(dev->received(), command); }
    // The record of `letter` stamped `t`, once the data file holds it.
    bool wait_record(const std::string &letter, double t, DataRecord &out, DataFile &file)
    {
        return wait_data_record(st.datadir(), letter, t, out, file);
    }

    // The client's name on the bus and its section in the configuration.
    std::string prefix;
    // The line settings of the client's port.
    std::string line_settings = "9600,8,N,1";
    Station st;
    std::unique_ptr<BusProbe> probe;
    std::unique_ptr<SimDevice> dev;
};

} // namespace kiv2test

#endif
