// The station of the cut-point, display aggregator and humidograph builtins' system tests: the
// message server, a bus probe "PROBE" that records everything, and kiv2.control with the
// entries of a test, on a clock that reads a chosen UTC time at its start and may run faster.
// The test process keeps the same clock, so the times it reads match the control program's.
// The checks read the doubles of the wire structures by value (double(s.time_cur)): those
// structures are packed, and a reference to a misaligned field is undefined.
#ifndef KIV2_TEST_BUILTINS_H
#define KIV2_TEST_BUILTINS_H

#include "bus_log.h"
#include "test_logging_station.h"

#include "netmsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiv2test {

// 2026-03-02 00:00:00 UTC, a day on which every test's schedule falls.
constexpr double TEST_DAY = 1772409600;
inline double utc(int h, int m, double s = 0) { return TEST_DAY + h * 3600 + m * 60 + s; }

class BuiltinStation : public ::testing::Test {
protected:
    void TearDown() override
    {
        probes.clear();
        probe.reset();
    }

    // The server and the probe on a clock that reads `start` now and runs `rate` times
    // faster; the test's own library clock follows it. Must come before anything reads the
    // clock in the test process.
    void start_bus(double start, double rate)
    {
        set_station_clock(st, rate, start);
        st.export_env();
        start_msgd(st);
        probe = std::make_unique<BusProbe>("PROBE");
        ASSERT_TRUE(probe->connected());
    }
    // The control program on `config` (written whole).
    void start_control(const std::string &config)
    {
        st.write_config(config);
        control = start_up(st, "kiv2.control");
        ASSERT_NE(control, nullptr);
    }
    // Another link on the bus, named `name`; registered as an instrument with `tags` when
    // any are given.
    BusProbe &other(const std::string &name, const std::vector<std::string> &tags = {})
    {
        probes.push_back(std::make_unique<BusProbe>(name));
        BusProbe &p = *probes.back();
        EXPECT_TRUE(p.connected());
        if (!tags.empty()) {
            NET_SERVER_InstrumentInfo ii;
            KIVMSG_register_init(&ii);
            snprintf(ii.type, sizeof ii.type, "test");
            snprintf(ii.display_name, sizeof ii.display_name, "%s", name.c_str());
            for (size_t i = 0; i < tags.size() && i < 8; ++i)
                snprintf(ii.tags[i].tag, sizeof ii.tags[i].tag, "%s", tags[i].c_str());
            EXPECT_TRUE(KIVMSG_register_instrument(p.link(), &ii));
        }
        return p;
    }

    // ---- What the probe saw from the control program ----
    size_t mark() const { return probe->received().size(); }
    static bool from_control(const BusMessage &m, int type)
    {
        return m.type == type && m.source == "KIV-CONTROL";
    }
    template <class T> static T data_of(const BusMessage &m)
    {
        T v{};
        EXPECT_EQ(m.data.size(), sizeof v) << "type " << m.type;
        memcpy(&v, m.data.data(), std::min(sizeof v, m.data.size()));
        return v;
    }
    // The control program's messages of `type` in [from, to) of the record, with their
    // indexes.
    template <class T>
    std::vector<std::pair<size_t, T>> control_data(int type, size_t from = 0,
                                                   size_t to = SIZE_MAX) const
    {
        std::vector<std::pair<size_t, T>> out;
        const auto &r = probe->received();
        for (size_t i = from; i < std::min(to, r.size()); ++i)
            if (from_control(r[i], type))
                out.emplace_back(i, data_of<T>(r[i]));
        return out;
    }
    // The types of the control program's messages in [from, to), of the types in `types`.
    std::vector<int> control_types(const std::vector<int> &types, size_t from = 0,
                                   size_t to = SIZE_MAX) const
    {
        std::vector<int> out;
        const auto &r = probe->received();
        for (size_t i = from; i < std::min(to, r.size()); ++i)
            for (int t : types)
                if (from_control(r[i], t))
                    out.push_back(t);
        return out;
    }
    // Waits for a message of `type` from the control program at or after `from` that `pred`
    // takes; its index and data, or none.
    template <class T>
    std::optional<std::pair<size_t, T>> wait_control(int type, size_t from,
                                                     const std::function<bool(const T &)> &pred,
                                                     double timeout = 20.0)
    {
        std::optional<std::pair<size_t, T>> at;
        probe->wait_for(
            [&](const std::vector<BusMessage> &r) {
                for (size_t i = from; i < r.size(); ++i)
                    if (from_control(r[i], type) && pred(data_of<T>(r[i]))) {
                        at = std::make_pair(i, data_of<T>(r[i]));
                        return true;
                    }
                return false;
            },
            timeout);
        return at;
    }
    // The next message of `type` from the control program at or after `from`.
    template <class T>
    std::optional<std::pair<size_t, T>> next_control(int type, size_t from, double timeout = 20.0)
    {
        return wait_control<T>(type, from, [](const T &) { return true; }, timeout);
    }
    // The channel sets the control program asked for in [from, to): name and value.
    std::vector<std::pair<std::string, double>> real_sets(size_t from, size_t to = SIZE_MAX) const
    {
        std::vector<std::pair<std::string, double>> out;
        for (const auto &[i, r] : control_data<NET_IO_Real>(MSG_IO_SET_REAL, from, to))
            out.emplace_back(r.name, r.val);
        return out;
    }
    // The digital sets in [from, to): the first channel's name and the word.
    std::vector<std::pair<std::string, unsigned>> digital_sets(size_t from, size_t to = SIZE_MAX) const
    {
        std::vector<std::pair<std::string, unsigned>> out;
        for (const auto &[i, d] : control_data<NET_IO_DigitalOut>(MSG_IO_SET_DIGITAL, from, to)) {
            EXPECT_EQ(d.mask, 0xFFFFFFFFu);
            out.emplace_back(d.info[0].name, d.val);
        }
        return out;
    }

    Station st;
    std::unique_ptr<BusProbe> probe;
    std::vector<std::unique_ptr<BusProbe>> probes;
    Process *control = nullptr;
};

} // namespace kiv2test

#endif
