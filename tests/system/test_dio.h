// The station of the digital-channel programs' system tests (the datalogger, the outlet switch
// and the filter sampler): both servers, a bus probe that records what the programs send and
// stands in for the console and the control program, simulated devices, and helpers that read
// the programs' messages and data files.
#ifndef KIV2_TEST_DIO_H
#define KIV2_TEST_DIO_H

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

class DioStation : public ::testing::Test {
protected:
    // `rate`: the programs' clock runs this much faster; `offset`: seconds it is shifted by.
    void start_station(double rate = 1.0, double offset = 0.0)
    {
        if (offset != 0.0)
            st.set_env("KIV2_TIME_OFFSET", std::to_string((long long)offset));
        if (rate != 1.0)
            st.set_fast_clock(rate);
        st.export_env();
        start_msgd(st);
        start_seriald(st);
        probe = std::make_unique<BusProbe>("PROBE");
        ASSERT_TRUE(probe->connected());
    }
    void SetUp() override { start_station(); }
    void TearDown() override { probe.reset(); }

    // Starts a program on the configuration written so far; waits for its start-up.
    Process &program(const std::string &name, const std::string &prefix)
    {
        Process &p = st.start(name, {prefix});
        EXPECT_TRUE(p.wait_stderr(prefix + ": start-up complete")) << p.err_text();
        return p;
    }

    // The data of every message of `type` from `source`, in the order they came.
    template <class T> std::vector<T> from(int type, const std::string &source) const
    {
        std::vector<T> out;
        for (const BusMessage &m : probe->received()) {
            if (m.type != type || m.source != source)
                continue;
            EXPECT_EQ(m.data.size(), sizeof(T)) << "type " << type;
            T v{};
            memcpy(&v, m.data.data(), std::min(sizeof v, m.data.size()));
            out.push_back(v);
        }
        return out;
    }
    // Waits until `pred` holds on the last message of `type` from `source`.
    template <class T, class Pred>
    bool wait_last(int type, const std::string &source, Pred pred, double timeout = 20.0)
    {
        return probe->wait_for([&](auto &) {
            auto v = from<T>(type, source);
            return !v.empty() && pred(v.back());
        }, timeout);
    }
    // Waits for `n` more messages of `type` from `source` than there are now.
    bool more(int type, const std::string &source, size_t n = 1, double timeout = 20.0)
    {
        size_t have = probe->count(type, source);
        return probe->wait_for([&](auto &) { return probe->count(type, source) >= have + n; },
                               timeout);
    }
    // The records of `letter` in the data files of `prefix` once `pred` holds on them.
    template <class Pred>
    bool wait_records(const std::string &prefix, const std::string &letter, Pred pred,
                      DataFile &file, double timeout = 20.0)
    {
        return wait_until([&] {
            send_log_flush(*probe);
            file = read_data_dir(st.datadir(), prefix + "_");
            return pred(file.of(letter));
        }, timeout, 0.2);
    }

    Station st;
    std::unique_ptr<BusProbe> probe;
};

} // namespace kiv2test

#endif
