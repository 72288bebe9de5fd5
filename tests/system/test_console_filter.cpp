// The filter sampler's console window against the real kiv2.filter: the rotation rows, the
// manual filter change through the valve dialog and the bypass, each behind the password, and
// a dialog whose window went away while it was open.
#include "test_console.h"

using namespace kiv2test;

namespace {

const char *const SAMPLER = "[FILTER]\nDisplayName = \"Filter sampler\"\nIdentifierChar = F\n"
                            "BlankTime = 1:00:00\nFilterTime = 1:00:00\n";

class ConsoleFilterWindow : public Console {
protected:
    void SetUp() override
    {
        Console::SetUp();
        write_file(conf_path(), "[Settings]\nPassword = secret\n");
        station_.write_config(SAMPLER);
        start();
        sampler_ = &station_.start("kiv2.filter", {"FILTER"});
        ASSERT_TRUE(sampler_->wait_stderr("FILTER: start-up complete")) << sampler_->err_text();
        // The display is made once its identifier shows on the status line; its root-menu
        // entry, the first after the fixed ones, shows the window and gives it the focus.
        ASSERT_TRUE(wait_until([&] {
            auto rows = cells();
            return rows.size() >= 24 && !rows[23].empty() && rows[23][0].c == 'F';
        })) << tmux_.screen();
        menu(5);
        ASSERT_TRUE(shows("Active Filter:          1")) << tmux_.screen();
    }
    // Opens the window's menu, picks `entry` and passes the password.
    void command(const std::string &label, const std::string &key)
    {
        keys({"m"});
        ASSERT_TRUE(shows(label)) << tmux_.screen();
        keys({key});
        answer_password("secret");
    }

    Process *sampler_ = nullptr;
};

TEST_F(ConsoleFilterWindow, ShowsTheRotationAndSendsChangeAndBypass)
{
    EXPECT_TRUE(shows("Next Filter:            2 at 20")) << tmux_.screen();
    EXPECT_TRUE(shows("Manual ball valve:   OPEN")) << tmux_.screen();
    EXPECT_TRUE(shows("Bypassed:           FALSE")) << tmux_.screen();

    // The change begins with "Closed"; "Open" has the focus and only closes.
    command("2 Filter change", "2");
    ASSERT_TRUE(shows("Manual ball valve position")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("Manual ball valve position")) << tmux_.screen();
    command("2 Filter change", "2");
    ASSERT_TRUE(shows("Manual ball valve position")) << tmux_.screen();
    keys({"BTab", "Enter"});
    ASSERT_TRUE(shows("Active Filter:   CHANGING")) << tmux_.screen();
    EXPECT_TRUE(shows("Next Filter:     CHANGING")) << tmux_.screen();
    EXPECT_TRUE(shows("Manual ball valve: CLOSED")) << tmux_.screen();

    // While changing, the first button reads "Open" and ends the change.
    command("2 Filter start", "2");
    ASSERT_TRUE(shows("Manual ball valve position")) << tmux_.screen();
    keys({"BTab", "Enter"});
    ASSERT_TRUE(shows("Manual ball valve:   OPEN")) << tmux_.screen();
    EXPECT_TRUE(gone("CHANGING")) << tmux_.screen();

    // Bypass as the console's lock, then released by the plain unbypass.
    command("3 Set bypass", "3");
    ASSERT_TRUE(shows("[ ] Override locks")) << tmux_.screen();
    keys({"BTab", "BTab", "Enter"});
    ASSERT_TRUE(shows("Bypassed:            TRUE")) << tmux_.screen();
    command("3 Set bypass", "3");
    ASSERT_TRUE(shows("[ ] Override locks")) << tmux_.screen();
    keys({"BTab", "Enter"});
    ASSERT_TRUE(shows("Bypassed:           FALSE")) << tmux_.screen();

    // The override form: ticked, "Bypass" forces the bypass.
    command("3 Set bypass", "3");
    ASSERT_TRUE(shows("[ ] Override locks")) << tmux_.screen();
    keys({"Tab", "Enter"});
    ASSERT_TRUE(shows("[*] Override locks")) << tmux_.screen();
    keys({"Tab", "Enter"});
    ASSERT_TRUE(shows("Bypassed:            TRUE")) << tmux_.screen();
}

TEST_F(ConsoleFilterWindow, ADialogWhoseWindowWentAwaySendsNothing)
{
    command("3 Set bypass", "3");
    ASSERT_TRUE(shows("[ ] Override locks")) << tmux_.screen();
    sampler_->stop();
    ASSERT_EQ(sampler_->wait_exit(), 0);
    ASSERT_TRUE(gone("Active Filter")) << "the window goes with its client\n" << tmux_.screen();
    // A link under the sampler's name would get what the console still sent it.
    BusProbe stand_in("FILTER");
    ASSERT_TRUE(stand_in.connected());
    keys({"BTab", "BTab", "Enter"});
    ASSERT_TRUE(gone("Override locks")) << tmux_.screen();
    EXPECT_EQ(sent_before_a_flush(stand_in, MSG_FILTER_BYPASS), 0u);
}

} // namespace
