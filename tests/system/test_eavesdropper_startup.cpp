// The eavesdropper's start: the selector and the bar before any link, the port list from the
// station configuration, the serial server it starts when none runs, and its ways out.
#include "test_eavesdropper.h"

#include "serialcom.h"

using namespace kiv2test;

namespace {

class EavesStartup : public Eaves {
protected:
    // TRUE when a serial server answers in the station.
    bool server_answers()
    {
        // The probe opens a link on /dev/null, so the answer depends on the server and not on a
        // device. The link starts zeroed because the disconnect below also runs after a failed
        // connect.
        SERIALD_connect_params cp = {};
        UTIL_strncpynt(cp.port_name, "/dev/null", sizeof cp.port_name);
        SERIALCOM_link l = {};
        bool up = SERIALCOM_connect(&cp, &l) && SERIALCOM_wait_connected(&l);
        SERIALCOM_disconnect(&l);
        return up;
    }
};

TEST_F(EavesStartup, ListsThePortsStartsTheServerAndStopsItAtExit)
{
    // The path has a colon of its own, so the port list must cut off only the line settings after
    // the last one.
    std::string by_id = st.path("usb-0:1.4-port0");
    st.write_config("[A]\nPort = " + by_id + ":9600,8,N,1\n"
                    "[B]\nPort = =pipe:7\nDisplayName = Virtual\n");
    // The test starts no server itself, so a later answer means that the eavesdropper started one.
    ASSERT_FALSE(server_answers());
    start();
    std::string b = bar();
    // The text takes 24 columns; the six blanks after it show that no flag such as " | Logging"
    // follows.
    EXPECT_EQ(b.substr(0, 30), "Port: *NONE* | Mode: Raw      ");
    EXPECT_EQ(b.substr(87, 12), "Help: CTRL-H");

    keys({"Enter"});
    ASSERT_TRUE(shows("Other")) << tmux.screen();
    char line[512];
    // Names are right-aligned in 20 columns: "A" gets 19 blanks before it, and DisplayName
    // replaces the section name "B".
    snprintf(line, sizeof line, "%20s: %s", "A", by_id.c_str());
    EXPECT_TRUE(shows(line)) << tmux.screen();
    snprintf(line, sizeof line, "%20s: %s", "Virtual", "=pipe:7");
    EXPECT_TRUE(shows(line)) << tmux.screen();
    keys({"Enter"});
    ASSERT_TRUE(shows(" -> Port: " + by_id)) << tmux.screen();
    EXPECT_TRUE(bar_shows("Port: *NONE*")) << "choosing does not connect";

    keys({"C-w"});
    EXPECT_TRUE(bar_shows("Port: " + by_id + " | Mode: Raw")) << tmux.screen();
    EXPECT_TRUE(server_answers()) << "the eavesdropper started kiv2.seriald";

    keys({"C-c"});
    EXPECT_EQ(exit_code(), 0);
    // Polled, as the server may outlive the eavesdropper for a moment.
    EXPECT_TRUE(wait_until([&] { return !server_answers(); })) << "the started server stops";
    // The shell writes this file before the exit status appears, so it is complete here. The
    // leading blank in the patterns tells "icanon" from "-icanon", and the trailing one "echo"
    // from "echoe".
    std::string stty = read_file(stty_path());
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
    EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
    EXPECT_NE(stty.find("quit = ^\\"), std::string::npos) << "the quit key is back: " << stty;
    EXPECT_NE(stty.find(" ixon"), std::string::npos) << stty;
}

TEST_F(EavesStartup, QuittingWithTheSelectorOpenConnectsAndStartsNothing)
{
    start();
    keys({"C-c"});
    EXPECT_EQ(exit_code(), 0);
    EXPECT_FALSE(server_answers());
    EXPECT_FALSE(file_exists(st.rundir() + "/seriald.sock"));
}

TEST_F(EavesStartup, HelpOpensAndClosesWithCtrlH)
{
    start();
    keys({"Escape"});
    ASSERT_TRUE(gone("Select port"));
    ASSERT_TRUE(bar_shows("Port: /dev/ttyUSB0")) << "the default port, on the started server";
    keys({"C-h"});
    ASSERT_TRUE(shows("CTRL-X to toggle exclusive mode")) << tmux.screen();
    EXPECT_TRUE(shows("Press ENTER, CTRL-H, or CTRL-W to close this window"));
    keys({"C-h"});
    EXPECT_TRUE(gone("CTRL-X to toggle exclusive mode")) << tmux.screen();
    // F1 and Enter work the same window as CTRL-H.
    keys({"F1"});
    EXPECT_TRUE(shows("CTRL-D to show disk config")) << tmux.screen();
    keys({"Enter"});
    EXPECT_TRUE(gone("CTRL-D to show disk config")) << tmux.screen();
    keys({"C-c"});
    EXPECT_EQ(exit_code(), 0);
}

} // namespace
