// The operator console's system tests: the console in tmux (80x24 unless a test says) against
// the real message server in a temporary station, with its own HOME for its configuration
// file; instrument clients as test-side bus links that register as "inst_skel".
#ifndef KIV2_TEST_CONSOLE_H
#define KIV2_TEST_CONSOLE_H

#include "bus_probe.h"
#include "harness.h"
#include "tmux.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kiv2test {

// An instrument client as the console sees it: a bus link that registers an instrument of
// type "inst_skel" and reports whether it logs. It ends when destroyed.
class SkelClient {
public:
    SkelClient(const std::string &name, const std::string &display_name, char id)
        : probe_(name)
    {
        NET_SERVER_InstrumentInfo ii;
        KIVMSG_register_init(&ii);
        UTIL_strncpynt(ii.type, "inst_skel", sizeof ii.type);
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

private:
    BusProbe probe_;
    bool registered_ = false;
};

// One screen cell with the bold attribute it is drawn in.
struct Cell {
    char c;
    bool bold;
};

// The rows of a screen captured with its escape sequences, as cells. Only bold is followed;
// colours and the line-drawing shifts are skipped.
inline std::vector<std::vector<Cell>> parse_cells(const std::string &text)
{
    std::vector<std::vector<Cell>> rows(1);
    bool bold = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\n') {
            rows.emplace_back();
        } else if (c == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = text.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
            if (end == std::string::npos)
                break;
            if (text[end] == 'm') {
                std::istringstream params(text.substr(i + 2, end - i - 2));
                std::vector<int> codes;
                for (std::string p; std::getline(params, p, ';');)
                    codes.push_back(p.empty() ? 0 : std::stoi(p));
                if (codes.empty())
                    codes.push_back(0);
                for (size_t k = 0; k < codes.size(); k++) {
                    if (codes[k] == 38 || codes[k] == 48)
                        k += codes.size() > k + 1 && codes[k + 1] == 2 ? 4 : 2;
                    else if (codes[k] == 0 || codes[k] == 22)
                        bold = false;
                    else if (codes[k] == 1)
                        bold = true;
                }
            }
            i = end;
        } else if ((unsigned char)c >= 0x20) {
            rows.back().push_back({c, bold});
        }
    }
    return rows;
}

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

    // The screen with its attributes. The helper reads only text, so its command chain is
    // extended: an empty send-keys, then tmux's capture with escapes into a buffer saved to
    // a file of the test's.
    std::vector<std::vector<Cell>> cells()
    {
        std::string path = station_.path("screen.txt");
        unlink(path.c_str());
        if (!tmux_.send_keys({";", "capture-pane", "-e", "-b", "console-cells", ";",
                              "save-buffer", "-b", "console-cells", path}))
            return {};
        return parse_cells(read_file(path));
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
    std::string saved_password()
    {
        std::smatch m;
        std::string conf = read_file(conf_path());
        return std::regex_search(conf, m, std::regex("Password = ([^\n]*)")) ? m[1].str() : "";
    }

    Station station_;
    Process *msgd_ = nullptr;
    std::string home_;
    TmuxSession tmux_;
    bool expect_running_ = false;
};

} // namespace kiv2test

#endif
