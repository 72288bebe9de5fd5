// The demo station (tools/demo) as an operator meets it: Ctrl-C at the terminal stops the
// programs in order, each leaving the bus itself; the console's settings outlive a new run;
// on a terminal the banner names the console's keys until the console opens; the bench run
// of the whole station prints each program's CPU.
#include "harness.h"
#include "tmux.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace kiv2test;

namespace {

const char *const DEMO = KIV2_SOURCE_DIR "/tools/demo";

// Where the first line that holds both texts begins; npos when none does.
size_t line_with(const std::string &text, const std::string &a, const std::string &b)
{
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos)
            return at;
    }
    return std::string::npos;
}

class DemoStation : public ::testing::Test {
protected:
    void SetUp() override { st.set_env("KIV2_DEMO_BIN", KIV2_BIN_DIR); }

    // Runs the demo without its console until it says it is up.
    Process &start()
    {
        st.set_env("KIV2_DEMO_NO_CONSOLE", "1");
        Process &script = st.start(DEMO, {demo});
        EXPECT_TRUE(wait_until([&] {
            return script.out_text().find("Ctrl-C stops the station") != std::string::npos ||
                   !script.running();
        }, 60.0)) << script.err_text();
        EXPECT_TRUE(script.running()) << script.out_text() << script.err_text();
        // Its waits look into logs that their programs make only once they run.
        EXPECT_EQ(script.err_text().find("No such file"), std::string::npos)
            << script.err_text();
        return script;
    }

    std::string log(const std::string &name) const
    {
        return read_file(demo + "/logs/" + name + ".log");
    }

    // After a stop: every program left on its own and in order, the last started first.
    void expect_orderly_stop(Process &script)
    {
        EXPECT_NE(script.out_text().find("demo: stopped"), std::string::npos);
        EXPECT_EQ(script.err_text().find("exit status"), std::string::npos) << script.err_text();
        for (const char *name : {"SKEL1", "CPC1", "control"}) {
            SCOPED_TRACE(name);
            std::string text = log(name);
            EXPECT_NE(text.find("start-up complete"), std::string::npos) << text;
            EXPECT_EQ(text.find("link to the message server lost"), std::string::npos) << text;
            EXPECT_EQ(text.find("not sent"), std::string::npos) << text;
        }
        // The bus saw each program leave, the last started first, before the server stopped.
        std::string msgd = log("msgd");
        size_t server_stops = msgd.find("stopping on signal 15");
        EXPECT_NE(server_stops, std::string::npos) << "stopped by the script:\n" << msgd;
        size_t before = 0;
        for (const char *bus_name : {"\"KIV-CONTROL\"", "\"CPC1\"", "\"SKEL1\""}) {
            size_t left = line_with(msgd, bus_name, "left: closed");
            EXPECT_NE(left, std::string::npos) << bus_name << " left the bus:\n" << msgd;
            EXPECT_GE(left, before) << bus_name << " left in its turn:\n" << msgd;
            EXPECT_LT(left, server_stops) << msgd;
            before = left;
        }
        EXPECT_FALSE(file_exists(demo + "/var/run/msgd.sock")) << "the message server stopped";
        EXPECT_NE(log("seriald").find("stopped"), std::string::npos);
    }

    // Runs the demo on a terminal of 100x40 until its banner asks for ENTER. A shell waits for
    // the script and writes its exit status to `status` (Ctrl-C reaches it too).
    void start_on_terminal(TmuxSession &tmux, const std::string &status)
    {
        const char *script = "trap : INT; \"$0\" \"$1\"; echo $? > \"$2\"";
        tmux_env["KIV2_DEMO_BIN"] = KIV2_BIN_DIR;
        ASSERT_TRUE(tmux.start({"/bin/sh", "-c", script, DEMO, demo, status}, tmux_env, 100, 40))
            << tmux.last_error();
        ASSERT_TRUE(tmux.wait_for_text("Press ENTER to open the console", 60.0)) << tmux.screen();
    }

    Station st;
    std::string demo = st.path("demo");
    std::map<std::string, std::string> tmux_env; // for the demo on a terminal
};

// Each instrument of the demo has a character of its own, none is the console's own "Input
// Channels" (ALT+A), and the README's demo section names every one, as does the banner.
TEST(DemoStationKeys, EveryInstrumentCharacterIsItsOwnAndTheReadmeNamesIt)
{
    std::string conf = read_file(KIV2_SOURCE_DIR "/etc/demo/kiv2.conf");
    std::string readme = read_file(KIV2_SOURCE_DIR "/README.md");
    size_t from = readme.find("ALT with an instrument's character opens its window");
    ASSERT_NE(from, std::string::npos);
    std::string keys = readme.substr(from, readme.find("F5", from) - from);
    std::regex id(R"((^|\n)\s*IdentifierChar\s*=\s*"?(\S))");
    std::set<char> seen = {'A'}; // the console's Input Channels
    for (std::sregex_iterator m(conf.begin(), conf.end(), id), end; m != end; ++m) {
        char c = (*m)[2].str()[0];
        SCOPED_TRACE(std::string("IdentifierChar ") + c);
        EXPECT_TRUE(seen.insert(c).second) << "taken twice";
        EXPECT_TRUE(std::regex_search(keys, std::regex(std::string("\\b") + c + "\\b")))
            << keys;
    }
    EXPECT_GT(seen.size(), 20u);
}

// Ctrl-C at a terminal signals the whole foreground process group. Only the script takes
// it: each program runs in a session of its own and is stopped in turn, so none loses the
// bus under it.
TEST_F(DemoStation, CtrlCStopsTheProgramsOneAfterTheOther)
{
    Process &script = start();
    script.signal_group(SIGINT);
    EXPECT_EQ(script.wait_exit(30.0), 0) << script.err_text();
    expect_orderly_stop(script);
}

// A second run on the directory of a running station refuses and names it: the first one's
// data, logs, lock and programs stay as they were.
TEST_F(DemoStation, ASecondRunRefusesWhileTheStationRuns)
{
    Process &first = start();
    const std::vector<std::string> data = list_dir(demo + "/data");
    ASSERT_FALSE(data.empty());
    const std::string msgd_log = log("msgd"), cpc_log = log("CPC1");

    Process &second = st.start(DEMO, {demo});
    EXPECT_EQ(second.wait_exit(60.0), 1) << second.out_text() << second.err_text();
    std::string said = second.err_text();
    EXPECT_NE(said.find("demo: a station already runs in "), std::string::npos) << said;
    EXPECT_NE(said.find("/demo (kiv2.msgd holds its lock); nothing was removed"),
              std::string::npos) << said;

    EXPECT_TRUE(first.running());
    for (const std::string &file : data)
        EXPECT_TRUE(file_exists(demo + "/data/" + file)) << file;
    for (const char *kept : {"var/run/msgd.lock", "var/run/msgd.sock", ".kiv2-demo-station"})
        EXPECT_TRUE(file_exists(demo + "/" + kept)) << kept;
    EXPECT_EQ(log("msgd").rfind(msgd_log, 0), 0u) << log("msgd");
    EXPECT_EQ(log("CPC1").rfind(cpc_log, 0), 0u) << log("CPC1");
    first.signal_group(SIGINT);
    EXPECT_EQ(first.wait_exit(30.0), 0) << first.err_text();
    expect_orderly_stop(first);
}

// The console's own file is kept when the next run makes the station anew; the rest goes.
TEST_F(DemoStation, TheConsoleFileOutlivesANewRun)
{
    Process &first = start();
    std::string conf = demo + "/etc/cursclient.conf";
    EXPECT_NE(first.out_text().find("-c " + conf), std::string::npos) << first.out_text();
    const std::string settings = "[Settings]\nErrorDisplayTime = 7.5\n";
    write_file(conf, settings);
    chmod(conf.c_str(), 0600);
    first.signal(SIGTERM);
    ASSERT_EQ(first.wait_exit(30.0), 0) << first.err_text();
    write_file(demo + "/data/stale.csv", "old\n");

    Process &second = start();
    EXPECT_EQ(read_file(conf), settings);
    struct stat sb;
    ASSERT_EQ(stat(conf.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    EXPECT_FALSE(file_exists(demo + "/data/stale.csv")) << "the rest is made anew";
    EXPECT_NE(read_file(demo + "/etc/kiv2.conf").find("[CPC1]"), std::string::npos);
    second.signal(SIGTERM);
    EXPECT_EQ(second.wait_exit(30.0), 0) << second.err_text();
}

// On a terminal: the banner names the console's keys and stays until ENTER opens the
// console; the console's "Save configuration" writes the station's file, which the next run
// keeps; Ctrl-C in the console stops the station in order.
// The text of the screen row drawn in reverse (a menu's chosen entry), empty when none is.
std::string chosen_row(TmuxSession &tmux)
{
    for (const auto &row : tmux.cells()) {
        std::string text;
        for (const auto &cell : row)
            if (cell.reverse)
                text += cell.c;
        if (!text.empty())
            return text;
    }
    return "";
}

// Presses Down in an open menu until `label` is its chosen entry; false when it never is.
bool choose_menu_entry(TmuxSession &tmux, const std::string &label)
{
    for (int i = 0; i < 20; i++) {
        std::string now = chosen_row(tmux);
        if (now.find(label) != std::string::npos)
            return true;
        if (!tmux.send_keys({"Down"}) ||
            !wait_until([&] { return chosen_row(tmux) != now; }, 10.0))
            return false;
    }
    return false;
}

TEST_F(DemoStation, OnATerminalTheBannerNamesTheKeysUntilTheConsoleOpens)
{
    TmuxSession tmux;
    std::string status = st.path("demo.status");
    ASSERT_NO_FATAL_FAILURE(start_on_terminal(tmux, status));
    std::string banner = tmux.screen();
    for (const char *words : {"ENTER opens the menu", "Tab moves to the next window",
                              "ALT+character opens an", "ALT+C CPC1", "F5 opens the debug window",
                              "Ctrl-C leaves it and stops the station"})
        EXPECT_NE(banner.find(words), std::string::npos) << words << " in\n" << banner;
    EXPECT_EQ(banner.find("UTC: "), std::string::npos) << "the console is not open yet";

    ASSERT_TRUE(tmux.send_keys({"Enter"}));
    ASSERT_TRUE(tmux.wait_for_text("UTC: ")) << tmux.screen();
    // Down walks the root menu until "Save configuration" is the chosen entry.
    ASSERT_TRUE(tmux.send_keys({"Enter"}));
    ASSERT_TRUE(tmux.wait_for_text("Save configuration")) << tmux.screen();
    ASSERT_TRUE(choose_menu_entry(tmux, "Save configuration")) << tmux.screen();
    ASSERT_TRUE(tmux.send_keys({"Enter"}));
    std::string conf = demo + "/etc/cursclient.conf";
    ASSERT_TRUE(wait_until([&] { return file_exists(conf); })) << tmux.screen();
    std::string saved = read_file(conf);

    ASSERT_TRUE(tmux.send_keys({"C-c"}));
    ASSERT_TRUE(wait_until([&] { return file_exists(status); }, 30.0)) << tmux.screen();
    EXPECT_EQ(read_file(status), "0\n");
    EXPECT_TRUE(tmux.wait_for_text("demo: stopped")) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("exit status"), std::string::npos) << tmux.screen();
    EXPECT_EQ(log("CPC1").find("link to the message server lost"), std::string::npos);
    EXPECT_FALSE(file_exists(demo + "/var/run/msgd.sock"));

    Process &again = start();
    EXPECT_EQ(read_file(conf), saved);
    again.signal(SIGTERM);
    EXPECT_EQ(again.wait_exit(30.0), 0) << again.err_text();
}

// In the demo the window of every particle counter opens from its character and fills in
// from the counter's client; ESC hides it again.
TEST_F(DemoStation, EachParticleCounterWindowOpensFromItsCharacter)
{
    TmuxSession tmux;
    std::string status = st.path("demo.status");
    ASSERT_NO_FATAL_FAILURE(start_on_terminal(tmux, status));
    ASSERT_TRUE(tmux.send_keys({"Enter"}));
    ASSERT_TRUE(tmux.wait_for_text("UTC: ")) << tmux.screen();
    const struct {
        const char *key, *title, *row; // the row's label, followed by a number once filled
    } windows[] = {
        {"M-c", "Particle counter", "Display Conc: "},
        {"M-l", "Listening counter", "Last reading: "},
        {"M-2", "Model 3022 counter", "T Optics: "},
        {"M-p", "Pulse counter", "Last reading: "},
        {"M-3", "Model 3703 counter", "Last reading: "},
        {"M-7", "Model 3775 counter", "P orifice (hPa):"},
        {"M-8", "Model 3781 counter", "T Growth: "},
        {"M-9", "Model 3783 counter", "V Photo (mV): "},
        {"M-b", "BMI 1710 counter", "Fill Count: "},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.title);
        ASSERT_TRUE(tmux.send_keys({w.key}));
        EXPECT_TRUE(tmux.wait_for_text(w.title)) << tmux.screen();
        std::regex filled(std::regex_replace(w.row, std::regex(R"([()])"), R"(\$&)") +
                          " *[0-9]");
        EXPECT_TRUE(tmux.wait_for_screen(
            [&](const std::string &s) { return std::regex_search(s, filled); }, 40.0))
            << tmux.screen();
        ASSERT_TRUE(tmux.send_keys({"Escape"}));
        EXPECT_TRUE(tmux.wait_for_screen(
            [&](const std::string &s) { return s.find(w.title) == std::string::npos; }))
            << tmux.screen();
    }
    ASSERT_TRUE(tmux.send_keys({"C-c"}));
    ASSERT_TRUE(wait_until([&] { return file_exists(status); }, 30.0)) << tmux.screen();
    EXPECT_EQ(read_file(status), "0\n");
}

// `make bench` ends with the whole demo station: the CPU of each of its programs and the
// total, over a run shortened here to two seconds.
TEST_F(DemoStation, TheBenchRunNamesEveryProgramAndTheTotal)
{
    st.set_env("KIV2_BENCH_SECONDS", "2");
    st.set_env("TMPDIR", st.root());
    Process &bench = st.start(KIV2_SOURCE_DIR "/bench/demo-station", {KIV2_BIN_DIR});
    ASSERT_EQ(bench.wait_exit(60.0), 0) << bench.out_text() << bench.err_text();
    std::string out = bench.out_text();
    EXPECT_NE(out.find("% of one core"), std::string::npos) << out;
    // The servers, the control program, and each instrument's simulator and client.
    std::vector<std::string> names = {"kiv2.msgd", "kiv2.seriald", "kiv2.control", "total"};
    std::istringstream instruments(read_file(KIV2_SOURCE_DIR "/etc/demo/instruments"));
    for (std::string line; std::getline(instruments, line);) {
        std::istringstream fields(line);
        std::string prefix, program, profile;
        if (!(fields >> prefix >> program >> profile) || prefix[0] == '#')
            continue;
        if (profile != "-") // a program without a device has no simulator
            names.push_back("kiv2.sim " + prefix);
        names.push_back("kiv2." + program + " " + prefix);
    }
    for (const std::string &name : names) {
        size_t at = out.find("  " + name + " ");
        ASSERT_NE(at, std::string::npos) << name << " in\n" << out;
        EXPECT_NE(out.find(" %\n", at), std::string::npos) << out;
    }
    for (const std::string &entry : list_dir(st.root()))
        EXPECT_EQ(entry.find("kiv2-bench-demo"), std::string::npos) << "the run's station went";
}

// The windows of the station's instruments: the display name and the character of every
// section of its configuration that gives both.
std::vector<std::pair<std::string, char>> instrument_windows(const std::string &conf)
{
    std::vector<std::pair<std::string, char>> out;
    std::string name;
    char id = 0;
    auto section_ends = [&] {
        if (!name.empty() && id)
            out.emplace_back(name, id);
        name.clear();
        id = 0;
    };
    std::smatch m;
    for (const std::string &line : text_lines(read_file(conf))) {
        if (!line.empty() && line[0] == '[')
            section_ends();
        else if (std::regex_match(line, m, std::regex(R"re(DisplayName = "(.*)")re")))
            name = m[1];
        else if (std::regex_match(line, m, std::regex(R"(IdentifierChar = (.))")))
            id = m[1].str()[0];
    }
    section_ends();
    return out;
}

// A console opened while the station runs shows it as it is: no instrument's window blinks
// "NO COMMS" once its client talks to its device (every client of the demo has one), the PID
// loop shows its setpoint, and the menu holds the control program's entries.
TEST_F(DemoStation, ALateConsoleShowsEveryInstrumentAsItIs)
{
    TmuxSession tmux;
    std::string status = st.path("demo.status");
    // The optical sizer's start of comms takes half a minute of the station's clock.
    tmux_env["KIV2_TIME_RATE"] = "5";
    ASSERT_NO_FATAL_FAILURE(start_on_terminal(tmux, status));
    ASSERT_TRUE(tmux.send_keys({"Enter"}));
    ASSERT_TRUE(tmux.wait_for_text("UTC: ")) << tmux.screen();
    auto windows = instrument_windows(demo + "/etc/kiv2.conf");
    ASSERT_GE(windows.size(), 20u);
    for (const auto &[title, id] : windows) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(tmux.send_keys({std::string("M-") + char(tolower(id))}));
        ASSERT_TRUE(tmux.wait_for_text(title)) << tmux.screen();
        EXPECT_TRUE(tmux.wait_for_screen(
            [](const std::string &s) { return s.find("NO COMMS") == std::string::npos; }, 20.0))
            << tmux.screen();
        ASSERT_TRUE(tmux.escape_until_gone(title, "Disk operations")) << tmux.screen();
    }
    ASSERT_TRUE(tmux.send_keys({"Enter"}));
    ASSERT_TRUE(tmux.wait_for_text("Disk operations")) << tmux.screen();
    for (const char *entry : {"Bypass Status", "Humidograph"})
        EXPECT_NE(tmux.screen().find(entry), std::string::npos) << entry << "\n" << tmux.screen();
    ASSERT_TRUE(choose_menu_entry(tmux, "PID loop")) << tmux.screen();
    ASSERT_TRUE(tmux.send_keys({"Enter"}));
    EXPECT_TRUE(tmux.wait_for_text("SP:  5.0000e+00")) << tmux.screen();

    ASSERT_TRUE(tmux.send_keys({"C-c"}));
    ASSERT_TRUE(wait_until([&] { return file_exists(status); }, 30.0)) << tmux.screen();
    EXPECT_EQ(read_file(status), "0\n");
}

// The demo's GPS receiver: its window opens with ALT+G in a console started after the
// client, and shows the fix and the distance to the waypoint the client announced earlier.
TEST_F(DemoStation, TheGpsWindowShowsTheFixAndAWaypointAnnouncedBeforeTheConsole)
{
    TmuxSession tmux;
    std::string status = st.path("demo.status");
    ASSERT_NO_FATAL_FAILURE(start_on_terminal(tmux, status));
    EXPECT_NE(tmux.screen().find("ALT+G GPS"), std::string::npos) << tmux.screen();
    ASSERT_TRUE(tmux.send_keys({"Enter"}));
    ASSERT_TRUE(tmux.wait_for_text("UTC: ")) << tmux.screen();
    ASSERT_TRUE(tmux.send_keys({"M-g"}));
    EXPECT_TRUE(tmux.wait_for_text("Alt ft msl:  1789.4", 60.0)) << tmux.screen();
    EXPECT_TRUE(tmux.wait_for_text("Waypoint:   North")) << tmux.screen();
    EXPECT_TRUE(tmux.wait_for_text(" Dist nm:      60")) << tmux.screen();
    ASSERT_TRUE(tmux.send_keys({"C-c"}));
    ASSERT_TRUE(wait_until([&] { return file_exists(status); }, 30.0)) << tmux.screen();
    EXPECT_EQ(read_file(status), "0\n");
}

} // namespace
