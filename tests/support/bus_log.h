// What whole-program tests read and play on the bus through a BusProbe: the monitor texts, the
// instruments' registrations, and the logging clock's messages, so that a test can stand in
// for the control program's clock and for the console.
#ifndef KIV2_TEST_BUS_LOG_H
#define KIV2_TEST_BUS_LOG_H

#include "bus_probe.h"
#include "netmsg.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kiv2test {

// The data of every message of `type` from `source` received so far, in order; a message of
// another size fails the test and is given as far as it goes.
template <class T>
std::vector<T> messages_from(const BusProbe &probe, int type, const std::string &source)
{
    std::vector<T> out;
    for (const BusMessage &m : probe.received()) {
        if (m.type != type || m.source != source)
            continue;
        EXPECT_EQ(m.data.size(), sizeof(T)) << "type " << type;
        T v{};
        memcpy(&v, m.data.data(), std::min(sizeof v, m.data.size()));
        out.push_back(v);
    }
    return out;
}

// Times `needle` stands in `text` (a device's received bytes and its commands).
inline size_t occurrences(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

struct MonitorText {
    std::string source;
    bool error = false;
    double time = 0;
    std::string text;
};

// Every MSG_LOG_MONITOR received so far (from `source` when not empty), in order.
std::vector<MonitorText> monitor_texts(const BusProbe &probe, const std::string &source = "");
// Their texts only.
std::vector<std::string> monitor_lines(const BusProbe &probe, const std::string &source = "");
// Waits until `text` has arrived as a monitor text `count` times in all.
bool wait_monitor(BusProbe &probe, const std::string &text, size_t count = 1,
                  double timeout = 20.0);
size_t count_monitor(const BusProbe &probe, const std::string &text);

// The last registration announced for `source` (MSG_SERVER_INSTRUMENTINFO); false when none.
bool registration(const BusProbe &probe, const std::string &source, NET_SERVER_InstrumentInfo &ii);

// The logging clock, broadcast as the control program sends them (flags 1).
bool send_new_average(BusProbe &probe, double start_time);
bool send_monitor_record(BusProbe &probe, double monitor_time);
// A file switch at `switch_time` (whole seconds).
bool send_switch_files(BusProbe &probe, double switch_time);
bool send_log_flush(BusProbe &probe);

} // namespace kiv2test

#endif
