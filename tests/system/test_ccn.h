// The station of the CCN counter's system tests: both servers, the simulated counter
// (sim/profiles/ccn.sim), kiv2.ccn as "CCN" with the stand-in model program on PATH, and a
// bus probe that records what the client sends and plays the logging clock.
#ifndef KIV2_TEST_CCN_H
#define KIV2_TEST_CCN_H

#include "client_station.h"

#include <ostream>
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

class CcnStation : public ClientStation {
protected:
    CcnStation()
    {
        prefix = "CCN";
        line_settings = CCN_LINE;
    }

    void counter(const std::vector<std::string> &commands = {}) { device("ccn.sim", commands, "ccn"); }
    // The model program's settings file, where the client names it.
    void model_settings(const std::string &text) { write_file(st.path("etc/dmtmodel_default.inp"), text); }

    Process &client(const std::string &keys = "", const std::string &more_sections = "")
    {
        return start_client("kiv2.ccn", keys + more_sections);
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
};

} // namespace kiv2test

#endif
