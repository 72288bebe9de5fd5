// The eavesdropper attached to a port beside other programs: what the Raw filter shows in
// which attributes, what it sends, the port controls, the traffic log and replay.
#include "bus_log.h"
#include "test_eavesdropper.h"

#include <csignal>
#include <sys/stat.h>

using namespace kiv2test;

namespace {

class EavesTraffic : public EavesOnPort {};

TEST_F(EavesTraffic, BesideTheTemplateClientShowsPollsBoldRepliesPlainAndSendsWhatIsTyped)
{
    attach();
    template_client();
    EXPECT_TRUE(shows_in("Poll instrument", &ScreenCell::bold)) << tmux.screen();
    EXPECT_TRUE(shows_in("12.5", &ScreenCell::bold, false)) << tmux.screen();
    text("ping");
    EXPECT_TRUE(wait_until([&] { return dev->received().find("ping") != std::string::npos; }))
        << dev->received();
    EXPECT_TRUE(shows_in("ping", &ScreenCell::underline)) << tmux.screen();
}

TEST_F(EavesTraffic, EscapesOrMarksNonPrintableBytesAndSurvivesLongLinesAndResizes)
{
    attach("eol \"\\r\\n\"\n");
    dev->must(R"(send "\r\nA\x07B\tC\r\n")");
    EXPECT_TRUE(shows("A\\07B\\09C")) << tmux.screen();

    // Escaping off: the configuration of the selected filter, the setup closed without OK.
    keys({"C-f"});
    ASSERT_TRUE(shows("Data filter setup")) << tmux.screen();
    keys({"Down", "Enter"});
    ASSERT_TRUE(shows("[*] Escape non-printable characters")) << tmux.screen();
    keys({"Down", "Enter"});
    ASSERT_TRUE(shows("[ ] Escape non-printable characters")) << tmux.screen();
    keys({"C-w", "C-w"});
    ASSERT_TRUE(gone("Data filter setup")) << tmux.screen();
    dev->must(R"(send "\r\nA\x07B\tC\r\n")");
    EXPECT_TRUE(shows("A.B     C")) << tmux.screen();
    auto cells = find_cells("A.B     C");
    ASSERT_FALSE(cells.empty());
    EXPECT_TRUE(cells[1].reverse);
    EXPECT_FALSE(cells[0].reverse);

    // Every byte value, twenty thousand bytes without a line end, a terminal of 20 x 8.
    std::string all;
    for (int b = 0; b < 256; b++) {
        char esc[8];
        snprintf(esc, sizeof esc, "\\x%02X", b);
        all += esc;
    }
    dev->must("send \"" + all + "\"");
    for (int i = 0; i < 20; i++)
        dev->must("send \"" + std::string(1000, 'x') + "\"");
    ASSERT_TRUE(shows("xxxxxxxxxx")) << tmux.screen();
    ASSERT_TRUE(tmux.resize(20, 8));
    dev->must(R"(send "END")");
    EXPECT_TRUE(shows("END")) << tmux.screen();
    ASSERT_TRUE(tmux.resize(COLS, ROWS));
    dev->must(R"(send "\r\nback")");
    EXPECT_TRUE(shows("back")) << tmux.screen();
    EXPECT_TRUE(tmux.running());
}

// The quit, suspend and flow-control keys are bytes for the device; CTRL-C still ends.
TEST_F(EavesTraffic, ControlKeysThatWouldStopTheProgramAreBytesForTheDevice)
{
    attach("eol \"\\r\\n\"\n");
    keys({"C-\\", "C-z", "C-s", "C-q", "C-a"});
    EXPECT_TRUE(received("\x1c\x1a\x13\x11\x01")) << dev->received();
    EXPECT_TRUE(shows("\\1C\\1A\\13\\11\\01")) << tmux.screen();
    keys({"C-c"});
    EXPECT_EQ(exit_code(), 0);
}

TEST_F(EavesTraffic, LineSettingsResetAndExclusiveUse)
{
    attach();
    keys({"C-o"});
    ASSERT_TRUE(shows(" -> Baud rate: 9600")) << tmux.screen();
    keys({"Enter"});
    ASSERT_TRUE(shows("115200")) << tmux.screen();
    keys({"Up", "Enter"}); // the list opens on 9600; 4800 is above it
    ASSERT_TRUE(shows(" -> Baud rate: 4800")) << tmux.screen();
    keys({"Down", "Down", "Enter"});
    ASSERT_TRUE(shows("Stop bits")) << tmux.screen();
    keys({"Down", "Enter"});
    ASSERT_TRUE(shows(" -> Stop bits: 2")) << tmux.screen();
    EXPECT_EQ(dev->command("settings").find("4800"), std::string::npos) << "only APPLY sends";
    keys({"Down", "Down", "Down", "Enter"});
    ASSERT_TRUE(gone("Port options")) << tmux.screen();
    EXPECT_TRUE(wait_until([&] {
        std::string s = dev->command("settings");
        return s.find("4800") != std::string::npos && s.find(",2") != std::string::npos;
    })) << dev->command("settings");

    int hangups = dev->hangups();
    keys({"C-r"});
    EXPECT_TRUE(wait_until([&] { return dev->hangups() == hangups + 1; })) << dev->hangups();

    template_client();
    ASSERT_TRUE(shows("Poll instrument")) << tmux.screen();
    keys({"C-x"});
    EXPECT_TRUE(bar_shows("Mode: Raw | Exclusive")) << bar();
    EXPECT_TRUE(wait_monitor(*probe, "SKEL: Comms lost", 1, 60.0)) << tmux.screen();
    keys({"C-x"});
    EXPECT_TRUE(bar_lacks(" | Exclusive")) << bar();
    EXPECT_TRUE(wait_monitor(*probe, "SKEL: Comms restored", 1, 60.0));
}

TEST_F(EavesTraffic, TrafficLogHoldsTheDevicesBytesAndTheEchoWhenAsked)
{
    attach("on \"poll\\r\" send \"answer\\r\\n\"\n");
    keys({"C-d"});
    ASSERT_TRUE(shows("[ ] Enable logging")) << tmux.screen();
    keys({"Enter"});
    ASSERT_TRUE(shows("[*] Enable logging")) << tmux.screen();
    keys({"Down", "Down", "Down", "Down", "Down", "Enter"}); // APPLY
    ASSERT_TRUE(bar_shows("Mode: Raw | Logging")) << tmux.screen();
    other_writes("poll\r");
    text("typed");
    ASSERT_TRUE(received("poll\rtyped"));
    EXPECT_TRUE(wait_until([&] { return log_text() == "answer\r\n"; })) << log_text();

    keys({"C-d"});
    ASSERT_TRUE(shows("[ ]  Log external echo")) << tmux.screen();
    keys({"Down", "Down", "Enter"});
    ASSERT_TRUE(shows("[*]  Log external echo")) << tmux.screen();
    keys({"C-w"});
    ASSERT_TRUE(gone("Disk options"));
    other_writes("poll\r");
    // The device may answer within the pass that reads the echo, which is read after it.
    EXPECT_TRUE(wait_until([&] {
        std::string log = log_text();
        return log == "answer\r\npoll\ranswer\r\n" || log == "answer\r\nanswer\r\npoll\r";
    })) << log_text();

    // Logging off closes the file; the bar says so.
    keys({"C-d"});
    ASSERT_TRUE(shows("[*] Enable logging")) << tmux.screen();
    keys({"Enter", "Down", "Down", "Down", "Down", "Down", "Enter"});
    EXPECT_TRUE(bar_lacks(" | Logging")) << bar();
}

TEST_F(EavesTraffic, ReplayWaitsForALinkThenSendsExactlyTheFilesBytes)
{
    attach("eol \"\\r\\n\"\n");
    std::string bytes;
    for (int i = 0; i < 2000; i++)
        bytes += (char)(i % 256);
    write_file(st.path("replay.bin"), bytes);
    write_file(st.path("empty.bin"), "");
    // The server goes away: the link closes. CTRL-N starts a server, once per run.
    seriald->stop();
    ASSERT_TRUE(bar_shows("Port: *NONE*")) << bar();
    keys({"C-n"});
    ASSERT_TRUE(bar_shows("Port: " + dev->path())) << bar();
    pid_t spawned = 0;
    ASSERT_TRUE(wait_until([&] { return (spawned = spawned_server()) > 0; }));
    kill(spawned, SIGTERM);
    ASSERT_TRUE(bar_shows("Port: *NONE*")) << bar();

    // The replay waits with a full queue while no server runs, and none is started again.
    start_replay("replay.bin");
    EXPECT_TRUE(bar_shows("Mode: Raw | Replaying")) << bar();
    keys({"C-n"});
    EXPECT_TRUE(bar_shows("Port: *NONE*")) << bar();
    EXPECT_TRUE(bar_shows(" | Replaying"));
    EXPECT_EQ(spawned_server(), 0);

    // A server again: CTRL-N reconnects and the replay goes out whole.
    seriald = &start_seriald(st);
    keys({"C-n"});
    ASSERT_TRUE(bar_shows("Port: " + dev->path())) << bar();
    EXPECT_TRUE(received(bytes)) << dev->received().size();
    EXPECT_TRUE(bar_lacks(" | Replaying")) << bar();

    dev->must("clear");
    start_replay("empty.bin");
    EXPECT_TRUE(bar_lacks(" | Replaying")) << bar();
    start_replay("missing.bin");
    EXPECT_TRUE(bar_lacks(" | Replaying")) << bar();
    text("z");
    EXPECT_TRUE(received("z")) << "the file sent nothing more: " << dev->received();
}

// A FIFO or a directory named as the replay file or the log is refused at once, with the
// reason on the disk options, and the program goes on: open() on a FIFO would wait for a peer
// and stop everything, CTRL-C included.
TEST_F(EavesTraffic, ReplayAndLogRefuseWhatIsNoRegularFile)
{
    attach("eol \"\\r\\n\"\n");
    ASSERT_EQ(mkfifo(st.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(st.path("dir").c_str(), 0700), 0);
    const struct {
        const char *name, *replay_refused, *log_refused;
    } cases[] = {
        {"fifo", "No replay: not a regular file", "No log: not a regular file or terminal"},
        {"dir", "No replay: not a regular file", "No log: Is a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(replay_from_disk_options(c.name));
        EXPECT_TRUE(shows(c.replay_refused)) << tmux.screen();
        keys({"C-w"});
        ASSERT_TRUE(gone("Disk options")) << tmux.screen();
        EXPECT_TRUE(bar_lacks(" | Replaying")) << bar();

        keys({"C-d"});
        ASSERT_TRUE(shows("Enable logging")) << tmux.screen();
        if (tmux.screen().find("[ ] Enable logging") != std::string::npos)
            keys({"Enter"});
        ASSERT_TRUE(shows("[*] Enable logging")) << tmux.screen();
        keys({"Down", "C-u"});
        text(c.name);
        keys({"Enter", "Down", "Down", "Down", "Down", "Enter"}); // APPLY
        EXPECT_TRUE(shows(c.log_refused)) << tmux.screen();
        EXPECT_TRUE(shows("Disk options")) << "the dialog stays open";
        keys({"C-w"});
        ASSERT_TRUE(gone("Disk options")) << tmux.screen();
        EXPECT_TRUE(bar_lacks(" | Logging")) << bar();
        dev->must(std::string("send \"traffic after ") + c.name + "\"");
        EXPECT_TRUE(shows(std::string("traffic after ") + c.name)) << tmux.screen();
    }
    keys({"C-c"});
    EXPECT_EQ(exit_code(), 0);
}

// "Other" takes a whole port string: the port opens with the line settings it names.
TEST_F(EavesTraffic, AManualPortOpensWithItsLineSettings)
{
    dev = std::make_unique<SimDevice>(st, "dev", KIV2_SOURCE_DIR "/sim/profiles/inst_skel.sim");
    st.write_config("[SKEL]\nPort = " + dev->port("9600,8,N,1") + "\n");
    start();
    keys({"Enter"});
    ASSERT_TRUE(shows("Other")) << tmux.screen();
    keys({"Down", "Enter"});
    ASSERT_TRUE(shows("Port: /dev/ttyUSB0")) << tmux.screen();
    keys({"C-u"});
    const std::string port = dev->path() + ":19200,7,E,2";
    text(port);
    keys({"Enter"});
    ASSERT_TRUE(shows(" -> Port: " + port)) << tmux.screen();
    keys({"C-w"});
    EXPECT_TRUE(bar_shows("Port: " + port + " | Mode: Raw")) << bar();
    // A pseudo-terminal keeps 8 data bits and no parity; the speed and stop bits are the
    // string's (9600 and 1 without it).
    EXPECT_TRUE(wait_until([&] {
        return dev->command("settings").find("19200,8,N,2 ") != std::string::npos;
    })) << dev->command("settings");
}

// A type chosen without OK changes the bar only; OK starts the chosen filter afresh.
TEST_F(EavesTraffic, FilterChoiceTakesEffectWithOkAndEmptiesTheScreen)
{
    attach("eol \"\\r\\n\"\n");
    dev->must(R"(send "before OK\r\n")");
    ASSERT_TRUE(shows("before OK")) << tmux.screen();
    keys({"C-f"});
    ASSERT_TRUE(shows(" -> Type: Raw")) << tmux.screen();
    keys({"Enter"});
    ASSERT_TRUE(shows("Line by line")) << tmux.screen();
    keys({"Down", "Enter"});
    ASSERT_TRUE(shows(" -> Type: Line by line")) << tmux.screen();
    EXPECT_TRUE(bar_shows("Mode: Line by line")) << bar();
    keys({"C-w"});
    ASSERT_TRUE(gone("Data filter setup")) << tmux.screen();
    dev->must(R"(send "still raw")");
    EXPECT_TRUE(shows("still raw")) << "the Raw filter still draws: " << tmux.screen();
    EXPECT_TRUE(bar_shows("Mode: Line by line"));

    keys({"C-f"});
    ASSERT_TRUE(shows(" -> Type: Line by line")) << tmux.screen();
    keys({"Enter", "Up", "Enter", "Down", "Down", "Enter"}); // back to Raw, then OK
    EXPECT_TRUE(gone("before OK")) << tmux.screen();
    EXPECT_TRUE(bar_shows("Mode: Raw"));
    dev->must(R"(send "after OK")");
    EXPECT_TRUE(shows("after OK")) << tmux.screen();
}

} // namespace
