// The operator console on a real terminal (tmux) against the real message server: instrument
// windows that follow their clients' registrations, the status line, the focus, the root
// menu's disk operations behind the password, the stored password, and the ways out.
// Instrument clients are kiv2.inst_skel on a simulated device, and test-side bus links that
// register as "inst_skel" where a test needs to say what the client reports.
#include "sim_device.h"
#include "test_console.h"

#include <ctime>

using namespace kiv2test;

namespace {

// Compared whole with what the console writes to standard error, so a changed tab, space or line
// end here fails the help test.
const char *const USAGE =
    "Usage: kiv2.cursclient [-h] [-c FILENAME] [HOSTNAME]\n"
    "\t-c FILENAME\tLoad configuration from FILENAME\n"
    "\t\t\t(default: $HOME/.kiv2cursclient.conf)\n"
    "\t-h\t\tDisplay this message\n"
    "\tHOSTNAME\tHostname to connect to (default: local unix socket)\n";

// ---- Command line and start-up ------------------------------------------------------------

TEST_F(Console, HelpPrintsTheUsageTextAndEndsWithCodeOne)
{
    // Both spellings come after a "-c" with its file, so the option loop has to step over the file
    // name before it meets the help option. Asking for help ends with code 1, not 0.
    for (const char *arg : {"-h", "--help"}) {
        Process &p = station_.start("kiv2.cursclient", {"-c", "x.conf", arg});
        EXPECT_EQ(p.wait_exit(), 1) << arg;
        EXPECT_EQ(p.err_text(), USAGE) << arg;
    }
}

TEST_F(Console, WithoutAServerItSaysSoBetweenBlankLinesAndEndsWithCodeOne)
{
    // A station of its own, because SetUp has already started a message server in station_ and the
    // console would connect to that one.
    Station empty;
    struct {
        std::vector<std::string> args;
    } cases[] = {
        {{}},
        {{"-c"}},                  // a "-c" without a file is skipped
        {{"no-such-host.invalid", "-h"}}, // "-h" after the host is never seen
    };
    for (const auto &c : cases) {
        Process &p = empty.start("kiv2.cursclient", c.args);
        EXPECT_EQ(p.wait_exit(), 1);
        // The library's own line with the reason may come first.
        std::string err = p.err_text(), text = "\n\n *** Failed to connect to server\n\n";
        // The size check has to come first: with a shorter text the unsigned subtraction below
        // would wrap round and substr would throw instead of failing the test.
        ASSERT_GE(err.size(), text.size()) << err;
        EXPECT_EQ(err.substr(err.size() - text.size()), text);
    }
}

TEST_F(Console, ABrokenConfigurationFileIsReportedAndNothingStarts)
{
    // The second line has a key without "=", and the ":2:" expected below is that line's number in
    // the error text. The last check shows that the rejected file is left as it was.
    write_file(conf_path(), "[Settings]\nPassword\n");
    Process &p = station_.start("kiv2.cursclient", {"-c", conf_path()});
    EXPECT_EQ(p.wait_exit(), 2);
    EXPECT_NE(p.err_text().find(":2:"), std::string::npos) << p.err_text();
    EXPECT_EQ(read_file(conf_path()), "[Settings]\nPassword\n");
}

// ---- Instrument windows and the status line -----------------------------------------------

TEST_F(Console, InstrumentWindowFollowsItsClient)
{
    start();
    // Held by pointer so that reset() can end the bus link in mid-test, which is how the console
    // sees a client go away.
    auto client = std::make_unique<SkelClient>("SKEL1", "Skeleton one", 'K');
    ASSERT_TRUE(client->registered());
    ASSERT_TRUE(wait_status_char('K', true)) << tmux_.screen();
    // tmux's name for Alt+k: the client's identifier 'K' in lower case shows and focuses its
    // window.
    keys({"M-k"});
    ASSERT_TRUE(shows("Skeleton one")) << tmux_.screen();
    client.reset();
    EXPECT_TRUE(gone("Skeleton one")) << tmux_.screen();
    EXPECT_TRUE(wait_status_char(' ', false)) << tmux_.screen();
    keys({"Enter"});
    // Waiting for a fixed entry proves that the menu is drawn. Without it the search for the
    // client's entry could pass on a screen that has no menu yet.
    ASSERT_TRUE(shows("Disk operations"));
    EXPECT_EQ(tmux_.screen().find("Skeleton one"), std::string::npos) << "no menu entry left";
}

TEST_F(Console, TheSkeletonClientGetsItsWindowUntilItEnds)
{
    start_seriald(station_);
    SimDevice dev(station_, "skel", KIV2_SOURCE_DIR "/sim/profiles/inst_skel.sim");
    // The console's view of this client comes from these keys: IdentifierChar gives the 'Z' on the
    // status line and the Alt+z that opens the window, DisplayName gives the window's title.
    station_.write_config("[SKEL]\nPort = " + dev.port("9600,8,N,1") +
                          "\nDisplayName = Main skeleton\nIdentifierChar = Z\n");
    start();
    Process &client = station_.start("kiv2.inst_skel", {"SKEL"});
    ASSERT_TRUE(client.wait_stderr("SKEL: start-up complete")) << client.err_text();
    ASSERT_TRUE(wait_status_char('Z', true)) << tmux_.screen();
    keys({"M-z"});
    ASSERT_TRUE(shows("Main skeleton")) << tmux_.screen();
    client.stop();
    EXPECT_TRUE(gone("Main skeleton")) << tmux_.screen();
    EXPECT_TRUE(wait_status_char(' ', false)) << tmux_.screen();
}

TEST_F(Console, ClientsRegisteredBeforeTheConsoleStartsGetTheirWindows)
{
    // Both links register before start(), so the console has to learn of them from the server as
    // it connects. The second has identifier 0, hence the blanks in its menu entry where the first
    // has "K ".
    SkelClient one("SKEL1", "Skeleton one", 'K'), two("SKEL2", "No character", 0);
    ASSERT_TRUE(one.registered() && two.registered());
    start();
    ASSERT_TRUE(wait_status_char('K', true)) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(shows("K Skeleton one")) << tmux_.screen();
    EXPECT_TRUE(shows("  No character"));
}

TEST_F(Console, StatusLineShowsUtcAndTheCharacterBrightWhileTheClientLogs)
{
    // The console's clock runs at 2024-12-31 12:00 UTC, the last day of a leap year.
    double offset = 1735646400.0 - double(time(nullptr));
    // The offset is added on top of the fixture's environment and shifts the console's clock only;
    // the test process keeps the real time.
    start({{"KIV2_TIME_OFFSET", std::to_string(offset)}});
    ASSERT_TRUE(tmux_.wait_for_screen([](const std::string &s) {
        // The pattern leaves ten minutes for a slow start. Noon of day 366 is 366.50000, and ten
        // minutes add 600/86400 = 0.00694, so the day number still begins with 366.50.
        return std::regex_search(s, std::regex("UTC: 2024-12-31 12:0\\d:\\d\\d 366\\.50\\d\\d\\d"));
    })) << tmux_.screen();
    auto rows = cells();
    ASSERT_GE(rows.size(), 24u);
    EXPECT_EQ(rows[23].size(), 80u) << "the clock ends in the last column";

    SkelClient client("SKEL1", "Skeleton one", 'K');
    // A client that has just registered shows bright before it has reported anything. Only the
    // report of logging off turns the character dim, and the next report brings it back.
    ASSERT_TRUE(wait_status_char('K', true)) << tmux_.screen();
    ASSERT_TRUE(client.logging(false));
    EXPECT_TRUE(wait_status_char('K', false));
    ASSERT_TRUE(client.logging(true));
    EXPECT_TRUE(wait_status_char('K', true));
}

TEST_F(Console, TabMovesTheFocusBetweenOpenWindows)
{
    start();
    SkelClient one("SKEL1", "Skeleton one", 'K'), two("SKEL2", "Skeleton two", 'J');
    // Seeing both characters means that both registrations have arrived, so neither Alt key below
    // can come too early. J stands before K although K's client was created first.
    ASSERT_TRUE(shows("JK", 20)) << tmux_.screen();
    // Both windows open at the centre; the focused one is on top, its title shows.
    keys({"M-k"});
    ASSERT_TRUE(shows("Skeleton one"));
    keys({"M-j"});
    ASSERT_TRUE(gone("Skeleton one"));
    ASSERT_TRUE(shows("Skeleton two"));
    keys({"Tab"});
    ASSERT_TRUE(gone("Skeleton two")) << tmux_.screen();
    EXPECT_TRUE(shows("Skeleton one"));
    // The arrows move only the focused window: the other one shows again beside it.
    keys(std::vector<std::string>(40, "Right"));
    EXPECT_TRUE(tmux_.wait_for_screen([](const std::string &s) {
        return s.find("Skeleton one") != std::string::npos &&
               s.find("Skeleton two") != std::string::npos;
    })) << tmux_.screen();
    // The focus goes back to "Skeleton two", so the Escape that follows has to hide that window
    // and leave the one that was moved.
    keys({"BTab"});
    keys({"Escape"});
    EXPECT_TRUE(gone("Skeleton two")) << "ESC hides the focused window";
    EXPECT_TRUE(shows("Skeleton one"));
}

TEST_F(Console, AResizedTerminalKeepsEveryWindowReachable)
{
    start();
    SkelClient client("SKEL1", "Skeleton one", 'K');
    keys({"M-k"});
    ASSERT_TRUE(shows("Skeleton one"));
    // Pushes the window towards the lower right, where it would lie outside a screen of 40 by 12
    // unless the console brings it back.
    keys(std::vector<std::string>(40, "Right"));
    keys(std::vector<std::string>(20, "Down"));
    ASSERT_TRUE(tmux_.resize(40, 12));
    // The whole window, both corners of its border, is on the smaller screen.
    EXPECT_TRUE(tmux_.wait_for_screen([](const std::string &s) {
        std::istringstream in(s);
        int rows = 0;
        bool top = false, bottom = false;
        for (std::string row; std::getline(in, row); rows++) {
            top = top || (row.find("Skeleton one") != std::string::npos && row.size() <= 40);
            // The border's line-drawing characters are read as letters: 'm' and 'j' are the lower
            // corners and 'q' the line between them. A lower border counts only once the title row
            // has been seen, so that it lies below the title.
            bottom = bottom || (top && row.find("mqqq") != std::string::npos &&
                                row.find('j') != std::string::npos);
        }
        return top && bottom;
    })) << tmux_.screen();
    keys({"Escape"});
    EXPECT_TRUE(gone("Skeleton one"));
    keys({"M-k"});
    EXPECT_TRUE(shows("Skeleton one")) << tmux_.screen();
}

// ---- Disk operations and the password -------------------------------------------------------

TEST_F(Console, FlushNeedsNoPasswordAndSwitchingFilesAsksForIt)
{
    write_file(conf_path(), "[Settings]\nPassword = plainpw\n");
    // Connected before the console starts, so that no message of the console can be missed.
    BusProbe watch("WATCH");
    start();
    flush_buffers();
    ASSERT_TRUE(watch.wait_type(MSG_LOG_FLUSH, "CLIENT"));

    start_new_files();
    answer_password("wrong");
    // That nothing was sent can't be waited for directly. The helper has the console send a flush,
    // which needs no password, and counts the file switches that have arrived by then.
    EXPECT_EQ(switchfiles_before_a_flush(watch), 0u) << "a wrong password sends nothing";

    start_new_files();
    ASSERT_TRUE(shows("Enter password"));
    keys({"Escape"});
    ASSERT_TRUE(gone("Enter password"));
    EXPECT_EQ(switchfiles_before_a_flush(watch), 0u) << "leaving the prompt sends nothing";

    start_new_files();
    answer_password("plainpw");
    ASSERT_TRUE(watch.wait_type(MSG_LOG_SWITCHFILES, "CLIENT"));
    for (const auto &m : watch.received()) {
        if (m.type != MSG_LOG_SWITCHFILES)
            continue;
        // The size is checked before the copy, which would otherwise read past the end of a short
        // message. Copying also avoids reading the structure from a byte buffer that may not be
        // aligned for it.
        ASSERT_EQ(m.data.size(), sizeof(NET_LOG_SwitchFiles));
        NET_LOG_SwitchFiles sf;
        memcpy(&sf, m.data.data(), sizeof sf);
        // The switch time is the moment of the request; 30 seconds allow for the steps on the
        // terminal and a slow machine.
        EXPECT_NEAR(double(sf.switchtime), double(time(nullptr)), 30.0);
        EXPECT_EQ(m.flags & 1u, 1u);
        // The request names no addressee, and WATCH receives it as a mere onlooker.
        EXPECT_EQ(m.dest, "");
    }
}

TEST_F(Console, WithoutAPasswordFilesSwitchAtOnce)
{
    BusProbe watch("WATCH");
    start();
    // No configuration file was written, so there is no password to ask for. The message is
    // awaited first and the screen searched for a prompt afterwards.
    start_new_files();
    ASSERT_TRUE(watch.wait_type(MSG_LOG_SWITCHFILES, "CLIENT"));
    EXPECT_EQ(tmux_.screen().find("Enter password"), std::string::npos);
}

TEST_F(Console, PasswordSetFromTheConsoleIsStoredHashedAndHoldsAfterARestart)
{
    // A section that the console reads but has no dialog for here; the save below must write it
    // back along with the new password.
    write_file(conf_path(), "[Aggregate]\nStack;Pitot = Pd_P02\n");
    BusProbe watch("WATCH");
    start();
    menu(1);
    ASSERT_TRUE(shows("Set Password")) << tmux_.screen();
    keys({"Down", "Down", "Enter"}); // past the entry and the colours
    // Only the small "p" tells the prompt from the "Set Password" item of the dialog beneath it,
    // so the exact case matters in these waits.
    ASSERT_TRUE(shows("Set password")) << tmux_.screen();
    text("s3cret pass");
    keys({"Enter", "Tab", "Enter"});
    ASSERT_TRUE(gone("Set password")) << tmux_.screen();
    keys({"Escape"});
    ASSERT_TRUE(gone("Client options")) << tmux_.screen();
    save_configuration();

    std::string stored = saved_password();
    // rfind with position 0 can match only at the very start, so this asks whether the stored
    // value begins with "$", which the typed password doesn't.
    EXPECT_EQ(stored.rfind("$", 0), 0u) << read_file(conf_path());
    EXPECT_EQ(read_file(conf_path()).find("s3cret"), std::string::npos);
    EXPECT_NE(read_file(conf_path()).find("Pd_P02"), std::string::npos)
        << "keys the console only reads survive the save";
    struct stat st;
    ASSERT_EQ(stat(conf_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(list_dir(home_).size(), 1u) << "no temporary file is left";

    // The new console knows the password only from the file, so accepting the typed text proves
    // that the stored hash matches it. No files were switched before this point, so waiting for
    // the first such message is enough.
    restart();
    start_new_files();
    answer_password("s3cret pass");
    EXPECT_TRUE(watch.wait_type(MSG_LOG_SWITCHFILES, "CLIENT"));
}

TEST_F(Console, PlainPasswordOfAnOlderFileWorksAndIsSavedHashed)
{
    write_file(conf_path(), "[Settings]\nPassword = oldplain\nEnableColor = FALSE\n");
    // Readable by all on purpose: mode 0600 after the save then shows that the console narrowed
    // the rights and didn't just keep them.
    chmod(conf_path().c_str(), 0644);
    BusProbe watch("WATCH");
    start();
    start_new_files();
    answer_password("oldplain");
    ASSERT_TRUE(watch.wait_type(MSG_LOG_SWITCHFILES, "CLIENT"));
    // No option was changed, yet the helper waits for the file's content to differ. Replacing the
    // plain password by its hash is what changes it.
    save_configuration();
    std::string stored = saved_password();
    EXPECT_EQ(stored.rfind("$", 0), 0u) << read_file(conf_path());
    EXPECT_EQ(read_file(conf_path()).find("oldplain"), std::string::npos);
    EXPECT_NE(read_file(conf_path()).find("EnableColor = FALSE"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(conf_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    restart();
    // The watcher already holds the switch from before the restart, so waiting for the message
    // type alone could be met by the old one. The count has to rise, from 1 to 2.
    size_t before = watch.count(MSG_LOG_SWITCHFILES, "CLIENT");
    start_new_files();
    answer_password("oldplain");
    EXPECT_TRUE(watch.wait_for([&](const std::vector<BusMessage> &) {
        return watch.count(MSG_LOG_SWITCHFILES, "CLIENT") > before;
    }));
}

// ---- The ways out ---------------------------------------------------------------------------

TEST_F(Console, WhenTheServerGoesAwayItEndsWithCodeZeroAndRestoresTheTerminal)
{
    start();
    msgd_->stop();
    // Has to be cleared in each test that ends the console, or TearDown takes the status file for
    // an early end and fails the test.
    expect_running_ = false;
    EXPECT_EQ(exit_code(), 0) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("UTC: "), std::string::npos) << tmux_.screen();
}

TEST_F(Console, QuitAndInterruptEndWithCodeZero)
{
    start();
    // The fixed entries are 0 to 4 and no instrument is registered, so entry 5 is "Quit". With one
    // client registered it would be that client's entry.
    menu(5);
    expect_running_ = false;
    EXPECT_EQ(exit_code(), 0);
    EXPECT_EQ(tmux_.screen().find("UTC: "), std::string::npos) << tmux_.screen();

    tmux_.kill();
    // start() removes the old status file, so the second exit code can't be the first run's 0 read
    // again.
    start();
    keys({"C-c"});
    expect_running_ = false;
    EXPECT_EQ(exit_code(), 0);
}

TEST_F(Console, DebugWindowShowsTheMessagesThatArrive)
{
    start();
    // The window is opened before the client registers, so that the registration arrives while it
    // is on screen.
    keys({"F5"});
    ASSERT_TRUE(shows("Debug")) << tmux_.screen();
    SkelClient client("SKEL1", "Skeleton one", 'K');
    EXPECT_TRUE(shows("MSG_SERVER_INSTRUMENTINFO,,SKEL1,0x")) << tmux_.screen();
    ASSERT_TRUE(client.logging(false));
    // The fields are the message type, the destination (empty here), the source, the flags and the
    // data. SkelClient::logging sends with flags 3, shown as 0x00000003.
    EXPECT_TRUE(shows("MSG_LOG_INFO,,SKEL1,0x00000003,(NET_LOG_Info)0x")) << tmux_.screen();
    EXPECT_TRUE(shows("start-up complete")) << "stderr shows in the window";
}

} // namespace
