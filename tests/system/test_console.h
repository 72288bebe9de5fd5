// The operator console's system tests: the console in tmux (80x24 unless a test says) against
// the real message server in a temporary station, with its own HOME for its configuration
// file; instrument clients as test-side bus links that register as "inst_skel".
#ifndef KIV2_TEST_CONSOLE_H
#define KIV2_TEST_CONSOLE_H

#include "bus_probe.h"
#include "harness.h"
#include "tmux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kiv2test {

// An instrument client as the console sees it: a bus link that registers an instrument of
// type "inst_skel" and reports whether it logs. It ends when destroyed.
class SkelClient {
public:
    SkelClient(const std::string &name, const std::string &display_name, char id,
               const char *type = "inst_skel")
        : probe_(name)
    {
        NET_SERVER_InstrumentInfo ii;
        KIVMSG_register_init(&ii);
        UTIL_strncpynt(ii.type, type, sizeof ii.type);
        UTIL_strncpynt(ii.display_name, display_name.c_str(), sizeof ii.display_name);
        ii.id_ch = id;
        registered_ = probe_.connected() && KIVMSG_register_instrument(probe_.link(), &ii);
    }
    bool registered() const { return registered_; }
    bool logging(bool enabled)
    {
        NET_LOG_Info info = {BOOL(enabled)};
        return probe_.send(MSG_LOG_INFO, 3, nullptr, info);
    }

    BusProbe &probe() { return probe_; }

private:
    BusProbe probe_;
    bool registered_ = false;
};

class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        station_.export_env();
        msgd_ = &start_msgd(station_);
        home_ = station_.path("home");
        mkdir(home_.c_str(), 0700);
    }

    void TearDown() override
    {
        if (expect_running_) {
            EXPECT_FALSE(file_exists(status_path())) << "the console ended early:\n"
                                                     << tmux_.screen();
        }
    }

    std::string conf_path() const { return home_ + "/.kiv2cursclient.conf"; }
    std::string status_path() const { return station_.path("console.status"); }
    // The terminal's settings (stty -a) once the console has ended, written before the status.
    std::string stty_path() const { return station_.path("console.stty"); }

    // Starts the console in tmux and waits for its clock on the status line. A shell waits
    // for the console and writes its exit status to a file: tmux now and then marks a pane
    // dead before it has reaped the program, and then never learns the status. The shell
    // also records the terminal's settings that the console left.
    void start(const std::map<std::string, std::string> &env = {}, int cols = 80, int rows = 24)
    {
        std::map<std::string, std::string> all = {
            {"KIV", station_.root()}, {"KIV2_RUNDIR", station_.rundir()}, {"HOME", home_}};
        all.insert(env.begin(), env.end());
        unlink(status_path().c_str());
        std::string tmp = status_path() + ".tmp";
        // CTRL-C and the quit key (CTRL-\) reach the shell too: it only waits on.
        const char *script = "trap : INT QUIT; \"$0\"; echo $? > \"$1\" && "
                             "stty -a > \"$3\" 2>&1; mv \"$1\" \"$2\"";
        ASSERT_TRUE(tmux_.start({"/bin/sh", "-c", script, bin_path("kiv2.cursclient"), tmp,
                                 status_path(), stty_path()},
                                all, cols, rows))
            << tmux_.last_error();
        ASSERT_TRUE(tmux_.wait_for_text("UTC: ")) << tmux_.screen();
        expect_running_ = true;
    }

    void restart()
    {
        tmux_.kill();
        start();
    }

    // The console's exit status, -1 when it does not end.
    int exit_code()
    {
        if (!wait_until([&] { return file_exists(status_path()); }))
            return -1;
        return std::atoi(read_file(status_path()).c_str());
    }

    // The screen's rows as text.
    std::vector<std::string> lines() { return text_lines(tmux_.screen()); }

    bool shows(const std::string &text, double timeout = 20.0)
    {
        return tmux_.wait_for_text(text, timeout);
    }
    bool gone(const std::string &text)
    {
        return tmux_.wait_for_screen(
            [&](const std::string &s) { return s.find(text) == std::string::npos; });
    }
    void keys(const std::vector<std::string> &k) { ASSERT_TRUE(tmux_.send_keys(k)); }
    void text(const std::string &t) { ASSERT_TRUE(tmux_.send_text(t)); }

    // The screen with its attributes.
    ScreenCells cells() { return tmux_.cells(); }
    // The bold states seen on the first character of `text` over `seconds` of redraws.
    std::set<bool> bold_states(const std::string &text, double seconds)
    {
        std::set<bool> seen;
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end && seen.size() < 2) {
            ScreenCells rows = cells();
            for (const auto &row : rows) {
                std::string line;
                for (const ScreenCell &c : row)
                    line += c.c;
                size_t at = line.find(text);
                if (at != std::string::npos)
                    seen.insert(row[at].bold);
            }
            usleep(50000);
        }
        return seen;
    }
    // The bold state of the status line's first column once it holds `c`.
    bool wait_status_char(char c, bool bold)
    {
        return wait_until([&] {
            auto rows = cells();
            return rows.size() >= 24 && !rows[23].empty() && rows[23][0].c == c &&
                   rows[23][0].bold == bold;
        });
    }

    // The root menu's fixed entries: "Online log entry" 0, "Client options" 1, "Disk
    // operations" 2, "Save configuration" 3, "Messaging" 4; instrument entries follow;
    // "Quit" is last.
    void menu(int index)
    {
        keys({"Enter"});
        ASSERT_TRUE(shows("Disk operations")) << tmux_.screen();
        for (int i = 0; i < index; i++)
            keys({"Down"});
        keys({"Enter"});
    }
    void flush_buffers()
    {
        menu(2);
        ASSERT_TRUE(shows("Flush buffers")) << tmux_.screen();
        keys({"Enter"});
        ASSERT_TRUE(gone("Flush buffers")) << tmux_.screen();
    }
    void start_new_files()
    {
        menu(2);
        ASSERT_TRUE(shows("Start new files")) << tmux_.screen();
        keys({"Down", "Enter"});
    }
    void answer_password(const std::string &pw)
    {
        ASSERT_TRUE(shows("Enter password")) << tmux_.screen();
        text(pw);
        keys({"Enter"});
        ASSERT_TRUE(gone("Enter password")) << tmux_.screen();
    }
    void save_configuration()
    {
        std::string before = file_exists(conf_path()) ? read_file(conf_path()) : "";
        menu(3);
        ASSERT_TRUE(wait_until([&] {
            return file_exists(conf_path()) && read_file(conf_path()) != before;
        })) << tmux_.screen();
    }
    // Waits until the watcher has every earlier message of the console (a flush marks the
    // point) and gives how many MSG_LOG_SWITCHFILES came before it.
    size_t switchfiles_before_a_flush(BusProbe &watch)
    {
        size_t flushes = watch.count(MSG_LOG_FLUSH, "CLIENT");
        flush_buffers();
        EXPECT_TRUE(watch.wait_for([&](const std::vector<BusMessage> &) {
            return watch.count(MSG_LOG_FLUSH, "CLIENT") > flushes;
        }));
        return watch.count(MSG_LOG_SWITCHFILES, "CLIENT");
    }
    // How many messages of `type` `stand_in` (a link under a gone client's name) has had once
    // every earlier message of the console has reached it (a flush marks the point).
    size_t sent_before_a_flush(BusProbe &stand_in, int type)
    {
        flush_buffers();
        EXPECT_TRUE(stand_in.wait_type(MSG_LOG_FLUSH)) << "the console's later messages arrive";
        return stand_in.count(type);
    }
    std::string saved_password()
    {
        std::smatch m;
        std::string conf = read_file(conf_path());
        return std::regex_search(conf, m, std::regex("Password = ([^\n]*)")) ? m[1].str() : "";
    }
    // The console's messages of `type` that reached `to`, once a flush has marked that
    // everything the console sent before has arrived.
    std::vector<BusMessage> commands(BusProbe &to, int type)
    {
        size_t flushes = to.count(MSG_LOG_FLUSH, "CLIENT");
        flush_buffers();
        EXPECT_TRUE(to.wait_for([&](const std::vector<BusMessage> &) {
            return to.count(MSG_LOG_FLUSH, "CLIENT") > flushes;
        }));
        std::vector<BusMessage> out;
        for (const BusMessage &m : to.received())
            if (m.type == type && m.source == "CLIENT")
                out.push_back(m);
        return out;
    }

    // From the focused widget of a dialog, `backtabs` reverse tabs to an entry, its text
    // replaced by `t`, and a tab on, which confirms it.
    void replace_entry(int backtabs, const std::string &t)
    {
        std::vector<std::string> k(size_t(backtabs), "BTab");
        k.insert(k.end(), {"C-e", "C-u"});
        keys(k);
        text(t);
        keys({"Tab"});
    }
    // The size of the window titled `title` once it is `cols` x `rows`, border included: its
    // top border runs from 'l' to 'k' through the title, its left border down in 'x' (or 't'
    // where a rule meets it) to 'm'.
    bool window_is(const std::string &title, int cols, int rows)
    {
        return tmux_.wait_for_screen([&](const std::string &s) {
            std::vector<std::string> ls;
            std::istringstream in(s);
            for (std::string l; std::getline(in, l);)
                ls.push_back(l);
            for (size_t r = 0; r < ls.size(); r++) {
                size_t at = ls[r].find(title);
                if (at == std::string::npos)
                    continue;
                size_t left = ls[r].find_last_not_of("q ", at == 0 ? 0 : at - 1);
                size_t right = ls[r].find_first_not_of("q ", at + title.size());
                if (left == std::string::npos || right == std::string::npos ||
                    ls[r][left] != 'l' || ls[r][right] != 'k')
                    return false;
                size_t bottom = r + 1;
                while (bottom < ls.size() && left < ls[bottom].size() &&
                       (ls[bottom][left] == 'x' || ls[bottom][left] == 't'))
                    bottom++;
                return bottom < ls.size() && left < ls[bottom].size() &&
                       ls[bottom][left] == 'm' && int(right - left + 1) == cols &&
                       int(bottom - r + 1) == rows;
            }
            return false;
        });
    }

    Station station_;
    Process *msgd_ = nullptr;
    std::string home_;
    TmuxSession tmux_;
    bool expect_running_ = false;
};

} // namespace kiv2test

#endif
