// The eavesdropper's Line by line filter on a port shared with the template client and with
// the test: marked lines in both directions, typed lines with their line end, line replays.
#include "test_eavesdropper.h"

using namespace kiv2test;

namespace {

class EavesLines : public EavesOnPort {
protected:
    // OK in the filter setup with "Line by line" chosen.
    void line_filter()
    {
        keys({"C-f"});
        ASSERT_TRUE(shows(" -> Type: Raw")) << tmux.screen();
        keys({"Enter", "Down", "Enter", "Down", "Down", "Enter"});
        ASSERT_TRUE(bar_shows("Mode: Line by line")) << bar();
        ASSERT_TRUE(gone("Data filter setup")) << tmux.screen();
    }
    // The filter's configuration, from the setup dialog (closed again without OK).
    void configure(const std::vector<std::string> &k)
    {
        keys({"C-f", "Down", "Enter"});
        ASSERT_TRUE(shows("Print non-local empty lines")) << tmux.screen();
        keys(k);
        keys({"C-w", "C-w"});
        ASSERT_TRUE(gone("Data filter setup")) << tmux.screen();
    }
};

TEST_F(EavesLines, LinesOfTheDeviceAndOfOtherClientsAreMarked)
{
    attach();
    line_filter();
    template_client();
    EXPECT_TRUE(shows("<= Poll instrument")) << tmux.screen();
    EXPECT_TRUE(shows("=> 12.5")) << tmux.screen();
    EXPECT_FALSE(tmux.wait_for_screen(
        [](const std::string &s) { return s.find("=> \n") != std::string::npos; }, 1.0))
        << "empty lines are not shown";

    configure({"Down", "Enter"});
    EXPECT_TRUE(tmux.wait_for_screen([](const std::string &s) {
        return s.find("=> 12.5\n=>\n") != std::string::npos;
    })) << tmux.screen();
}

// A line keeps its first 512 bytes; the next line is whole again.
TEST_F(EavesLines, OverlongLinesAreCutAtTheirBufferAndTheNextIsWhole)
{
    attach("eol \"\\r\\n\"\n");
    line_filter();
    dev->must("send \"" + std::string(500, 'a') + std::string(100, 'b') + "\\r\\nnext\\r\\n\"");
    EXPECT_TRUE(shows("=> next")) << tmux.screen();
    std::string s = tmux.screen();
    EXPECT_NE(s.find("a" + std::string(12, 'b') + "\n=> next"), std::string::npos)
        << "500 + 12 bytes: " << s;
}

TEST_F(EavesLines, TypedLinesGoOutWithTheChosenLineEnd)
{
    attach("eol \"\\r\\n\"\n");
    line_filter();
    text("X");
    keys({"Enter"});
    EXPECT_TRUE(received("X\r\n")) << dev->received();
    EXPECT_TRUE(shows("<- X")) << tmux.screen();

    configure({"Down", "Down", "Enter", "Down", "Enter"}); // <CR><LF> -> <LF><CR>
    dev->must("clear");
    text("X");
    keys({"Enter"});
    EXPECT_TRUE(received("X\n\r")) << dev->received();
}

TEST_F(EavesLines, ReplaySendsTheLogsOwnLinesOnePerPass)
{
    attach("eol \"\\r\\n\"\n");
    line_filter();
    write_file(st.path("lines.log"), "=> r\n<- q\n<= p\n\nplain\n");
    write_file(st.path("crlf.log"), "=> r\r\n<- q\r\n");
    start_replay("lines.log");
    EXPECT_TRUE(received("q\r\np\r\n\r\nplain\r\n")) << dev->received();
    EXPECT_TRUE(bar_lacks(" | Replaying"));
    EXPECT_TRUE(shows("<- q")) << tmux.screen();

    dev->must("clear");
    start_replay("crlf.log");
    EXPECT_TRUE(received("q\r\n")) << "no CR of the file's own: " << dev->received();
}

} // namespace
