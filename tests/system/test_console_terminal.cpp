// The console as a terminal program in tmux: the keys that signal (quit, suspend) leave the
// terminal as it was, a key ends the idle pause of a pass at once, an idle console sends the
// terminal only what changed on the screen, and the root menu and the debug window are laid
// out to be read on an 80-column screen.
#include "test_console.h"

#include <ctime>
#include <set>

using namespace kiv2test;

namespace {

// A setting of `stty -a` standing alone: "echo" but not "-echo" or "echoe".
bool stty_has(const std::string &stty, const std::string &setting)
{
    return std::regex_search(stty, std::regex("(^|[ ;\n])" + setting + "($|[ ;\n])"));
}

size_t occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The status line's clock, "UTC: YYYY-MM-DD HH:MM:SS", or "" while none shows.
std::string status_clock(const std::string &screen)
{
    std::smatch m;
    return std::regex_search(screen, m, std::regex("UTC: [0-9-]+ [0-9:]+")) ? m.str() : "";
}

class ConsoleTerminal : public Console {
protected:
    // The console started and its debug window open.
    void start_with_debug_window()
    {
        start();
        keys({"F5"});
        ASSERT_TRUE(shows("Debug")) << tmux_.screen();
    }
};

TEST_F(ConsoleTerminal, QuitKeyEndsTheConsoleWithCodeZeroAndRestoresTheTerminal)
{
    start();
    keys({"C-\\"});
    expect_running_ = false;
    EXPECT_EQ(exit_code(), 0) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("UTC: "), std::string::npos) << tmux_.screen();
    std::string stty = read_file(stty_path());
    for (const char *setting : {"echo", "icanon", "isig"})
        EXPECT_TRUE(stty_has(stty, setting)) << setting << " in\n" << stty;
}

TEST_F(ConsoleTerminal, SuspendKeyIsAnOrdinaryKeyWhileTheConsoleRuns)
{
    start();
    keys({"C-z"});
    // Still running and reading keys: the debug window opens and shows CTRL-Z as a raw key.
    keys({"F5"});
    ASSERT_TRUE(shows("Debug")) << tmux_.screen();
    EXPECT_TRUE(shows("0x0000001A 26")) << tmux_.screen();
    keys({"C-c"});
    expect_running_ = false;
    EXPECT_EQ(exit_code(), 0) << tmux_.screen();
    std::string stty = read_file(stty_path());
    EXPECT_NE(stty.find("susp = ^Z;"), std::string::npos) << "the terminal's own key is back:\n"
                                                          << stty;
}

TEST_F(ConsoleTerminal, AKeyEndsTheIdlePauseOfAPass)
{
    // At a thousandth of the real rate an idle pass pauses 200 real seconds: a key gets
    // through in time only when it ends the pause.
    start({{"KIV2_TIME_RATE", "0.001"}, {"KIV2_TIME_ANCHOR", std::to_string(time(nullptr))}});
    keys({"F5"});
    EXPECT_TRUE(shows("Debug", 30.0)) << tmux_.screen();
    keys({"Escape"});
    EXPECT_TRUE(gone("Debug")) << "the next key too:\n" << tmux_.screen();
}

TEST_F(ConsoleTerminal, AnIdleConsoleSendsNoKeypadSwitches)
{
    start();
    std::string out = station_.path("terminal.out");
    ASSERT_TRUE(tmux_.pipe_output(out)) << tmux_.last_error();
    // Three clock texts seen after the pipe started: two seconds, some ten passes.
    std::set<std::string> seen;
    ASSERT_TRUE(tmux_.wait_for_screen([&](const std::string &s) {
        seen.insert(status_clock(s));
        return seen.size() >= 4; // the "" of a screen caught mid-update may count once
    })) << tmux_.screen();
    ASSERT_TRUE(wait_until([&] { return file_exists(out) && !read_file(out).empty(); }));
    std::string bytes = read_file(out);
    EXPECT_EQ(occurrences(bytes, "\033[?1h"), 0u) << bytes.size() << " bytes sent";
    EXPECT_EQ(occurrences(bytes, "\033="), 0u) << bytes.size() << " bytes sent";
}

// ---- Layout on 80 columns --------------------------------------------------------------

TEST_F(ConsoleTerminal, RootMenuLabelsKeepABlankBeforeTheBorder)
{
    start();
    SkelClient client("SKEL1", "Template instrument", 0);
    ASSERT_TRUE(client.registered());
    keys({"Enter"});
    ASSERT_TRUE(shows("  Template instrument")) << tmux_.screen();
    std::string screen = tmux_.screen();
    // The longest label and the shorter ones alike: the border comes after a blank.
    for (const char *label : {"  Template instrument", "  Save configuration", "  Quit"})
        EXPECT_TRUE(std::regex_search(screen, std::regex(std::string("x") + label + " +x")))
            << label << " in\n" << screen;
}

TEST_F(ConsoleTerminal, DebugWindowRowsShowTheStructureNameWhole)
{
    start_with_debug_window();
    SkelClient client("SKEL1", "Skeleton one", 'K');
    ASSERT_TRUE(client.registered());
    EXPECT_TRUE(tmux_.wait_for_screen([](const std::string &s) {
        return std::regex_search(s, std::regex("MSG_SERVER_INSTRUMENTINFO,,SKEL1,0x[0-9A-F]{8},"
                                               "\\(NET_SERVER_InstrumentInfo\\)"));
    })) << tmux_.screen();
    ASSERT_TRUE(client.logging(false));
    EXPECT_TRUE(tmux_.wait_for_screen([](const std::string &s) {
        return std::regex_search(s, std::regex("[0-9.],MSG_LOG_INFO,,SKEL1,0x00000003,"
                                               "\\(NET_LOG_Info\\)0x[0-9a-f]{8,} *x"));
    })) << tmux_.screen();
}

// A name with control characters never reaches the bus, so the debug window stays whole; the
// same drawing call blanks control characters in the texts other windows show.
TEST_F(ConsoleTerminal, ABusNameWithControlCharactersNeverReachesTheDebugWindow)
{
    start_with_debug_window();
    SkelClient hostile("SK\tEL\033[2J1", "Skeleton one", 'K');
    EXPECT_FALSE(hostile.registered());
    SkelClient client("SKEL1", "Skeleton one", 'K');
    ASSERT_TRUE(client.registered());
    EXPECT_TRUE(shows("MSG_SERVER_INSTRUMENTINFO,,SKEL1,0x")) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("[2J"), std::string::npos) << tmux_.screen();
    EXPECT_TRUE(shows("Keystokes")) << "the window is whole:\n" << tmux_.screen();
}

} // namespace
