// The station of the contamination builtin's system tests: the model 3010 counter's station
// (both servers, the simulated counter and kiv2.cpc_3010 as "CPC" when a test starts them,
// the bus probe "PROBE") and kiv2.control with a CONTAMINATION entry and an External entry,
// the echo child. The child answers the bus's requests "echo:<hex>" (MSG_IO_SET_REAL) with
// MSG_TEST_TWO to the probe with flags 0x<hex>, and on "lock:<NAME>:<id>:<hex>" sends
// MSG_CONTAMINATION_<NAME> {id} itself, then its own echo request. Children see a message
// after the builtins have acted on it, and everything that arrived before it, so an echo
// marks the point up to which the builtin has acted on what its sender sent.
#ifndef KIV2_TEST_CONTAMINATION_H
#define KIV2_TEST_CONTAMINATION_H

#include "test_cpc_3010.h"

#include "log.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>

namespace kiv2test {

const char ECHO_CHILD[] = R"SH(#!/bin/sh
while IFS= read -r line; do
  case "$line" in
    MSG_IO_SET_REAL,*,echo:*)
      k=${line#*,echo:}; k=${k%%,*}
      echo "MSG_TEST_TWO,x,PROBE,0x$k" ;;
    MSG_IO_SET_REAL,*,lock:*)
      rest=${line#*,lock:}; rest=${rest%%,*}
      name=${rest%%:*}; rest=${rest#*:}; id=${rest%%:*}; k=${rest#*:}
      echo "MSG_CONTAMINATION_$name,x,,0x1,$id"
      echo "MSG_IO_SET_REAL,x,,0x1,echo:$k,1" ;;
  esac
done
)SH";

// What the control program told last, up to a point of the probe's record; -1: nothing yet.
struct ContamStates {
    int bypassed = -1, contaminated = -1, flags = -1;
};

class ContamStation : public Cpc3010Station {
protected:
    // The control entry "[Control;Contam]" with `keys`, the echo child, and `more` (other
    // sections: the counter's client, station-wide keys).
    std::string control_config(const std::string &keys, const std::string &more = "")
    {
        std::string child = st.path("echo.sh");
        write_file(child, ECHO_CHILD);
        chmod(child.c_str(), 0755);
        return more + "\n[Control;Contam]\nType = CONTAMINATION\n" + keys +
               "\n[Control;Echo]\nType = External\nCommand = " + child + "\n";
    }
    // Starts kiv2.control on the configuration written last.
    Process &start_control()
    {
        Process &p = st.start("kiv2.control");
        EXPECT_TRUE(p.wait_stderr("KIV-CONTROL: start-up complete")) << p.err_text();
        control = &p;
        return p;
    }
    // A control station without a counter.
    Process &station(const std::string &keys, const std::string &more = "")
    {
        st.write_config(control_config(keys, more));
        return start_control();
    }
    // The counter's client and the control program, on one configuration.
    Process &station_with_counter(const std::string &keys, const std::string &client_keys = "")
    {
        counter({"set concentration 1000"});
        client(client_keys + control_config(keys));
        return start_control();
    }

    // ---- What the probe saw from the control program ----
    size_t mark() const { return probe->received().size(); }
    template <class T> static T data_of(const BusMessage &m)
    {
        T v{};
        EXPECT_EQ(m.data.size(), sizeof v) << "type " << m.type;
        memcpy(&v, m.data.data(), std::min(sizeof v, m.data.size()));
        return v;
    }
    static bool from_control(const BusMessage &m, int type)
    {
        return m.type == type && m.source == "KIV-CONTROL";
    }
    // Indexes of the control program's messages of `type` in [from, to) of the record.
    std::vector<size_t> control_messages(int type, size_t from = 0, size_t to = SIZE_MAX) const
    {
        std::vector<size_t> out;
        const auto &r = probe->received();
        for (size_t i = from; i < std::min(to, r.size()); ++i)
            if (from_control(r[i], type))
                out.push_back(i);
        return out;
    }
    ContamStates states_before(size_t to) const
    {
        ContamStates s;
        const auto &r = probe->received();
        for (size_t i = 0; i < std::min(to, r.size()); ++i) {
            if (from_control(r[i], MSG_LOG_AVG_BYPASS))
                s.bypassed = data_of<NET_LOG_AVG_Bypass>(r[i]).bypassed;
            if (from_control(r[i], MSG_LOG_AVG_CONTAMINATION))
                s.contaminated = data_of<NET_LOG_AVG_Contamination>(r[i]).contaminated;
            if (from_control(r[i], MSG_LOG_AVG_CONTAM_FLAGS))
                s.flags = data_of<NET_LOG_AVG_ContamFlags>(r[i]).flags;
        }
        return s;
    }
    // Waits for a message of `type` from the control program after `from` that `pred` takes;
    // its index, or none.
    template <class T>
    std::optional<size_t> wait_control(int type, size_t from, const std::function<bool(const T &)> &pred,
                                       double timeout = 20.0)
    {
        std::optional<size_t> at;
        probe->wait_for(
            [&](const std::vector<BusMessage> &r) {
                for (size_t i = from; i < r.size(); ++i)
                    if (from_control(r[i], type) && pred(data_of<T>(r[i]))) {
                        at = i;
                        return true;
                    }
                return false;
            },
            timeout);
        return at;
    }
    std::optional<size_t> wait_contaminated(bool on, size_t from, double timeout = 20.0)
    {
        return wait_control<NET_LOG_AVG_Contamination>(
            MSG_LOG_AVG_CONTAMINATION, from,
            [&](const auto &c) { return (c.contaminated != 0) == on; }, timeout);
    }
    std::optional<size_t> wait_bypassed(bool on, size_t from, double timeout = 20.0)
    {
        return wait_control<NET_LOG_AVG_Bypass>(
            MSG_LOG_AVG_BYPASS, from, [&](const auto &b) { return (b.bypassed != 0) == on; },
            timeout);
    }

    // ---- Sending, and the echo ----
    static std::string hex(unsigned v)
    {
        char buf[16];
        snprintf(buf, sizeof buf, "%X", v);
        return buf;
    }
    // A new echo flags word: bits 0 to 3 stay clear, so the server neither broadcasts nor keeps it.
    unsigned next_echo() { return ++echoes_ << 4; }
    std::optional<size_t> wait_echo(unsigned flags)
    {
        std::optional<size_t> at;
        probe->wait_for([&](const std::vector<BusMessage> &r) {
            for (size_t i = 0; i < r.size(); ++i)
                if (from_control(r[i], MSG_TEST_TWO) && r[i].flags == flags) {
                    at = i;
                    return true;
                }
            return false;
        });
        return at;
    }
    static bool set_real(BusProbe &sender, const std::string &name, double value = 1)
    {
        NET_IO_Real r = {};
        snprintf(r.name, sizeof r.name, "%s", name.c_str());
        r.val = value;
        return sender.send(MSG_IO_SET_REAL, 1, nullptr, r);
    }
    // The states once the builtin has acted on everything `sender` sent before.
    ContamStates sync(BusProbe &sender)
    {
        unsigned e = next_echo();
        EXPECT_TRUE(set_real(sender, "echo:" + hex(e)));
        std::optional<size_t> at = wait_echo(e);
        EXPECT_TRUE(at) << "no echo " << hex(e);
        return states_before(at ? *at : 0);
    }
    // The echo child sends MSG_CONTAMINATION_<name> {id} as the control program's child.
    ContamStates child_lock(const std::string &name, int id)
    {
        unsigned e = next_echo();
        EXPECT_TRUE(set_real(*probe, "lock:" + name + ":" + std::to_string(id) + ":" + hex(e)));
        std::optional<size_t> at = wait_echo(e);
        EXPECT_TRUE(at) << "no echo after the child's " << name;
        return states_before(at ? *at : 0);
    }
    // One lock command: `id` -1 sends no data.
    static bool lock(BusProbe &sender, int type, int id)
    {
        if (id < 0)
            return sender.send(type, 1, nullptr);
        NET_IO_LockID lid = {id};
        return sender.send(type, 1, nullptr, lid);
    }
    // Analog channels as their owner announces them.
    static bool channels(BusProbe &sender, const std::vector<std::pair<std::string, double>> &values)
    {
        NET_IO_MultiReal m = {};
        m.curtime = UTIL_ftime();
        for (const auto &[name, value] : values) {
            snprintf(m.chans[m.n].name, sizeof m.chans[m.n].name, "%s", name.c_str());
            m.chans[m.n++].val = value;
        }
        return sender.send(MSG_IO_INSTANT, 1, nullptr, m);
    }
    // The text of every monitor message of the control program, in order.
    std::vector<std::string> control_texts() const { return monitor_lines(*probe, "KIV-CONTROL"); }

    // ---- The counter's client ----
    // Ends the client's average period labelled `t` (the logging clock's start time of the
    // period that ends) and gives the system flags ("F1") of its "a" record and its average.
    struct Period {
        unsigned flags = 0;
        double average = 0;
    };
    Period end_period(double t)
    {
        Period p;
        size_t averages = count(MSG_CPC_3010_AVERAGE);
        EXPECT_TRUE(send_new_average(*probe, t));
        EXPECT_TRUE(wait_count(MSG_CPC_3010_AVERAGE, averages + 1));
        p.average = from_client<NET_CPC_3010_Avg>(MSG_CPC_3010_AVERAGE).back().concentration;
        DataRecord a;
        DataFile f;
        EXPECT_TRUE(wait_record("a", t, a, f)) << "record of " << t;
        p.flags = unsigned(std::stoul(f.value(a, "F1"), nullptr, 16));
        return p;
    }

    Process *control = nullptr;
    unsigned echoes_ = 0;
};

} // namespace kiv2test

#endif
