// The station of the ORBA photometer's system tests: both servers, the simulated photometer
// (sim/profiles/orba3w.sim), kiv2.orba3w as "ORBA", and a bus probe that records what the
// client sends and plays the logging clock and the averaging control.
#ifndef KIV2_TEST_ORBA3W_H
#define KIV2_TEST_ORBA3W_H

#include "client_station.h"

#include <memory>
#include <string>
#include <vector>

namespace kiv2test {

// The programs' clock runs this much faster: the instrument reports ten times a second, the
// client's 30 s wait for its saved status takes 3 s.
constexpr double ORBA_FAST = 10.0;

// Short windows, so that a filter becomes stable in 5 reports and a spot is normalised in 3.
inline const std::string ORBA_QUICK = "Smoothing;Stability;Max = 5\nSmoothing;Normalize;Max = 5\n"
                                      "Smoothing;Normalize;Min = 3\nSmoothing;Normalize;Delay = 0\n"
                                      "FilterDetectDelay = 1\n";

// The start of comms as the instrument hears it, without a calibration to write.
inline const std::string ORBA_START = "main\rhide\rcal\rflow\rmain\rcfg\rsn\rfw\rmain\rshow\r";

// The client's states as the saved status carries them.
enum { ST_RUN = 0, ST_WAIT_SPOT_STABLITY, ST_IN_FILTER_CHANGE, ST_IN_WHITE_CHANGE,
       ST_FILTER_END_WAIT_STABLITY, ST_WHITE_END_WAIT_STABLITY, ST_PAUSE_RUN,
       ST_PAUSE_SPOT_WAIT_STABLITY, ST_REQUIRE_CHANGE, ST_REQUIRE_WHITE };

class OrbaStation : public ClientStation {
protected:
    OrbaStation() { prefix = "ORBA"; }
    void SetUp() override { start_station(rate()); }
    virtual double rate() const { return ORBA_FAST; }

    // The photometer; `commands` are control commands applied before the client starts. Each
    // photometer of a station needs a name of its own.
    void instrument(const std::vector<std::string> &commands = {}, const std::string &name = "orba")
    {
        device("orba3w.sim", commands, name);
    }
    Process &client(const std::string &keys = "") { return start_client("kiv2.orba3w", keys); }

    std::vector<int> statuses() const
    {
        std::vector<int> out;
        for (const NET_ORBA3W_Status &s : from_client<NET_ORBA3W_Status>(MSG_ORBA3W_STATUS))
            out.push_back(s.have_comms);
        return out;
    }
    bool wait_text(const std::string &text, size_t n = 1) { return wait_monitor(*probe, text, n); }
    // Waits for `n` instants more than have arrived by now.
    bool more_instants(size_t n)
    {
        probe->pump();
        return wait_count(MSG_ORBA3W_INSTANT, count(MSG_ORBA3W_INSTANT) + n);
    }
    NET_ORBA3W_Instant last_instant() const { return from_client<NET_ORBA3W_Instant>(MSG_ORBA3W_INSTANT).back(); }

    // The saved filter status goes to the client's own name: a second link of that name sees it.
    void watch_own()
    {
        own = std::make_unique<BusProbe>(prefix);
        ASSERT_TRUE(own->connected());
    }
    // Every saved status so far (what arrived is taken first).
    std::vector<NET_ORBA3W_FilterStatus> saved() const
    {
        own->pump();
        return messages_from<NET_ORBA3W_FilterStatus>(*own, MSG_ORBA3W_FILTERSTATUS, prefix);
    }
    // The states the saved statuses went through, each change once.
    std::vector<int> states() const
    {
        std::vector<int> out;
        for (const NET_ORBA3W_FilterStatus &f : saved())
            if (out.empty() || out.back() != f.status)
                out.push_back(f.status);
        return out;
    }
    bool wait_state(int state, double timeout = 20.0)
    {
        return own->wait_for([&](auto &) {
            auto s = saved();
            return !s.empty() && s.back().status == state;
        }, timeout);
    }
    bool wait_position(int state, int spot, double timeout = 20.0)
    {
        return own->wait_for([&](auto &) {
            auto s = saved();
            return !s.empty() && s.back().status == state && s.back().active_spot == spot;
        }, timeout);
    }
    bool command(int type) { return probe->send(type, 0, prefix.c_str()); }
    // Brings a fresh client through a filter change to the run state on spot 1.
    void to_run_state()
    {
        ASSERT_TRUE(wait_state(ST_REQUIRE_WHITE, 30.0));
        ASSERT_TRUE(command(MSG_ORBA3W_FILTERCHANGE));
        ASSERT_TRUE(wait_state(ST_IN_FILTER_CHANGE));
        ASSERT_TRUE(command(MSG_ORBA3W_FILTERCHANGE));
        ASSERT_TRUE(wait_state(ST_RUN));
    }

    std::unique_ptr<BusProbe> own;
};


// The bus records are packed: their doubles lie on no natural boundary, so a test compares
// them by value (EXPECT_EQ(double(x.Q), 2.0)), never through a reference.
inline bool orba_missing(double v)
{
    return v > 9.9e-99 && v < 1.0e-98;
}

} // namespace kiv2test

#endif
