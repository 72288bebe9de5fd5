// The flask sampler's console window against the real kiv2.flask on the simulated package:
// the flask table, a fill started from the window and followed phase by phase, the flask the
// next start proposes, and the plan reset, each command behind the password.
#include "test_console.h"

#include "sim_device.h"

#include <regex>

using namespace kiv2test;

namespace {

constexpr double RATE = 5.0;

class ConsoleFlaskWindow : public Console {
protected:
    void SetUp() override
    {
        Console::SetUp();
        write_file(conf_path(), "[Settings]\nPassword = secret\n");
        start_seriald(station_);
        station_.set_fast_clock(RATE);
        dev_ = std::make_unique<SimDevice>(station_, "flask",
                                           KIV2_SOURCE_DIR "/sim/profiles/flask.sim");
        // Slow phases, so that each shows for a while.
        dev_->must("set step 4");
        station_.write_config("[FLASK]\nPort = " + dev_->port("9600,8,N,1") +
                              "\nDisplayName = \"Flask sampler\"\nIdentifierChar = K\n");
        start();
        Process &client = station_.start("kiv2.flask", {"FLASK"});
        ASSERT_TRUE(client.wait_stderr("FLASK: start-up complete")) << client.err_text();
        ASSERT_TRUE(wait_until([&] {
            auto rows = cells();
            return rows.size() >= 24 && !rows[23].empty() && rows[23][0].c == 'K';
        })) << tmux_.screen();
        menu(5); // the one instrument: the first entry after the fixed ones
        ASSERT_TRUE(shows("Flask   Time       Flow    Pressure")) << tmux_.screen();
    }
    // Opens the window's menu, picks `entry` and passes the password.
    void command(const std::string &label, const std::string &key)
    {
        keys({"m"});
        ASSERT_TRUE(shows(label)) << tmux_.screen();
        keys({key});
        answer_password("secret");
    }

    std::unique_ptr<SimDevice> dev_;
};

TEST_F(ConsoleFlaskWindow, StartsAFillFollowsItsPhasesAndResetsThePlan)
{
    ASSERT_TRUE(shows("Idle", 60)) << "comms up, no flask active\n" << tmux_.screen();
    EXPECT_TRUE(shows(" 1                 ----    ----")) << tmux_.screen();

    // Flask 3: typed into the entry, confirmed, then "Apply".
    command("3 Start sample", "3");
    ASSERT_TRUE(shows("Take flask")) << tmux_.screen();
    EXPECT_TRUE(shows("Flask: 1")) << "none active: flask 1 is proposed\n" << tmux_.screen();
    keys({"BTab", "BTab", "C-u"});
    text("3");
    keys({"Enter", "Tab", "Enter"});
    ASSERT_TRUE(gone("Take flask")) << tmux_.screen();
    for (const char *phase : {"Idle, last flask was 3", "Flask 3, flushing manifold @ ",
                              "Flask 3, flushing flask @ ", "Flask 3, pressurizing flask @ "})
        EXPECT_TRUE(shows(phase, 60)) << phase << "\n" << tmux_.screen();
    ASSERT_TRUE(tmux_.wait_for_screen([](const std::string &s) {
        return std::regex_search(s, std::regex(" 3      \\d\\d:\\d\\d:\\d\\d    2\\.1    35\\.2"));
    }, 60)) << "the fill's time, flow and pressure\n" << tmux_.screen();
    EXPECT_TRUE(shows("Idle, last flask was 3")) << tmux_.screen();
    EXPECT_NE(dev_->received().find("M\rS\r3\rY\r"), std::string::npos) << dev_->received();

    // The next start proposes flask 4; "Apply" without touching the entry sends it.
    command("3 Start sample", "3");
    ASSERT_TRUE(shows("Flask: 4")) << tmux_.screen();
    keys({"BTab", "Enter"});
    ASSERT_TRUE(gone("Take flask")) << tmux_.screen();
    ASSERT_TRUE(wait_until([&] {
        return dev_->received().find("M\rS\r4\rY\r") != std::string::npos;
    })) << dev_->received();

    // The reset asks first; its cancel button has the focus.
    command("2 Reset sample plan", "2");
    ASSERT_TRUE(shows("CONFIRM: Reset sample plan")) << tmux_.screen();
    EXPECT_TRUE(shows("Cancel, do not reset sample plan")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("CONFIRM: Reset sample plan")) << tmux_.screen();
    command("2 Reset sample plan", "2");
    ASSERT_TRUE(shows("Reset sample plan and erase saved data")) << tmux_.screen();
    keys({"BTab", "Enter"});
    ASSERT_TRUE(gone("CONFIRM: Reset sample plan")) << tmux_.screen();
    ASSERT_TRUE(wait_until([&] {
        std::string log = dev_->log();
        size_t n = 0;
        for (size_t at = 0; (at = log.find("plan entry", at)) != std::string::npos; ++at)
            ++n;
        return n == 12;
    }, 60)) << dev_->log();
    EXPECT_NE(dev_->log().find("plan entry A, 12, \"100\", \"\", \"\", \"\""), std::string::npos);
}

} // namespace
