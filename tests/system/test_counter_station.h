// The station of the particle counters' system tests: both servers, a simulated counter from
// sim/profiles/, its client as "CPC", and a bus probe that records what the client sends and
// plays the logging clock and the averaging control.
#ifndef KIV2_TEST_COUNTER_STATION_H
#define KIV2_TEST_COUNTER_STATION_H

#include "client_station.h"

#include <ostream>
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

class CounterStation : public ClientStation {
protected:
    CounterStation() { prefix = "CPC"; }
    void SetUp() override { start_station(CPC_FAST); }

    // A counter played from sim/profiles/`profile`; `commands` are control commands applied
    // before the client starts. Each counter of a station needs a name of its own.
    void device(const std::string &profile, const std::vector<std::string> &commands = {},
                const std::string &name = "cpc")
    {
        ClientStation::device(profile, commands, name);
    }

    // Every status of `type` from the client, in order.
    std::vector<CounterStatus> statuses_of(int type) const
    {
        std::vector<CounterStatus> out;
        for (const BusMessage &m : probe->received())
            if (m.type == type && m.source == prefix && !m.data.empty())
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
    // Sends a monitor record time and waits for its record: every bus message sent before it
    // has then been acted on by the client.
    void settle(double t)
    {
        ASSERT_TRUE(send_monitor_record(*probe, t));
        DataRecord r;
        DataFile f;
        ASSERT_TRUE(wait_record("m", t, r, f)) << t;
    }
};

} // namespace kiv2test

#endif
