// The dialog library on a real terminal: a test program opens its dialogs inside tmux on an
// 80x24 screen; keys go in through tmux, the screen and the callbacks' log come back.
#include "harness.h"
#include "tmux.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kiv2test;

namespace {

// Fixture that gives each test its own station, tmux session and log. Input goes one way, through
// tmux; results come back two ways, as the drawn screen and as the lines the callbacks log.
// start() has to run first, because log_ is empty until then.
class CursDemo : public ::testing::Test {
protected:
    // Starts the test program with one scenario and waits until its dialog shows.
    void start(const std::string &scenario, const std::string &shown)
    {
        log_ = station_.path("cursdemo.log");
        ASSERT_TRUE(tmux_.start({test_bin_path("cursdemo"), scenario, log_}))
            << tmux_.last_error();
        // Keys are sent only after this text shows, so they cannot arrive before the dialog is
        // there to take them.
        ASSERT_TRUE(tmux_.wait_for_text(shown)) << tmux_.screen();
    }

    // The program must still run: under the sanitizers a fault in the drawing ends it.
    void TearDown() override
    {
        // Closing a dialog leaves the program running with "no dialog" on the screen, so an exit
        // counts as a failure in every test.
        EXPECT_TRUE(tmux_.running()) << "cursdemo ended early:\n" << tmux_.screen();
    }

    // Reads the whole log afresh on each call and drops the "ready" line, so that tests can
    // compare the result with an exact list of callbacks.
    std::vector<std::string> log_lines()
    {
        std::vector<std::string> lines;
        std::istringstream in(read_file(log_));
        for (std::string line; std::getline(in, line);)
            if (line != "ready")
                lines.push_back(line);
        return lines;
    }

    bool wait_log(const std::string &line)
    {
        // Matches a complete line anywhere in the log, old lines included; it cannot wait for a
        // second occurrence of the same line.
        return wait_until([&] {
            for (const auto &l : log_lines())
                if (l == line)
                    return true;
            return false;
        });
    }

    // The screen row that holds `text`, or "" when none does.
    std::string row_with(const std::string &text)
    {
        std::istringstream in(tmux_.screen());
        for (std::string row; std::getline(in, row);)
            if (row.find(text) != std::string::npos)
                return row;
        return {};
    }

    Station station_;
    TmuxSession tmux_;
    std::string log_;
};

using Lines = std::vector<std::string>;

TEST_F(CursDemo, TypedTextArrivesInTheVerifyCallbackAndShows)
{
    start("form", "Form");
    tmux_.send_text("hello");
    tmux_.send_keys({"Enter"});
    ASSERT_TRUE(wait_log("verify hello")) << tmux_.screen();
    EXPECT_NE(row_with("Name: hello"), "") << tmux_.screen();
    // The exact list shows that Enter in the entry verified once, with the whole text, and did not
    // close the form.
    EXPECT_EQ(log_lines(), Lines{"verify hello"});
}

TEST_F(CursDemo, HiddenEntryShowsNoCharacters)
{
    start("form", "Form");
    tmux_.send_keys({"Tab"});
    tmux_.send_text("s3cret");
    ASSERT_TRUE(tmux_.wait_for_text("dialog open"));
    tmux_.send_keys({"Enter"});
    ASSERT_TRUE(wait_log("verify s3cret")) << tmux_.screen();
    std::string screen = tmux_.screen();
    EXPECT_EQ(screen.find("s3cret"), std::string::npos) << screen;
    std::string row = row_with("Secret:");
    // 7 is the length of "Secret:". The blanks and "x" allowed after it cover the padding and the
    // border, whose vertical line is an "x" in the terminal's line-drawing set. "s3cret" contains
    // neither, so even one of its characters would fail the check.
    std::string after = row.substr(row.find("Secret:") + 7);
    EXPECT_EQ(after.find_first_not_of(" x"), std::string::npos)
        << "nothing but blanks up to the border: " << row;
}

TEST_F(CursDemo, TabAndReverseTabMoveTheFocus)
{
    start("form", "Form");
    tmux_.send_keys({"Tab", "Tab", "Tab", "Enter"}); // past Name, Secret and Number to OK
    ASSERT_TRUE(wait_log("closed Form")) << tmux_.screen();
    // No "verify" line is expected: tabbing past untouched entries runs no callback.
    EXPECT_EQ(log_lines(), (Lines{"pressed OK", "closed Form"}));
    EXPECT_TRUE(tmux_.wait_for_text("no dialog"));
}

TEST_F(CursDemo, ReverseTabWrapsToTheLastButton)
{
    start("form", "Form");
    tmux_.send_keys({"BTab", "Enter"});
    ASSERT_TRUE(wait_log("closed Form")) << tmux_.screen();
    EXPECT_EQ(log_lines(), (Lines{"pressed Cancel", "closed Form"}));
}

TEST_F(CursDemo, NumericEntryReformatsOrReverts)
{
    start("form", "Number: 50.0");
    // Four backspaces empty the entry, which opens with the four characters "50.0".
    tmux_.send_keys({"Tab", "Tab", "BSpace", "BSpace", "BSpace", "BSpace"});
    tmux_.send_text("12.34");
    tmux_.send_keys({"Enter"});
    ASSERT_TRUE(wait_log("verify 12.3")) << tmux_.screen();
    // The blank after 12.3 matters: without it the unformatted "12.34" would match too.
    EXPECT_TRUE(tmux_.wait_for_text("Number: 12.3 ")) << tmux_.screen();
    tmux_.send_keys({"Enter"});
    tmux_.send_text("x");
    tmux_.send_keys({"Enter"});
    EXPECT_TRUE(tmux_.wait_for_text("Number: 12.3 ")) << tmux_.screen();
    // A single line also means that the second Enter, on the unchanged value, verified nothing
    // again.
    EXPECT_EQ(log_lines(), Lines{"verify 12.3"}) << "the refused text reached no callback";
}

TEST_F(CursDemo, EscClosesThePasswordPromptAndTheContinuationRunsOnceWithFalse)
{
    start("password", "Enter password");
    tmux_.send_text("abc");
    ASSERT_TRUE(tmux_.wait_for_text("dialog open"));
    EXPECT_EQ(tmux_.screen().find("abc"), std::string::npos) << "the password never shows";
    tmux_.send_keys({"Escape"});
    ASSERT_TRUE(wait_log("closed prompt")) << tmux_.screen();
    EXPECT_TRUE(tmux_.wait_for_text("no dialog")) << tmux_.screen();
    // "closed prompt" is logged last, so once it is there a second run of the continuation before
    // it would show in this list.
    EXPECT_EQ(log_lines(), (Lines{"continuation FALSE", "closed prompt"}));
}

TEST_F(CursDemo, RightPasswordRunsTheContinuationOnceWithTrue)
{
    start("password", "Enter password");
    tmux_.send_text("pw");
    tmux_.send_keys({"Enter"});
    ASSERT_TRUE(wait_log("closed prompt")) << tmux_.screen();
    EXPECT_EQ(log_lines(), (Lines{"continuation TRUE", "closed prompt"}));
}

TEST_F(CursDemo, DialogLargerThanTheScreenKeepsEveryButtonReachable)
{
    // The trailing blank keeps "Item 10" and its like from matching.
    start("big", "Item 1 ");
    EXPECT_EQ(tmux_.screen().find("Last"), std::string::npos) << "beyond the screen at first";
    tmux_.send_keys({"BTab"}); // wraps to the last button, far right and below
    ASSERT_TRUE(tmux_.wait_for_text("< Last >")) << tmux_.screen();
    tmux_.send_keys({"Enter"});
    ASSERT_TRUE(wait_log("pressed Last")) << tmux_.screen();
}

TEST_F(CursDemo, TabReachesTheFortiethRowOfATallDialog)
{
    start("big", "Item 1 ");
    // The focus starts on Item 1, so 39 steps lead to Item 40, which a 24-row screen can show only
    // after scrolling.
    std::vector<std::string> tabs(39, "Tab");
    tmux_.send_keys(tabs);
    ASSERT_TRUE(tmux_.wait_for_text("Item 40")) << tmux_.screen();
    tmux_.send_keys({"Enter"});
    ASSERT_TRUE(wait_log("closed Big")) << tmux_.screen();
    EXPECT_EQ(log_lines(), (Lines{"pressed Item 40", "closed Big"}));
}

TEST_F(CursDemo, DialogFollowsTheTerminalWhenItShrinks)
{
    start("form", "Form");
    ASSERT_TRUE(tmux_.resize(30, 6)) << tmux_.last_error();
    // 40 columns and 7 rows no longer fit: the dialog fills the screen, the buttons' row
    // is out of view until the focus goes there.
    ASSERT_TRUE(tmux_.wait_for_screen([](const std::string &s) {
        // Waiting for "Form" alone would succeed on the screen drawn before the resize; the
        // missing OK button proves the redraw.
        return s.find("Form") != std::string::npos && s.find("< OK >") == std::string::npos;
    })) << tmux_.screen();
    tmux_.send_keys({"Tab", "Tab", "Tab"});
    ASSERT_TRUE(tmux_.wait_for_text("< OK >")) << tmux_.screen();
    tmux_.send_keys({"Enter"});
    ASSERT_TRUE(wait_log("pressed OK")) << tmux_.screen();
}

TEST_F(CursDemo, PickListWritesTheChosenValue)
{
    start("menu", "Baud rate");
    tmux_.send_keys({"Down", "Enter"}); // opens on 9600, the value held
    ASSERT_TRUE(wait_log("baud 19200")) << tmux_.screen();
    EXPECT_TRUE(tmux_.wait_for_text("no dialog"));
}

TEST_F(CursDemo, KeysAreDecodedFromTheTerminal)
{
    start("keys", "no dialog");
    struct Case {
        std::vector<std::string> keys;
        const char *logged;
    };
    // 0x10078 is "x" (0x78) with 0x10000 added for Meta, 0x109 is the curses code for F1, and 0x10
    // is "p" (0x70) cut to its low five bits by Control.
    const Case cases[] = {
        {{"M-x"}, "key 0x10078"},
        {{"BTab"}, "key 0x20001"},
        {{"Tab"}, "key 0x9"},
        {{"F1"}, "key 0x109"},
        {{"Escape"}, "key 0x1b"},
        {{"C-p"}, "key 0x10"},
    };
    for (const Case &c : cases) {
        // Each key is awaited before the next goes out. Meta keys arrive as an escape byte plus a
        // character, so a key sent right behind Escape could be taken as one.
        tmux_.send_keys(c.keys);
        EXPECT_TRUE(wait_log(c.logged)) << c.logged;
    }
    // 27 is 0x1b in decimal. The whole log is searched, so it does not matter which key of the
    // table produced the line.
    EXPECT_TRUE(wait_log("raw 27")) << "raw codes reach the raw callback as read";
}

} // namespace
