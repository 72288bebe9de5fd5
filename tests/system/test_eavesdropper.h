// The eavesdropper on a real terminal (tmux, 100 x 30) in a temporary station: its start in the
// station's directory, the bottom bar, the port selector, and what the screen shows in which
// attributes. The programs it meets are real: kiv2.seriald, kiv2.sim, kiv2.inst_skel.
#ifndef KIV2_TEST_EAVESDROPPER_H
#define KIV2_TEST_EAVESDROPPER_H

#include "harness.h"
#include "sim_device.h"
#include "tmux.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace kiv2test {

class Eaves : public ::testing::Test {
protected:
    static constexpr int COLS = 100, ROWS = 30;

    void SetUp() override { st.export_env(); }

    std::string status_path() const { return st.path("eaves.status"); }
    std::string stty_path() const { return st.path("eaves.stty"); }

    // Starts the eavesdropper in the station's directory, with the build's programs first on
    // PATH (it starts kiv2.seriald from there; tmux keeps its own PATH, so the shell sets it).
    // The shell waits for it and keeps its exit status and the terminal settings it left.
    void start()
    {
        std::map<std::string, std::string> env = {{"KIV", st.root()},
                                                  {"KIV2_RUNDIR", st.rundir()}};
        const char *script = "cd \"$1\" || exit 1; PATH=\"$4:$PATH\"; export PATH; trap : INT;"
                             " \"$0\"; s=$?; stty -a > \"$3\";"
                             " echo $s > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"";
        unlink(status_path().c_str());
        ASSERT_TRUE(tmux.start({"/bin/sh", "-c", script, bin_path("kiv2.eavesdropper"),
                                st.root(), status_path(), stty_path(), KIV2_BIN_DIR},
                               env, COLS, ROWS))
            << tmux.last_error();
        ASSERT_TRUE(shows("Select port")) << tmux.screen();
    }

    // The exit status, -1 when it does not end.
    int exit_code()
    {
        if (!wait_until([&] { return file_exists(status_path()); }))
            return -1;
        return std::atoi(read_file(status_path()).c_str());
    }

    bool shows(const std::string &text, double timeout = 20.0)
    {
        return tmux.wait_for_text(text, timeout);
    }
    bool gone(const std::string &text)
    {
        return tmux.wait_for_screen(
            [&](const std::string &s) { return s.find(text) == std::string::npos; });
    }
    void keys(const std::vector<std::string> &k) { ASSERT_TRUE(tmux.send_keys(k)); }
    void text(const std::string &t) { ASSERT_TRUE(tmux.send_text(t)); }

    // The bottom bar as text.
    std::string bar()
    {
        ScreenCells rows = tmux.cells();
        std::string out;
        if (rows.size() >= (size_t)ROWS)
            for (const ScreenCell &c : rows[ROWS - 1])
                out += c.c;
        return out;
    }
    bool bar_shows(const std::string &t)
    {
        return wait_until([&] { return bar().find(t) != std::string::npos; });
    }
    bool bar_lacks(const std::string &t)
    {
        return wait_until([&] { return bar().find(t) == std::string::npos; });
    }

    // At the selector that opens at start: the first entry of the port list, then close.
    void choose_first_port()
    {
        keys({"Enter"});
        ASSERT_TRUE(shows("Other")) << tmux.screen();
        keys({"Enter"});
        ASSERT_TRUE(gone("Other")) << tmux.screen();
        keys({"C-w"});
        ASSERT_TRUE(gone("Select port")) << tmux.screen();
    }

    // The cells of the first place on the screen where `text` stands; empty when absent.
    std::vector<ScreenCell> find_cells(const std::string &text)
    {
        for (const auto &row : tmux.cells()) {
            std::string line;
            for (const ScreenCell &c : row)
                line += c.c;
            size_t at = line.find(text);
            if (at != std::string::npos)
                return std::vector<ScreenCell>(row.begin() + at, row.begin() + at + text.size());
        }
        return {};
    }
    // Waits until `text` shows, every cell of it drawn with `attr` (a member of ScreenCell).
    bool shows_in(const std::string &text, bool ScreenCell::*attr, bool want = true)
    {
        return wait_until([&] {
            auto cells = find_cells(text);
            if (cells.empty())
                return false;
            for (const ScreenCell &c : cells)
                if (c.*attr != want)
                    return false;
            return true;
        });
    }

    Station st;
    TmuxSession tmux;
};

} // namespace kiv2test

#endif
