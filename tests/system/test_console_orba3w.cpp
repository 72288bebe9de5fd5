// The ORBA photometer window of the console in tmux: against a test-side client that
// registers as "orba3w" (so the test plays the client's messages and sees the commands the
// window sends it), and against the real kiv2.orba3w on the simulated photometer.
#include "test_console.h"
#include "test_orba3w.h"

using namespace kiv2test;

namespace {

// A photometer client as the console sees it: it registers as "orba3w" and records what
// reaches it.
class FakeOrba {
public:
    explicit FakeOrba(const std::string &name) : probe(name)
    {
        NET_SERVER_InstrumentInfo ii;
        KIVMSG_register_init(&ii);
        UTIL_strncpynt(ii.type, "orba3w", sizeof ii.type);
        UTIL_strncpynt(ii.display_name, "Orba one", sizeof ii.display_name);
        ii.id_ch = 'b';
        registered = probe.connected() && KIVMSG_register_instrument(probe.link(), &ii);
    }
    bool comms(bool on)
    {
        NET_ORBA3W_Status s = {BOOL(on)};
        return probe.send(MSG_ORBA3W_STATUS, 1, nullptr, s);
    }
    bool state(int status, int spot = 0)
    {
        NET_ORBA3W_FilterStatus f = {};
        f.status = status;
        f.active_spot = uint16_t(spot);
        return probe.send(MSG_ORBA3W_FILTERSTATUS, 1, nullptr, f);
    }
    // The commands from the console, in order.
    std::vector<int> commands()
    {
        probe.pump();
        std::vector<int> out;
        for (const BusMessage &m : probe.received())
            if (m.source == "CLIENT" && m.type >= 22 && m.type <= 36) {
                EXPECT_EQ(m.flags, 0u);
                EXPECT_TRUE(m.data.empty());
                out.push_back(m.type);
            }
        return out;
    }
    bool wait_commands(size_t n)
    {
        return probe.wait_for([&](auto &) {
            size_t k = 0;
            for (const BusMessage &m : probe.received())
                k += m.source == "CLIENT" && m.type >= 22 && m.type <= 36;
            return k >= n;
        });
    }

    BusProbe probe;
    bool registered = false;
};

class ConsoleOrba : public Console {
protected:
    void SetUp() override
    {
        station_.set_fast_clock(ORBA_FAST);
        Console::SetUp();
        write_file(conf_path(), "[Settings]\nPassword = pw\n");
        start();
    }
    // Opens the window with ALT and its identifier character.
    void open_window()
    {
        ASSERT_TRUE(wait_until([&] {
            keys({"M-b"});
            return tmux_.wait_for_text("Orba one", 0.5);
        })) << tmux_.screen();
    }
    // 'M', the menu entry's hot key, then the password.
    void command(const std::string &entry, char hotkey)
    {
        text("M");
        ASSERT_TRUE(shows(entry)) << tmux_.screen();
        text(std::string(1, hotkey));
        answer_password("pw");
    }
};

TEST_F(ConsoleOrba, ViewsCycleAndTheStateLineFollowsTheClient)
{
    FakeOrba orba("ORBA");
    ASSERT_TRUE(orba.registered);
    open_window();
    // Before the client reports comms every view blinks "NO COMMS", whatever the state.
    ASSERT_TRUE(shows("Bap (1/Mm,1Hz)")) << tmux_.screen();
    EXPECT_TRUE(shows("Transmittance:")) << tmux_.screen();
    EXPECT_TRUE(shows("NO COMMS")) << tmux_.screen();
    ASSERT_TRUE(orba.comms(true));
    ASSERT_TRUE(gone("NO COMMS")) << tmux_.screen();

    // 'D' moves through the six intensity views and back.
    const char *titles[] = {"Raw Intensities", "Raw Intensity RSD", "Normalized Intensities",
                            "Normalized Intensity RSD", "Intensity White Filter Ratio",
                            "Intensity Filter Start Ratio"};
    for (const char *t : titles) {
        text("D");
        ASSERT_TRUE(shows(t)) << tmux_.screen();
        EXPECT_TRUE(shows("Spot: 0")) << t << "\n" << tmux_.screen(); // state 0, with comms
    }
    EXPECT_TRUE(shows("Irz spot 8:")) << tmux_.screen();
    text("D");
    ASSERT_TRUE(shows("Bap (1/Mm,avg)")) << tmux_.screen();

    struct Case {
        int state;
        const char *text;
    } cases[] = {
        {1, "Waiting for spot stability..."}, {2, "Changing filter..."},
        {3, "White filter check..."},         {4, "Waiting for filter stability..."},
        {5, "Waiting for white filter stability..."}, {6, "FLOW DISABLED ON SPOT 3"},
        {7, "FLOW DISABLED WITH PENDING SPOT 3"},    {8, "FILTER CHANGE REQUIRED"},
        {9, "WHITE FILTER CHECK REQUIRED"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(orba.state(c.state, 3));
        EXPECT_TRUE(shows(c.text)) << c.state << "\n" << tmux_.screen();
    }
}

TEST_F(ConsoleOrba, EnteringAChangeRequiredRaisesTheWindowOnce)
{
    FakeOrba orba("ORBA");
    ASSERT_TRUE(orba.registered);
    ASSERT_TRUE(orba.comms(true));
    ASSERT_TRUE(orba.state(8));
    ASSERT_TRUE(shows("FILTER CHANGE REQUIRED")) << tmux_.screen();
    keys({"Escape"}); // hides the focused window
    ASSERT_TRUE(gone("Orba one")) << tmux_.screen();
    ASSERT_TRUE(wait_status_char('b', true)) << tmux_.screen();
    // The same state again does not take the focus; the logging report after it shows on
    // the status line once the console has taken both.
    ASSERT_TRUE(orba.state(8));
    NET_LOG_Info off = {FALSE};
    ASSERT_TRUE(orba.probe.send(MSG_LOG_INFO, 3, nullptr, off));
    ASSERT_TRUE(wait_status_char('b', false)) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("Orba one"), std::string::npos) << tmux_.screen();
    ASSERT_TRUE(orba.state(9));
    ASSERT_TRUE(shows("WHITE FILTER CHECK REQUIRED")) << tmux_.screen();
}

TEST_F(ConsoleOrba, MenuCommandsGoBehindThePasswordByTheStateAtThatMoment)
{
    FakeOrba orba("ORBA");
    ASSERT_TRUE(orba.registered);
    ASSERT_TRUE(orba.comms(true));
    open_window();

    command("2 Start filter change", '2');
    ASSERT_TRUE(orba.wait_commands(1));
    command("4 Advance Spot", '4');
    ASSERT_TRUE(orba.wait_commands(2));
    EXPECT_EQ(orba.commands(), (std::vector<int>{MSG_ORBA3W_FILTERCHANGE, MSG_ORBA3W_SPOTADVANCE}));

    // The state turns to 3 while the password is asked: the white command then asks for the
    // end of the change and "Yes" ends it with 23, not 35.
    text("M");
    ASSERT_TRUE(shows("3 Start white filter check")) << tmux_.screen();
    text("3");
    ASSERT_TRUE(shows("Enter password")) << tmux_.screen();
    ASSERT_TRUE(orba.state(3));
    ASSERT_TRUE(shows("White filter check...")) << tmux_.screen();
    text("pw");
    keys({"Enter"});
    ASSERT_TRUE(shows("Have you finished changing the filter?")) << tmux_.screen();
    keys({"Enter"}); // "No" has the focus
    ASSERT_TRUE(gone("Have you finished")) << tmux_.screen();
    command("2 Stop white filter change", '2');
    ASSERT_TRUE(shows("Have you finished changing the filter?")) << tmux_.screen();
    keys({"Left", "Enter"}); // "Yes"
    ASSERT_TRUE(orba.wait_commands(3));
    EXPECT_EQ(orba.commands().back(), MSG_ORBA3W_FILTERCHANGE);

    // In a filter change the menu offers its end and the switch to a white check.
    ASSERT_TRUE(orba.state(2));
    ASSERT_TRUE(shows("Changing filter...")) << tmux_.screen();
    command("3 Switch to white filter check", '3');
    ASSERT_TRUE(orba.wait_commands(4));
    EXPECT_EQ(orba.commands().back(), MSG_ORBA3W_WHITECHANGE);

    // The flow dialog: plain forms, then the override forms once the toggle is ticked.
    struct Case {
        bool override_locks;
        const char *button;
        int type;
    } cases[] = {
        {false, "Disable Flow", MSG_ORBA3W_NOFLOW},
        {false, "Enable Flow", MSG_ORBA3W_FLOW},
        {true, "Disable Flow", MSG_ORBA3W_NOFLOWOVERRIDE},
        {true, "Enable Flow", MSG_ORBA3W_FLOWOVERRIDE},
    };
    size_t sent = 4;
    for (const Case &c : cases) {
        command("5 Set flow override", '5');
        ASSERT_TRUE(shows("Set Flow Status")) << tmux_.screen();
        ASSERT_TRUE(shows("[ ] Override locks")) << tmux_.screen(); // never kept from before
        keys({"Up", "Up"});
        if (c.override_locks) {
            keys({"Enter"});
            ASSERT_TRUE(shows("[*] Override locks")) << tmux_.screen();
        }
        keys({"Down"});
        if (std::string(c.button) == "Disable Flow")
            keys({"Right"});
        keys({"Enter"});
        ASSERT_TRUE(orba.wait_commands(++sent)) << c.button << "\n" << tmux_.screen();
        EXPECT_EQ(orba.commands().back(), c.type) << c.button;
        ASSERT_TRUE(gone("Set Flow Status")) << tmux_.screen();
    }

    // Cancel sends nothing; a wrong password neither.
    ASSERT_TRUE(orba.state(0));
    command("5 Set flow override", '5');
    ASSERT_TRUE(shows("Set Flow Status")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("Set Flow Status")) << tmux_.screen();
    text("M");
    ASSERT_TRUE(shows("4 Advance Spot")) << tmux_.screen();
    text("4");
    answer_password("wrong");
    ASSERT_TRUE(orba.state(1)); // a round trip through the console's bus pass
    ASSERT_TRUE(shows("Waiting for spot stability...")) << tmux_.screen();
    EXPECT_EQ(orba.commands().size(), sent);
}

TEST_F(ConsoleOrba, ADisplayGoneDuringThePasswordDropsTheCommand)
{
    auto orba = std::make_unique<FakeOrba>("ORBA");
    ASSERT_TRUE(orba->registered);
    open_window();
    text("M");
    ASSERT_TRUE(shows("4 Advance Spot")) << tmux_.screen();
    text("4");
    ASSERT_TRUE(shows("Enter password")) << tmux_.screen();
    orba.reset();
    ASSERT_TRUE(gone("Orba one")) << tmux_.screen();
    FakeOrba again("ORBA"); // a new display of the same name is another display
    ASSERT_TRUE(again.registered);
    text("pw");
    keys({"Enter"});
    ASSERT_TRUE(gone("Enter password")) << tmux_.screen();
    ASSERT_TRUE(again.comms(true));
    again.probe.sync();
    EXPECT_TRUE(again.commands().empty());
}

// The real client: the white check it requires at a first start raises the window; the
// filter change goes to the photometer ("stop", then "go" once the operator confirms).
TEST_F(ConsoleOrba, TheRealClientChangesTheFilterFromTheWindow)
{
    start_seriald(station_);
    SimDevice dev(station_, "orba", KIV2_SOURCE_DIR "/sim/profiles/orba3w.sim");
    station_.write_config("[ORBA]\nPort = " + dev.port("9600,8,N,1") +
                          "\nDisplayName = Orba one\nIdentifierChar = b\n" + ORBA_QUICK);
    Process &client = station_.start("kiv2.orba3w", {"ORBA"});
    ASSERT_TRUE(client.wait_stderr("ORBA: start-up complete")) << client.err_text();
    ASSERT_TRUE(shows("WHITE FILTER CHECK REQUIRED", 40.0)) << tmux_.screen();
    EXPECT_TRUE(shows("Bap (1/Mm,1Hz)")) << tmux_.screen();
    dev.must("clear");
    command("2 Start filter change", '2');
    ASSERT_TRUE(shows("Changing filter...")) << tmux_.screen();
    EXPECT_EQ(dev.received().substr(0, 5), "stop\r");
    command("2 Stop filter change", '2');
    ASSERT_TRUE(shows("Have you finished changing the filter?")) << tmux_.screen();
    keys({"Left", "Enter"});
    ASSERT_TRUE(wait_until([&] { return dev.received().find("go\r") != std::string::npos; }))
        << dev.received();
    ASSERT_TRUE(gone("Changing filter...")) << tmux_.screen();
}

} // namespace
