// The station of the model 3010 counter's system tests: both servers, the simulated counter
// (sim/profiles/cpc_3010.sim), kiv2.cpc_3010 as "CPC", and a bus probe that records what the
// client sends and plays the logging clock and the averaging control.
#ifndef KIV2_TEST_CPC_3010_H
#define KIV2_TEST_CPC_3010_H

#include "test_counter_station.h"

namespace kiv2test {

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

class Cpc3010Station : public CounterStation {
protected:
    // A counter; `commands` are control commands applied before the client starts. Each
    // counter of a station needs a name of its own.
    void counter(const std::vector<std::string> &commands = {}, const std::string &name = "cpc")
    {
        device("cpc_3010.sim", {"set flow " + std::to_string(CPC_FLOW)}, name);
        for (const std::string &c : commands)
            dev->must(c);
    }
    Process &client(const std::string &keys = "")
    {
        return start_client("kiv2.cpc_3010", "Q_cnc_cc_s = 10\n" + keys);
    }

    std::vector<Status3010> statuses() const
    {
        std::vector<Status3010> out;
        for (const NET_CPC_3010_Status &s : from_client<NET_CPC_3010_Status>(MSG_CPC_3010_STATUS))
            out.push_back({s.have_comms, s.dip_error, s.flags});
        return out;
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
    bool more_instants(size_t n) { return more(MSG_CPC_3010_INSTANT, n); }
};

} // namespace kiv2test

#endif
