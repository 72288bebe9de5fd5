// The console's station windows on a real terminal (tmux) against the real message server:
// recent errors, help, the online log entry, operator messaging between two consoles and
// the input channels display. Bus probes play the programs that send what the windows show.
#include "test_console.h"
#include "test_values.h"

#include "net_ds/messaging.h"

#include <cmath>

using namespace kiv2test;

namespace {

// 2024-12-31 00:00:00 UTC.
constexpr double MIDNIGHT = 1735603200.0;

// Fixture for the window tests. Rows and columns count from 0, so on the default screen the text
// inside a full-width window spans columns 1 to 78 and the borders take columns 0 and 79.
class ConsoleWindows : public Console {
protected:
    // Asks for the screen anew on each call, so two calls can see different screens. Wait with
    // shows() or gone() for the expected state before comparing positions.
    std::vector<std::string> rows() { return text_lines(tmux_.screen()); }
    // The screen row that holds `text`, -1 when none does.
    int row_of(const std::string &text)
    {
        // Searches from the top and returns the first match, so the text must be distinctive
        // enough not to occur higher up in another window.
        std::vector<std::string> r = rows();
        for (size_t i = 0; i < r.size(); i++)
            if (r[i].find(text) != std::string::npos)
                return int(i);
        return -1;
    }
    // Row `row` of the screen from column `col`, `n` characters (blank-padded).
    std::string at(int row, int col, size_t n)
    {
        std::vector<std::string> r = rows();
        // A row outside the screen reads as an empty line. A failed row_of() passed in as -1
        // therefore gives blanks and a failed comparison instead of an access out of range.
        std::string line = row >= 0 && size_t(row) < r.size() ? r[size_t(row)] : "";
        // Pads a short line and cuts a long one to exactly col + n characters, so substr() below
        // always has n characters to return. The column must not be negative.
        line.resize(size_t(col) + n, ' ');
        return line.substr(size_t(col), n);
    }
    bool monitor(BusProbe &from, int flags, const std::string &text)
    {
        // The structure holds a text of more than 8000 characters, so it lives on the heap and is
        // zeroed before it is filled.
        auto m = std::make_unique<NET_LOG_MonitorMessage>();
        *m = {};
        // The tests use 1 for an error, 0 for plain information and 2 for an operator entry; only
        // the 1 is expected to raise the error window.
        m->flags = BYTE(flags);
        m->msgtime = MIDNIGHT;
        UTIL_strncpynt(m->msg, text.c_str(), sizeof m->msg);
        // The whole structure goes out whatever the length of the text.
        return from.send(MSG_LOG_MONITOR, 1, nullptr, m.get(), sizeof *m);
    }
    bool message(BusProbe &from, double time_sent, const std::string &text)
    {
        // Zeroing the structure ends a shorter text. A text as long as the field or longer is cut
        // to it and leaves no terminator, which the test with 2048 characters relies on.
        NETDS_MESSAGE_OneMessage m = {};
        m.time_sent = time_sent;
        memcpy(m.contents, text.data(), std::min(text.size(), sizeof m.contents));
        return from.send(MSG_MESSAGING_MESSAGE, 1, nullptr, m);
    }
    // The operator entries (153 from CLIENT) the watcher received, as they came.
    std::vector<BusMessage> entries(BusProbe &watch)
    {
        // Returns copies, so a message taken from the result lives only as long as the returned
        // vector. Filtering by source keeps out what the probes themselves send.
        std::vector<BusMessage> out;
        for (const BusMessage &m : watch.received())
            if (m.type == MSG_LOG_MONITOR && m.source == "CLIENT")
                out.push_back(m);
        return out;
    }
    // The reference points into the bytes of m: it must not outlive the message, and the data must
    // be at least as large as the structure.
    const NET_LOG_MonitorMessage &as_monitor(const BusMessage &m)
    {
        return *reinterpret_cast<const NET_LOG_MonitorMessage *>(m.data.data());
    }
    // Waits for the prompt before typing, because keys sent earlier could land outside the entry
    // window. It returns void because gtest's ASSERT macros need that; a failure leaves this
    // helper, not the calling test.
    void log_entry(const std::string &t)
    {
        keys({"F12"});
        ASSERT_TRUE(shows("Press ENTER to make entry, ESC/CTRL-W to abort")) << tmux_.screen();
        text(t);
    }
};

// ---- Recent errors ----------------------------------------------------------------------

TEST_F(ConsoleWindows, AnErrorPopsUpTheRecentErrorsWindowForTheDisplayTime)
{
    BusProbe prog("PROG");
    start();
    ASSERT_TRUE(monitor(prog, 1, "Impactor pump failed"));
    ASSERT_TRUE(shows("Recent Errors")) << tmux_.screen();
    // Full width, just above the status line; the newest text is on the last row, from
    // column 1.
    EXPECT_EQ(row_of("Recent Errors"), 17) << tmux_.screen();
    // The text has 20 characters; the 21st must be blank, which shows that nothing follows it.
    EXPECT_EQ(at(21, 1, 21), "Impactor pump failed ") << tmux_.screen();
    // The window has four text rows, 18 to 21, and fills from the bottom, so a single error leaves
    // the top one blank.
    EXPECT_EQ(at(18, 1, 78), std::string(78, ' '));
    EXPECT_TRUE(gone("Recent Errors")) << "down after ErrorDisplayTime (2 s)";
}

TEST_F(ConsoleWindows, PinnedWindowShowsTheLastFourErrorsOldestFirst)
{
    BusProbe prog("PROG");
    start();
    // CTRL-E opens the window even with no error to show, and the same key closes it again at the
    // end of the test.
    keys({"C-e"});
    ASSERT_TRUE(shows("Recent Errors")) << "empty and pinned:\n" << tmux_.screen();
    // One error more than the window has rows. The tab and the escape character each have to turn
    // into one blank.
    for (int i = 1; i <= 5; i++)
        ASSERT_TRUE(monitor(prog, 1, "error " + std::to_string(i) + "\tend\033[2J"));
    ASSERT_TRUE(shows("error 5 end [2J")) << "control characters as blanks:\n"
                                           << tmux_.screen();
    // Errors 2 to 5 stand on rows 18 to 21: error 2 on 16 + 2, error 5 on 16 + 5. Error 1 has been
    // pushed out.
    for (int i = 2; i <= 5; i++)
        EXPECT_EQ(row_of("error " + std::to_string(i)), 16 + i) << tmux_.screen();
    EXPECT_EQ(row_of("error 1"), -1);
    // Pinned: it stays beyond the display time, until CTRL-E.
    ASSERT_TRUE(message(prog, MIDNIGHT, "marker one"));
    ASSERT_TRUE(shows("marker one"));
    // Escape acts on the focused window, so it closes the messaging window and must leave the
    // pinned one alone.
    keys({"Escape"}); // the messaging window took the focus
    ASSERT_TRUE(gone("marker one"));
    EXPECT_TRUE(shows("Recent Errors"));
    keys({"C-e"});
    EXPECT_TRUE(gone("Recent Errors")) << tmux_.screen();
}

TEST_F(ConsoleWindows, LongErrorsAreCutAndOtherMonitorMessagesRaiseNothing)
{
    BusProbe prog("PROG");
    // Written before the start so that the console runs with it. With 600 seconds of display time
    // a window raised wrongly would still be up at the check below, instead of having come and
    // gone unnoticed.
    write_file(conf_path(), "[Settings]\nErrorDisplayTime = 600\n");
    start();
    ASSERT_TRUE(monitor(prog, 0, "just information"));
    ASSERT_TRUE(monitor(prog, 2, "USER: operator entry"));
    ASSERT_TRUE(message(prog, MIDNIGHT, "after the two")); // arrives after them
    ASSERT_TRUE(shows("after the two")) << tmux_.screen();
    EXPECT_EQ(row_of("Recent Errors"), -1) << tmux_.screen();

    std::string long_text = letters(200);
    ASSERT_TRUE(monitor(prog, 1, long_text));
    ASSERT_TRUE(shows("Recent Errors")) << tmux_.screen();
    // Columns 1 to 78 hold the first 78 letters; the other 122 are dropped, not wrapped onto
    // another row.
    EXPECT_EQ(at(21, 1, 78), long_text.substr(0, 78)) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("just information"), std::string::npos);
}

TEST_F(ConsoleWindows, OnAWideScreenAnErrorShowsItsFirst119Characters)
{
    BusProbe prog("PROG");
    start({}, 140, 24);
    ASSERT_TRUE(monitor(prog, 1, letters(200)));
    ASSERT_TRUE(shows("Recent Errors")) << tmux_.screen();
    // The window is 138 characters wide inside, yet the text stops at 119 and 19 blanks follow.
    // Here the limit on the text cuts it, not the window's width.
    EXPECT_EQ(at(21, 1, 138), letters(119) + std::string(19, ' ')) << tmux_.screen();
}

// ---- Help ----------------------------------------------------------------------------------

TEST_F(ConsoleWindows, HelpShowsTheKeysAndScrolls)
{
    start();
    keys({"F1"});
    ASSERT_TRUE(shows("General keystrokes")) << tmux_.screen();
    // All later rows are given relative to the title row, so the test does not depend on where the
    // window is placed.
    int top = row_of("Help");
    ASSERT_GE(top, 0);
    EXPECT_EQ(row_of("Use PGUP/PGDN to scroll"), top + 1);
    EXPECT_EQ(row_of("CTRL-W        Close the focused window"), top + 4);
    keys({"PageUp"}); // at the top already
    keys({"PageDown"});
    ASSERT_TRUE(gone("General keystrokes")) << tmux_.screen();
    // The CTRL-W line moved from the fourth row to the first, so this page scrolled by three
    // lines. The PageUp before it had no effect.
    EXPECT_EQ(row_of("CTRL-W        Close"), top + 1);
    keys({"PageDown"});
    ASSERT_TRUE(shows("TAB")) << tmux_.screen();
    EXPECT_EQ(row_of("TAB           Cycles window focus"), top + 8) << tmux_.screen();
    keys({"PageDown"}); // nothing further
    // Opening another window acts as a marker: once it shows, the PageDown typed before it has
    // been handled too, and the unchanged TAB row proves that it did not scroll.
    keys({"C-e"});
    ASSERT_TRUE(shows("Recent Errors"));
    EXPECT_EQ(row_of("TAB           Cycles window focus"), top + 8) << tmux_.screen();
    keys({"C-e", "F1"});
    EXPECT_TRUE(gone("Cycles window focus")) << tmux_.screen();
}

// ---- Online log entry ----------------------------------------------------------------------

TEST_F(ConsoleWindows, LogEntryGoesOutAsAnOperatorMonitorMessage)
{
    // The watcher joins the bus before the console starts, so it is there for whatever the console
    // sends.
    BusProbe watch("WATCH");
    start();
    log_entry("   Changed filter 3");
    ASSERT_TRUE(shows("   Changed filter 3"));
    keys({"Enter"});
    ASSERT_TRUE(watch.wait_type(MSG_LOG_MONITOR, "CLIENT")) << tmux_.screen();
    EXPECT_TRUE(gone("Online Log Entry"));
    std::vector<BusMessage> got = entries(watch);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].flags, 1u);
    EXPECT_EQ(got[0].dest, "");
    // The size is checked before the bytes are read as the structure.
    ASSERT_EQ(got[0].data.size(), sizeof(NET_LOG_MonitorMessage));
    const NET_LOG_MonitorMessage &m = as_monitor(got[0]);
    EXPECT_EQ(m.flags, 2);
    // gtest's macros take their arguments by reference, and a reference cannot be bound to a
    // packed member that is out of alignment.
    double msgtime = m.msgtime; // packed at offset 4: read by value
    EXPECT_EQ(msgtime, std::floor(msgtime));
    EXPECT_NEAR(msgtime, UTIL_ftime(), 30.0);
    // Four blanks follow the colon: one belongs to the prefix, three were typed. Leading blanks
    // are not trimmed.
    EXPECT_STREQ(m.msg, "USER:    Changed filter 3");
    EXPECT_EQ(row_of("Recent Errors"), -1) << "an operator entry is no error";
}

TEST_F(ConsoleWindows, DroppedAndEmptyEntriesSendNothing)
{
    // The test makes three entries that must send nothing and then a real one. Since that one
    // would arrive last, finding exactly one message proves that the earlier three stayed silent.
    BusProbe watch("WATCH");
    start();
    log_entry("dropped text");
    ASSERT_TRUE(shows("dropped text"));
    keys({"Escape"});
    ASSERT_TRUE(gone("Online Log Entry"));
    keys({"F12"});
    ASSERT_TRUE(shows("Online Log Entry"));
    EXPECT_EQ(row_of("dropped text"), -1) << "it opens empty";
    keys({"Enter"}); // empty: nothing
    ASSERT_TRUE(gone("Online Log Entry"));
    log_entry("   ");
    keys({"Enter"}); // blank: nothing
    ASSERT_TRUE(gone("Online Log Entry"));
    // Backspace takes away the x, so a lone M is left to send. Waiting until "Mx" is gone makes
    // sure the deletion took effect before Enter.
    log_entry("Mx");
    keys({"BSpace"});
    ASSERT_TRUE(gone("Mx"));
    keys({"Enter"});
    ASSERT_TRUE(watch.wait_type(MSG_LOG_MONITOR, "CLIENT"));
    ASSERT_TRUE(watch.sync());
    std::vector<BusMessage> got = entries(watch);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(as_monitor(got[0]).msg, "USER: M") << "'M' is text here, not the menu";
}

TEST_F(ConsoleWindows, ALongEntryShowsItsEndAndIsSentWhole)
{
    BusProbe watch("WATCH");
    start();
    std::string long_text = letters(300, 'A');
    log_entry(long_text);
    // The window shows the last 232 characters, four rows of 58. Of 300 typed, the first 68 are
    // scrolled out of view.
    std::string tail = long_text.substr(300 - 232);
    // The last row is tail characters 174 to 231. Once it shows, all of the text has been typed
    // in.
    ASSERT_TRUE(shows(tail.substr(232 - 58))) << tmux_.screen();
    int top = row_of("Online Log Entry");
    ASSERT_GE(top, 0);
    // A text that is not found gives npos, which becomes -1 as an int and fails the check below.
    // Column 0 cannot be right either, as the border comes first.
    int left = int(rows()[size_t(top) + 1].find(tail.substr(0, 58)));
    ASSERT_GT(left, 0) << tmux_.screen();
    for (int r = 0; r < 4; r++)
        EXPECT_EQ(at(top + 1 + r, left, 58), tail.substr(size_t(r) * 58, 58)) << r;
    EXPECT_EQ(row_of("Press ENTER to make entry, ESC/CTRL-W to abort"), top + 5);
    keys({"Enter"});
    ASSERT_TRUE(watch.wait_type(MSG_LOG_MONITOR, "CLIENT"));
    EXPECT_EQ(std::string(as_monitor(entries(watch)[0]).msg), "USER: " + long_text);
}

TEST_F(ConsoleWindows, AnEntryTakesNoMoreThanTheMonitorMessageHolds)
{
    BusProbe watch("WATCH");
    start();
    // The message text holds 8191 characters and "USER: " takes 6 of them, which leaves 8185 for
    // the operator. Three more are typed to go past the limit.
    std::string typed = letters(8185 + 3, 'A');
    log_entry(typed);
    ASSERT_TRUE(shows(typed.substr(8185 - 58, 58))) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(watch.wait_type(MSG_LOG_MONITOR, "CLIENT"));
    // The copy is made while the temporary vector from entries() still exists; keeping a pointer
    // to msg would leave it dangling.
    std::string sent = as_monitor(entries(watch)[0]).msg;
    EXPECT_EQ(sent.size(), 8191u);
    EXPECT_EQ(sent, "USER: " + typed.substr(0, 8185));
}

// ---- Operator messaging ---------------------------------------------------------------------

TEST_F(ConsoleWindows, AnIncomingMessageTakesTheFocusAndWrapsIntoIndentedLines)
{
    BusProbe peer("PEER");
    start();
    std::string hundred = letters(100);
    // 3723.5 seconds are 1 hour, 2 minutes and 3.5 seconds, shown as 01:02:03 with the fraction
    // dropped.
    ASSERT_TRUE(message(peer, MIDNIGHT + 3723.5, hundred));
    // A line is 58 wide: 9 for the time and its blank, 49 for text. The hundred letters thus take
    // three lines of 49, 49 and 2, the later ones indented by 9 blanks.
    std::string first = "01:02:03 " + hundred.substr(0, 49);
    ASSERT_TRUE(shows(first)) << tmux_.screen();
    int row = row_of(first);
    int col = int(rows()[size_t(row)].find(first));
    EXPECT_EQ(row_of("Messaging"), row - 1);
    EXPECT_EQ(at(row + 1, col, 58), "         " + hundred.substr(49, 49));
    EXPECT_EQ(at(row + 2, col, 58), "         " + hundred.substr(98) + std::string(47, ' '));

    // Three lines are there already, and ten more make 13 in a window of 12.
    for (int i = 1; i <= 10; i++) // lines 4 to 13: the first line goes
        ASSERT_TRUE(message(peer, MIDNIGHT + 3723.5 + i, "line " + std::to_string(i)));
    ASSERT_TRUE(shows("01:02:13 line 10")) << tmux_.screen();
    EXPECT_EQ(row_of("01:02:03"), -1) << tmux_.screen();
    // The second line of the long message has moved up to the top row, so lines scroll off one at
    // a time and not as whole messages.
    EXPECT_EQ(at(row, col, 58), "         " + hundred.substr(49, 49)) << tmux_.screen();
    EXPECT_EQ(row_of("01:02:13 line 10"), row + 11);
}

TEST_F(ConsoleWindows, ARepliedMessageShowsOnEveryConsoleWhenItsBroadcastReturns)
{
    BusProbe peer("PEER");
    start();
    // The second console gets a home directory of its own, created before it starts.
    std::string home2 = station_.path("home2");
    mkdir(home2.c_str(), 0700);
    TmuxSession second;
    ASSERT_TRUE(second.start({bin_path("kiv2.cursclient")},
                             {{"KIV", station_.root()},
                              {"KIV2_RUNDIR", station_.rundir()},
                              {"HOME", home2}}))
        << second.last_error();
    // The second console must be up before the peer sends, or it could miss the broadcast.
    ASSERT_TRUE(second.wait_for_text("UTC: ")) << second.screen();

    ASSERT_TRUE(message(peer, MIDNIGHT, "are you there?"));
    ASSERT_TRUE(shows("00:00:00 are you there?")) << tmux_.screen();
    ASSERT_TRUE(second.wait_for_text("00:00:00 are you there?")) << second.screen();
    keys({"Enter"}); // nothing typed: nothing sent
    text("ok");
    ASSERT_TRUE(shows("ok")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(peer.wait_type(MSG_MESSAGING_MESSAGE, "CLIENT")) << tmux_.screen();
    ASSERT_TRUE(peer.sync());
    // Enter was pressed twice, but the first time with nothing typed; a count of one shows that
    // the empty line was not sent.
    EXPECT_EQ(peer.count(MSG_MESSAGING_MESSAGE, "CLIENT"), 1u);
    const BusMessage *sent = nullptr;
    for (const BusMessage &m : peer.received())
        if (m.type == MSG_MESSAGING_MESSAGE && m.source == "CLIENT")
            sent = &m;
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->flags, 1u);
    EXPECT_EQ(sent->dest, "");
    ASSERT_EQ(sent->data.size(), sizeof(NETDS_MESSAGE_OneMessage));
    const auto *m = reinterpret_cast<const NETDS_MESSAGE_OneMessage *>(sent->data.data());
    EXPECT_STREQ(m->contents, "ok");
    EXPECT_NEAR(m->time_sent, UTIL_ftime(), 30.0);
    // The reply carries the current time, which the test cannot know, so any time matches. The
    // blank after "ok" makes sure the text ends there.
    std::regex reply("\\d\\d:\\d\\d:\\d\\d ok ");
    auto has_reply = [&](const std::string &s) { return std::regex_search(s, reply); };
    EXPECT_TRUE(tmux_.wait_for_screen(has_reply)) << tmux_.screen();
    EXPECT_TRUE(second.wait_for_screen(has_reply)) << second.screen();
}

TEST_F(ConsoleWindows, MessagingTakesAtMost2047CharactersAndShowsBusTextsBounded)
{
    BusProbe peer("PEER");
    start();
    // Control characters as blanks; an unterminated text is read within its field.
    ASSERT_TRUE(message(peer, MIDNIGHT, "tab\there\033[2J"));
    ASSERT_TRUE(shows("00:00:00 tab here [2J")) << tmux_.screen();
    // Fills the field to its last byte, with no terminator, so the console has to stop at the
    // field's end by itself.
    ASSERT_TRUE(message(peer, MIDNIGHT, std::string(2048, 'x')));
    ASSERT_TRUE(shows("         " + std::string(49, 'x'))) << tmux_.screen();

    // The field keeps one byte for the terminator, so 2047 letters are accepted and the "#" as
    // character 2048 must be dropped.
    std::string typed = letters(2047, 'A') + "#";
    text(typed);
    ASSERT_TRUE(shows(typed.substr(2047 - 58, 58))) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(peer.wait_type(MSG_MESSAGING_MESSAGE, "CLIENT"));
    const BusMessage &sent = peer.received().back();
    const auto *m = reinterpret_cast<const NETDS_MESSAGE_OneMessage *>(sent.data.data());
    EXPECT_EQ(std::string(m->contents), typed.substr(0, 2047));
}

// ---- Input channels -------------------------------------------------------------------------

class ConsoleInputChannels : public ConsoleWindows {
protected:
    // The message type chooses which of a channel's values is set: instant, last average or
    // running average. A channel may have one and lack the others.
    bool send(BusProbe &from, int type, const std::vector<std::pair<std::string, double>> &list)
    {
        return from.send(type, 1, nullptr, io_channels(list, MIDNIGHT));
    }
    void open()
    {
        keys({"M-a"});
        ASSERT_TRUE(shows("Input Channels")) << tmux_.screen();
    }
    bool in_root_menu()
    {
        // Needs the focus where Enter opens the root menu. The menu is closed again before
        // returning, so the function can be called repeatedly. It uses EXPECT because ASSERT
        // cannot be used in a function that returns a value.
        keys({"Enter"});
        EXPECT_TRUE(shows("Disk operations"));
        bool found = tmux_.screen().find("Input Channels") != std::string::npos;
        keys({"Escape"});
        EXPECT_TRUE(gone("Disk operations"));
        return found;
    }
};

TEST_F(ConsoleInputChannels, ListsEveryChannelInEachAverageModeAndFilter)
{
    BusProbe dl("DL1");
    start();
    ASSERT_TRUE(send(dl, MSG_IO_INSTANT,
                     {{"T_V11", 20}, {"U_V11", 50}, {"Q_A", 1.5}, {"Pd_P01", 2}, {"WS1", 3},
                      {"WSRaw", 4}, {"WD1", 5}, {"WDRaw", 6}}));
    // Only two channels get a running average and none gets a last average, so the later steps can
    // tell a missing value from a present one.
    ASSERT_TRUE(send(dl, MSG_IO_RUNNINGAVG, {{"T_V11", 21}, {"U_V11", 60}}));
    open();
    ASSERT_TRUE(shows("T_V11:  20.000")) << tmux_.screen();
    int top = row_of("Input Channels");
    // A cell is 23 wide: the name right-aligned in 14, a colon, and the value in 8. Matching the
    // whole padded cell gives the column where it starts.
    int col = int(rows()[size_t(top) + 1].find("        Pd_P01:   2.000"));
    ASSERT_GT(col, 0) << tmux_.screen();
    // Column by column: the eight names sorted ignoring case fill the first column's rows.
    EXPECT_EQ(at(top + 2, col, 23), "           Q_A:   1.500");
    EXPECT_EQ(at(top + 3, col, 23), "         T_V11:  20.000");
    EXPECT_EQ(at(top + 8, col, 23), "         WSRaw:   4.000");
    // Twelve rows lie between the title and the bar; with three columns a page holds 36 channels.
    EXPECT_EQ(row_of("INSTANT ALL INPUTS"), top + 13);

    // The steps build on each other and must stay in this order: "d" moves to the next filter and
    // returns to all inputs after the winds, "a" goes from instant to running average, to last
    // average and back.
    struct {
        std::vector<std::string> keys;
        std::vector<std::string> shown, hidden;
        std::string bar;
    } steps[] = {
        {{"d"}, {"T_V11:  20.000", "U_V11:  50.000", "Td_V11:   9.413"}, {"Q_A"}, "INSTANT T/RH/Td"},
        {{"d"}, {"Q_A:   1.500"}, {"T_V11", "Pd_P01", "WS1"}, "INSTANT FLOWS"},
        {{"d"}, {"Pd_P01:   2.000"}, {"Q_A", "WS1"}, "INSTANT dP"},
        {{"d"}, {"WS1:   3.000", "WD1:   5.000"}, {"WSRaw", "WDRaw", "Q_A"}, "INSTANT WINDS"},
        {{"d", "a"}, {"T_V11:  21.000", "U_V11:  60.000"}, {"Q_A:   1.500"}, "RUNNING AVG ALL"},
        {{"a"}, {"T_V11: ------", "Q_A: ------"}, {"20.000"}, "LAST AVG ALL INPUTS"},
        {{"a"}, {"T_V11:  20.000"}, {}, "INSTANT ALL INPUTS"},
    };
    // The bar is awaited first, so the checks that texts are hidden do not look at the previous
    // step's screen.
    for (const auto &s : steps) {
        keys(s.keys);
        ASSERT_TRUE(shows(s.bar)) << s.bar << "\n" << tmux_.screen();
        for (const std::string &t : s.shown)
            EXPECT_NE(row_of(t), -1) << s.bar << ": " << t << "\n" << tmux_.screen();
        for (const std::string &t : s.hidden)
            EXPECT_EQ(row_of(t), -1) << s.bar << ": " << t << "\n" << tmux_.screen();
    }
    // The dew point row: temperature, humidity and the pair's dew point in the columns.
    keys({"d"});
    ASSERT_TRUE(shows("T/RH/Td"));
    int r = row_of("Td_V11:");
    // Three cells of 23 with a blank between them make 71 characters.
    EXPECT_EQ(at(r, col, 71), "         T_V11:  20.000 " "         U_V11:  50.000 "
                               "        Td_V11:   9.413");
}

TEST_F(ConsoleInputChannels, ThirtySevenChannelsMakeTwoPagesAndTheMenuSwitchesModes)
{
    BusProbe dl("DL1");
    std::vector<std::pair<std::string, double>> list;
    // The names run from C101 to C137, all equally long, so sorting by name is also sorting by
    // number. The 37th is one too many for the first page.
    for (int i = 1; i <= 37; i++)
        list.push_back({"C" + std::to_string(100 + i), double(i)});
    start();
    ASSERT_TRUE(send(dl, MSG_IO_INSTANT, list));
    open();
    ASSERT_TRUE(shows("INSTANT ALL INPUTS PRESS PGUP/PGDN TO SCROLL")) << tmux_.screen();
    EXPECT_NE(row_of("C136:  36.000"), -1);
    EXPECT_EQ(row_of("C137"), -1);
    // The second PageDown must stay on the last page. That a single PageUp then returns to the
    // first page shows it was not counted.
    keys({"PageDown", "PageDown"});
    ASSERT_TRUE(shows("C137:  37.000")) << tmux_.screen();
    EXPECT_EQ(row_of("C101"), -1);
    keys({"PageUp"});
    ASSERT_TRUE(shows("C101:   1.000")) << tmux_.screen();

    keys({"m"});
    ASSERT_TRUE(shows("A Display running average")) << tmux_.screen();
    EXPECT_TRUE(shows("D Display T/RH"));
    EXPECT_TRUE(shows("1 Hide window"));
    keys({"A"});
    ASSERT_TRUE(shows("RUNNING AVG ALL INPUTS")) << tmux_.screen();
    // The menu entry names the mode it would switch to, so it reads differently now that the
    // running average shows.
    keys({"m"});
    ASSERT_TRUE(shows("A Display last average")) << tmux_.screen();
    keys({"1"});
    EXPECT_TRUE(gone("RUNNING AVG")) << tmux_.screen();
}

// A program that leaves takes the channels only it sent. A program that keeps publishing new
// names holds at most 1024 of them: the later ones never show, and the console says so once
// in the debug window.
TEST_F(ConsoleInputChannels, ALeavingProgramTakesItsChannelsAndNewNamesAreCapped)
{
    // Held by pointer so that the program can leave the bus in the middle of the test.
    auto dl1 = std::make_unique<BusProbe>("DL1");
    BusProbe dl2("DL2"), flood("FLOOD");
    start();
    // Both programs send "Shared". When DL1 leaves, it must stay with DL2's value, while "OnlyDL1"
    // goes.
    ASSERT_TRUE(send(*dl1, MSG_IO_INSTANT, {{"OnlyDL1", 1}, {"Shared", 2}}));
    ASSERT_TRUE(send(dl2, MSG_IO_INSTANT, {{"Shared", 3}, {"OnlyDL2", 4}}));
    open();
    ASSERT_TRUE(shows("OnlyDL1:   1.000")) << tmux_.screen();
    dl1.reset();
    ASSERT_TRUE(gone("OnlyDL1")) << tmux_.screen();
    EXPECT_NE(row_of("Shared:   3.000"), -1) << tmux_.screen();
    EXPECT_NE(row_of("OnlyDL2:   4.000"), -1) << tmux_.screen();

    // Sends 1152 names in 18 messages of 64. The first 1024, F00000 to F01023, are kept; the last
    // two messages go past the limit.
    for (int first = 0; first < 1024 + 128; first += 64) {
        std::vector<std::pair<std::string, double>> list;
        for (int i = first; i < first + 64; i++) {
            char name[16];
            snprintf(name, sizeof name, "F%05d", i);
            list.push_back({name, double(i % 100)});
        }
        ASSERT_TRUE(send(flood, MSG_IO_INSTANT, list));
    }
    // The last page: the flood's last kept name, then the others' names.
    ASSERT_TRUE(shows("F00035:  35.000")) << tmux_.screen();
    // 1026 names at 36 a page make 29 pages, so 28 presses reach the last one and the rest do
    // nothing. It holds F01008 to F01023, then OnlyDL2 and Shared.
    keys(std::vector<std::string>(30, "PageDown"));
    ASSERT_TRUE(shows("F01023:  23.000")) << tmux_.screen();
    EXPECT_NE(row_of("Shared:   3.000"), -1) << tmux_.screen();
    EXPECT_EQ(row_of("F01024"), -1) << tmux_.screen();
    keys({"F5"});
    ASSERT_TRUE(shows("FLOOD sent more than 1024 channel names")) << tmux_.screen();
    std::string screen = tmux_.screen();
    // The first and the last occurrence are the same, so the notice stands there once although two
    // messages exceeded the limit.
    EXPECT_EQ(screen.find("FLOOD sent more"), screen.rfind("FLOOD sent more")) << screen;
}

TEST_F(ConsoleInputChannels, TheWindowGoesWhenTheLastSourceThatSentChannelsLeaves)
{
    auto dl1 = std::make_unique<BusProbe>("DL1");
    auto dl2 = std::make_unique<BusProbe>("DL2");
    auto quiet = std::make_unique<BusProbe>("QUIET");
    start();
    ASSERT_TRUE(send(*dl1, MSG_IO_AVG, {{"T_V11", 20}}));
    // The name differs from DL1's only in case and must join the same entry.
    ASSERT_TRUE(send(*dl2, MSG_IO_INSTANT, {{"t_v11", 25}, {"X2", 2}}));
    open();
    ASSERT_TRUE(shows("X2:   2.000")) << tmux_.screen();
    EXPECT_NE(row_of("T_V11:  25.000"), -1) << "one entry, spelled as first seen";

    quiet.reset();
    dl1.reset();
    // A program that joins after the two have left serves as a marker: its message on the screen
    // means the console has got past their leaving, so the window still being there counts.
    BusProbe marker("MARKER");
    ASSERT_TRUE(message(marker, MIDNIGHT, "both have left"));
    ASSERT_TRUE(shows("both have left")) << tmux_.screen();
    keys({"Escape"});
    ASSERT_TRUE(gone("both have left"));
    ASSERT_TRUE(shows("Input Channels")) << "DL2 still there:\n" << tmux_.screen();
    EXPECT_TRUE(in_root_menu());

    dl2.reset();
    EXPECT_TRUE(gone("Input Channels")) << tmux_.screen();
    EXPECT_FALSE(in_root_menu());

    // A new display starts afresh, from any channel message.
    BusProbe dl3("DL3");
    ASSERT_TRUE(send(dl3, MSG_IO_RUNNINGAVG, {{"Q_B", 7}}));
    // No window opens by itself for the new channel, so the root menu is opened and closed again
    // until the entry turns up.
    ASSERT_TRUE(wait_until([&] { return in_root_menu(); })) << tmux_.screen();
}

} // namespace
