// The station of the CCN counter's system tests: both servers, the simulated counter
// (sim/profiles/ccn.sim), kiv2.ccn as "CCN" with the stand-in model program on PATH, and a
// bus probe that records what the client sends and plays the logging clock.
#ifndef KIV2_TEST_CCN_H
#define KIV2_TEST_CCN_H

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

struct CcnStatus {
    int have_comms, in_calibration;
    bool operator==(const CcnStatus &) const = default;
};
inline std::ostream &operator<<(std::ostream &os, const CcnStatus &s)
{
    return os << "{" << s.have_comms << "," << s.in_calibration << "}";
}

// Fast line settings, so that the counter's lines take little time on a faster clock.
inline const char CCN_LINE[] = "115200,8,N,1";

class CcnStation : public ::testing::Test {
protected:
    // `rate`: the programs' clock speed; `offset`: seconds added to it.
    void start_station(double rate = 1.0, double offset = 0.0)
    {
        if (rate != 1.0)
            st.set_fast_clock(rate);
        if (offset != 0.0)
            st.set_env("KIV2_TIME_OFFSET", std::to_string(offset));
        st.export_env();
        start_msgd(st);
        start_seriald(st);
        probe = std::make_unique<BusProbe>("PROBE");
        ASSERT_TRUE(probe->connected());
    }
    void TearDown() override { probe.reset(); }

    void counter(const std::vector<std::string> &commands = {})
    {
        dev = std::make_unique<SimDevice>(st, "ccn", KIV2_SOURCE_DIR "/sim/profiles/ccn.sim");
        for (const std::string &c : commands)
            dev->must(c);
    }
    // The model program's settings file, where the client names it.
    void model_settings(const std::string &text) { write_file(st.path("etc/dmtmodel_default.inp"), text); }

    Process &client(const std::string &keys = "", const std::string &more_sections = "")
    {
        st.write_config("[CCN]\nPort = " + dev->port(CCN_LINE) + "\n" + keys + more_sections);
        Process &p = st.start("kiv2.ccn", {"CCN"});
        EXPECT_TRUE(p.wait_stderr("CCN: start-up complete")) << p.err_text();
        return p;
    }

    template <class T> std::vector<T> from(int type, const std::string &source = "CCN") const
    {
        return messages_from<T>(*probe, type, source);
    }
    std::vector<CcnStatus> statuses() const
    {
        std::vector<CcnStatus> out;
        for (const NET_CCN_Status &s : from<NET_CCN_Status>(MSG_CCN_STATUS))
            out.push_back({s.have_comms, s.in_calibration});
        return out;
    }
    std::vector<std::string> texts() const { return monitor_lines(*probe, "CCN"); }
    size_t count(int type) const { return probe->count(type, "CCN"); }
    bool wait_count(int type, size_t n, double timeout = 20.0)
    {
        return probe->wait_for([&](auto &) { return count(type) >= n; }, timeout);
    }
    bool wait_status(const CcnStatus &s)
    {
        return probe->wait_for([&](auto &) {
            for (const CcnStatus &x : statuses())
                if (x == s)
                    return true;
            return false;
        });
    }
    bool wait_text(const std::string &text)
    {
        return probe->wait_for([&](auto &) { return count_monitor(*probe, text) > 0; });
    }
    bool more_instants(size_t n) { return wait_count(MSG_CCN_INSTANT, count(MSG_CCN_INSTANT) + n); }
    // The counter received `text` (setpoints have no terminator).
    bool counter_got(const std::string &text, size_t from = 0)
    {
        return wait_until([&] { return dev->received().find(text, from) != std::string::npos; });
    }
    std::vector<DataRecord> records(const std::string &letter, DataFile &file) const
    {
        file = read_data_dir(st.datadir());
        return file.of(letter);
    }
    bool wait_record(const std::string &letter, double t, DataRecord &out, DataFile &file)
    {
        return wait_until([&] {
            for (const DataRecord &r : records(letter, file))
                if (r.epoch == t) {
                    out = r;
                    return true;
                }
            return false;
        });
    }

    Station st;
    std::unique_ptr<BusProbe> probe;
    std::unique_ptr<SimDevice> dev;
};

} // namespace kiv2test

#endif
