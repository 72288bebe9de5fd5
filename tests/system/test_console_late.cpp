// A console started after the station: real clients on their simulated instruments, the PID
// controller on its simulated load and the control program run first, with comms up; the
// console that joins then shows each of them as it is, and nothing of a client that ended
// before it started.
#include "sim_device.h"
#include "test_console.h"

using namespace kiv2test;

namespace {

// A client on its simulated instrument, with its window's character and title, and a text
// that its window shows from the state the client sent before the console started.
struct LateClient {
    const char *program, *prefix, *profile, *line;
    char id;
    const char *title, *keys, *shows;
};

const LateClient CLIENTS[] = {
    {"hygrometer", "HYG1", "hygrometer.sim", "9600,8,N,1", 'H', "Hygrometer", "", nullptr},
    {"bestups", "UPS1", "bestups.sim", "2400,8,N,1", 'U', "UPS", "", nullptr},
    {"capsR", "CAPS1", "caps.sim", "9600,8,N,1", 'X', "Extinction monitor",
     "ZeroLength = 1:30\nZeroHours = 1\nZeroAt;15:00 =\n", R"(Next zero: +\d\d:15:00)"},
    {"lasair", "OPC1", "lasair.sim", "9600,8,N,1", 'O', "Optical counter", "", nullptr},
    {"grimm", "OPS1", "grimm.sim", "9600,8,N,1", 'S', "Optical sizer", "",
     R"(0\.2 +1\.0 +4\.1 +16\.6)"},
};

const char PROGRAMS[] = "[LOAD1]\nvar;LOAD1_PV = LOAD1_PV\nAOT;LOAD1_In = 0\nResponseTime = 5\n"
                        "[PID1]\nDisplayName = \"PID loop\"\nIdentifierChar = P\n"
                        "chan;PV = LOAD1_PV\nchan;Out = LOAD1_In\nSP = 5\nP = 1\nI = 5\n"
                        "[Control;Contam]\nType = CONTAMINATION\n"
                        "[Control;Humidograph]\nType = HUMIDOGRAPH\nStartupTime = 1:00\n"
                        "Setpoint;Init = 40;40;0;L\nSetpoint;Idle = 40;40;-100;L\n"
                        "Setpoint;0 = 40;85;50;H\n";

class ConsoleLate : public Console {
protected:
    void SetUp() override
    {
        // The optical sizer's start of comms takes half a minute of the station's clock.
        station_.set_fast_clock(5.0);
        Console::SetUp();
        watch_ = std::make_unique<BusProbe>("WATCH");
        start_seriald(station_);
    }

    // Writes the station's configuration with every client's section and port.
    void configure(const std::vector<const LateClient *> &clients)
    {
        std::string conf = PROGRAMS;
        for (const LateClient *c : clients) {
            devs_.push_back(std::make_unique<SimDevice>(
                station_, c->prefix, KIV2_SOURCE_DIR "/sim/profiles/" + std::string(c->profile)));
            conf += "[" + std::string(c->prefix) + "]\nPort = " + devs_.back()->port(c->line) +
                    "\nIdentifierChar = " + c->id + "\nDisplayName = \"" + c->title + "\"\n" +
                    c->keys;
        }
        station_.write_config(conf);
    }

    // Starts a program and waits until it sends data: a message of `data` (by default any
    // with flags 1 but its registration and monitor messages). A client then has comms.
    Process &start_with_data(const std::string &program, const std::string &prefix,
                             int data = -1)
    {
        Process &p = station_.start("kiv2." + program, {prefix});
        EXPECT_TRUE(watch_->wait_for([&](const std::vector<BusMessage> &got) {
            for (const BusMessage &m : got)
                if (m.source == prefix &&
                    (data < 0 ? m.flags == 1 && m.type != MSG_LOG_MONITOR &&
                                    m.type != MSG_SERVER_INSTRUMENTINFO
                              : m.type == data))
                    return true;
            return false;
        }, 60.0)) << prefix << ":\n" << p.err_text();
        return p;
    }

    // Opens the window `title` from its character: it shows no "NO COMMS", and `text` (a
    // regular expression) when given.
    void expect_window(char id, const std::string &title, const char *text)
    {
        SCOPED_TRACE(title);
        keys({std::string("M-") + char(tolower(id))});
        ASSERT_TRUE(shows(title)) << tmux_.screen();
        EXPECT_EQ(tmux_.screen().find("NO COMMS"), std::string::npos) << tmux_.screen();
        if (text) {
            std::regex re(text);
            EXPECT_TRUE(tmux_.wait_for_screen(
                [&](const std::string &s) { return std::regex_search(s, re); }))
                << tmux_.screen();
        }
        ASSERT_TRUE(tmux_.escape_until_gone(title, "Disk operations")) << tmux_.screen();
    }

    std::unique_ptr<BusProbe> watch_;
    std::vector<std::unique_ptr<SimDevice>> devs_;
};

TEST_F(ConsoleLate, ShowsTheStateThatTheProgramsSentBeforeItStarted)
{
    const LateClient ended = {"aethalometer", "AE31", "aethalometer.sim", "9600,8,N,1", 'E',
                              "Aethalometer", "", nullptr};
    std::vector<const LateClient *> all = {&ended};
    for (const LateClient &c : CLIENTS)
        all.push_back(&c);
    configure(all);
    Process &control = station_.start("kiv2.control");
    ASSERT_TRUE(control.wait_stderr("KIV-CONTROL: start-up complete")) << control.err_text();
    start_with_data("ioload", "LOAD1");
    start_with_data("genericpid", "PID1");
    for (const LateClient &c : CLIENTS)
        start_with_data(c.program, c.prefix);
    // One client ends before the console starts: its window and its state go with it.
    start_with_data(ended.program, ended.prefix, MSG_AETHALOMETER_REPORT).stop();
    ASSERT_TRUE(watch_->wait_type(MSG_NOTIFY_CLIENT_TERMINATE, ended.prefix));

    start({}, 100, 40);
    for (const LateClient &c : CLIENTS)
        expect_window(c.id, c.title, c.shows);
    expect_window('P', "PID loop", R"(LOAD1_PV: [\s\S]*LOAD1_In: [\s\S]*SP:  5\.0000e\+00)");
    keys({"Enter"});
    ASSERT_TRUE(shows("Disk operations")) << tmux_.screen();
    std::string menu = tmux_.screen();
    for (const char *entry : {"Bypass Status", "Humidograph", "PID loop", "Optical sizer"})
        EXPECT_NE(menu.find(entry), std::string::npos) << entry << "\n" << menu;
    EXPECT_EQ(menu.find(ended.title), std::string::npos) << menu;
    keys({"Escape"});

    // What the console was handed: the state of those still running, none of the one gone.
    BusProbe late("CLIENT", nullptr, false, true);
    ASSERT_TRUE(late.sync());
    EXPECT_GT(late.count(MSG_CAPS_ZEROSCHEDULE, "CAPS1"), 0u);
    EXPECT_GT(late.count(MSG_GRIMM_INFO, "OPS1"), 0u);
    for (const BusMessage &m : late.received())
        EXPECT_NE(m.source, ended.prefix) << "type " << m.type;
}

} // namespace
