// The eavesdropper on a real terminal (tmux, 100 x 30) in a temporary station: its start in the
// station's directory, the bottom bar, the port selector, and what the screen shows in which
// attributes. The programs it meets are real: kiv2.seriald, kiv2.sim, kiv2.inst_skel.
#ifndef KIV2_TEST_EAVESDROPPER_H
#define KIV2_TEST_EAVESDROPPER_H

#include "bus_probe.h"
#include "harness.h"
#include "sim_device.h"
#include "tmux.h"

#include "serialcom.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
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

// The library clock of the template client runs this much faster: it polls ten times a second.
constexpr double FAST = 10.0;

// An eavesdropper attached to a simulated device, beside the programs a test adds.
class EavesOnPort : public Eaves {
protected:
    void SetUp() override
    {
        Eaves::SetUp();
        seriald = &start_seriald(st);
    }
    void TearDown() override { SERIALCOM_disconnect(&other); }

    // A device from `profile_text` (the template instrument's profile when empty), the
    // eavesdropper attached to it through the port list.
    void attach(const std::string &profile_text = "")
    {
        attach_profile(profile_text.empty()
                           ? KIV2_SOURCE_DIR "/sim/profiles/inst_skel.sim"
                           : SimDevice::write_profile(st, "dev", profile_text));
    }
    void attach_profile(const std::string &profile)
    {
        dev = std::make_unique<SimDevice>(st, "dev", profile);
        st.write_config("[SKEL]\nPort = " + dev->port("9600,8,N,1") + "\n");
        start();
        choose_first_port();
        ASSERT_TRUE(bar_shows("Port: " + dev->path() + " | Mode: Raw")) << tmux.screen();
    }
    // kiv2.inst_skel on the same port, with a probe that hears its monitor texts.
    void template_client()
    {
        st.set_fast_clock(FAST);
        start_msgd(st);
        probe = std::make_unique<BusProbe>("PROBE");
        ASSERT_TRUE(probe->connected());
        Process &p = st.start("kiv2.inst_skel", {"SKEL"});
        ASSERT_TRUE(p.wait_stderr("SKEL: start-up complete")) << p.err_text();
    }
    // CTRL-D, " -> Replay file", the file's name, START, and the disk options closed.
    void start_replay(const std::string &file)
    {
        ASSERT_NO_FATAL_FAILURE(replay_from_disk_options(file));
        keys({"C-w"});
        ASSERT_TRUE(gone("Disk options")) << tmux.screen();
    }
    // The same with the disk options left open.
    void replay_from_disk_options(const std::string &file)
    {
        keys({"C-d"});
        ASSERT_TRUE(shows(" -> Replay file")) << tmux.screen();
        keys({"Down", "Down", "Down", "Down", "Enter"});
        ASSERT_TRUE(shows("File: ")) << tmux.screen();
        keys({"C-u"}); // the last file's name goes
        text(file);
        keys({"Enter", "Down", "Down", "Enter"}); // START
        ASSERT_TRUE(gone("File: ")) << tmux.screen();
    }
    // Another program on the port, writing as a client does: echo for the eavesdropper.
    void other_writes(const std::string &bytes)
    {
        if (!SERIALCOM_test_connected(&other)) {
            ASSERT_TRUE(open_serial(other, dev->port("9600")));
        }
        ASSERT_TRUE(SERIALCOM_issue_write(&other, bytes.data(), (int)bytes.size()));
    }
    bool received(const std::string &bytes)
    {
        return wait_until([&] { return dev->received() == bytes; });
    }
    std::string log_text() { return read_file(st.path("eavesdropper.log")); }
    // The serial server the eavesdropper started: the one working in the station's directory
    // (the eavesdropper's own); 0 when none runs.
    pid_t spawned_server()
    {
        for (const std::string &entry : list_dir("/proc")) {
            pid_t pid = std::atoi(entry.c_str());
            if (pid <= 0)
                continue;
            std::string proc = "/proc/" + entry;
            char cwd[4096] = "";
            ssize_t n = readlink((proc + "/cwd").c_str(), cwd, sizeof cwd - 1);
            std::string comm = read_file(proc + "/comm");
            if (n > 0 && std::string(cwd, (size_t)n) == st.root() &&
                comm.rfind("kiv2.seriald", 0) == 0)
                return pid;
        }
        return 0;
    }

    Process *seriald = nullptr;
    std::unique_ptr<SimDevice> dev;
    std::unique_ptr<BusProbe> probe;
    SERIALCOM_link other = {};
};

} // namespace kiv2test

#endif
