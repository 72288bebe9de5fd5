// What the nephelometer displays' system tests share: the console in tmux (100x30) on a
// clock that reads a chosen UTC time at its start, bus probes that play the nephelometer
// clients (which run outside this system), and the console's own messages as they see them.
#ifndef KIV2_TEST_CONSOLE_NEPH_H
#define KIV2_TEST_CONSOLE_NEPH_H

#include "test_console.h"
#include "test_logging_station.h"

#include "net_ds/common_neph.h"
#include "net_ds/io.h"
#include "net_ds/log.h"

#include <cmath>
#include <ctime>
#include <functional>

namespace kiv2test {

namespace neph {

constexpr double DAY = 1772409600; // 2026-03-02 00:00:00 UTC
inline double utc(int h, int m, double s = 0) { return DAY + h * 3600 + m * 60 + s; }
const double M = MISSING_VALUE;

// A nephelometer client as the console sees it.
inline std::unique_ptr<BusProbe> nephelometer(const std::string &name, const char *type,
                                              const char *display_name, char id)
{
    auto p = std::make_unique<BusProbe>(name);
    NET_SERVER_InstrumentInfo ii;
    KIVMSG_register_init(&ii);
    UTIL_strncpynt(ii.type, type, sizeof ii.type);
    UTIL_strncpynt(ii.display_name, display_name, sizeof ii.display_name);
    ii.id_ch = id;
    EXPECT_TRUE(KIVMSG_register_instrument(p->link(), &ii));
    return p;
}

// "HH:MM:SS" (UTC) of `t` rounded down to the second.
inline std::string hms(double t)
{
    time_t whole = time_t(std::floor(t));
    struct tm tm;
    gmtime_r(&whole, &tm);
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

inline NET_COMMON_Neph_SpancheckResults results(double avg_err)
{
    NET_COMMON_Neph_SpancheckResults r;
    memset(&r, 0, sizeof r);
    for (int i = 0; i < 3; i++) {
        r.bsgCO2[i] = r.bbsgCO2[i] = M;
        r.pcterrTS[i] = r.pcterrBS[i] = 1.5;
    }
    r.avgErr = avg_err;
    return r;
}

} // namespace neph

class ConsoleNeph : public Console {
protected:
    // The console on a clock that reads `at` now and runs `rate` times faster.
    void start_at(double at, double rate = 1)
    {
        anchor_ = real_now();
        at_ = at;
        rate_ = rate;
        std::map<std::string, std::string> env = {
            {"KIV2_TIME_ANCHOR", std::to_string(anchor_)},
            {"KIV2_TIME_RATE", std::to_string(rate)},
            {"KIV2_TIME_OFFSET", std::to_string(at - anchor_)}};
        start(env, 100, 30);
    }
    // The console's clock now.
    double console_now() const { return at_ + (real_now() - anchor_) * rate_; }
    // Focuses the display through its root-menu entry, whose shortcut is the display's
    // identifier character (ALT with it).
    void focus_display(char id)
    {
        keys({std::string("M-") + id});
    }
    void open_menu(const std::string &expect)
    {
        keys({"m"});
        ASSERT_TRUE(shows(expect)) << tmux_.screen();
    }
    bool screen_matches(const std::string &re)
    {
        std::regex r(re);
        return tmux_.wait_for_screen(
            [&](const std::string &s) { return std::regex_search(s, r); });
    }
    // Opens "Configure spancheck" from the display's menu entry `entry` (no password is set).
    void configure(const std::string &entry = "2 Begin spancheck")
    {
        open_menu(entry);
        keys({entry.substr(0, 1)});
        ASSERT_TRUE(shows("Configure spancheck")) << tmux_.screen();
    }
    // `neph` reports the first phase of a check; its display's menu then shows the span-check
    // window through its entry `entry`.
    void show_spancheck_window(BusProbe &neph, const std::string &entry = "3 Show spancheck window")
    {
        NET_COMMON_Neph_SpancheckPhase ph = {1, neph::utc(10, 45)};
        ASSERT_TRUE(neph.send(MSG_COMMON_NEPH_SPANCHECK_PHASE, 1, nullptr, ph));
        open_menu(entry);
        keys({entry.substr(0, 1)});
    }
    // Three M903 nephelometers "NEPHA" to "NEPHC" ("Neph A" to "Neph C", 'A' to 'C').
    std::vector<std::unique_ptr<BusProbe>> three_nephelometers()
    {
        std::vector<std::unique_ptr<BusProbe>> out;
        for (char id : {'A', 'B', 'C'})
            out.push_back(neph::nephelometer(std::string("NEPH") + id, "nephM903",
                                             (std::string("Neph ") + id).c_str(), id));
        return out;
    }
    // From "Cancel" of the configure dialog, opens the selection of those three.
    void open_selection()
    {
        keys({"BTab", "BTab", "Enter"});
        for (const char *n : {"[*] Neph A", "[*] Neph B", "[*] Neph C"})
            ASSERT_TRUE(shows(n)) << tmux_.screen();
    }
    // What `p` received from the console of `type`.
    std::vector<BusMessage> console_messages(BusProbe &p, int type)
    {
        p.pump();
        std::vector<BusMessage> out;
        for (const BusMessage &m : p.received())
            if (m.type == type && m.source == "CLIENT")
                out.push_back(m);
        return out;
    }
    // Waits until `p` has `n` messages of `type` from the console.
    bool console_sent(BusProbe &p, int type, size_t n = 1)
    {
        return p.wait_for([&](const std::vector<BusMessage> &) {
            return console_messages(p, type).size() >= n;
        });
    }

    // kiv2.control on `config`, its clock reading `at` now, and the probe "WATCH" that
    // records what it sends.
    void start_control(const std::string &config, double at)
    {
        station_.write_config(config);
        set_station_clock(station_, 1, at);
        control_ = start_up(station_, "kiv2.control");
        ASSERT_NE(control_, nullptr);
        watch_ = std::make_unique<BusProbe>("WATCH");
        ASSERT_TRUE(watch_->connected());
    }
    size_t mark() { return watch_->received().size(); }
    // The first message of `type` from the control program at or after `from` of the
    // watcher's record that `pred` takes; its index, or -1.
    template <class T>
    long wait_control(int type, size_t from, const std::function<bool(const T &)> &pred)
    {
        long at = -1;
        watch_->wait_for([&](const std::vector<BusMessage> &r) {
            for (size_t i = from; i < r.size(); ++i) {
                T v{};
                if (r[i].type != type || r[i].source != "KIV-CONTROL" ||
                    r[i].data.size() != sizeof v)
                    continue;
                memcpy(&v, r[i].data.data(), sizeof v);
                if (pred(v)) {
                    at = long(i);
                    return true;
                }
            }
            return false;
        });
        return at;
    }

    // `locker` sends the contamination builtin its lock 3 of `type`; waits until the builtin
    // reports `state_type` (MSG_LOG_AVG_BYPASS or MSG_LOG_AVG_CONTAMINATION, whose first
    // byte is the state) as `on`.
    bool lock_and_wait(BusProbe &locker, int type, int state_type, bool on)
    {
        size_t from = mark();
        NET_IO_LockID lock = {3};
        if (!locker.send(type, 1, nullptr, lock))
            return false;
        return watch_->wait_for([&](const std::vector<BusMessage> &r) {
            for (size_t i = from; i < r.size(); ++i)
                if (r[i].type == state_type && r[i].source == "KIV-CONTROL" &&
                    !r[i].data.empty() && (r[i].data[0] != 0) == on)
                    return true;
            return false;
        });
    }

    double anchor_ = 0, at_ = 0, rate_ = 1;
    Process *control_ = nullptr;
    std::unique_ptr<BusProbe> watch_;
};

} // namespace kiv2test

#endif
