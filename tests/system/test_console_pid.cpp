// The PID controller's console window against the real kiv2.genericpid, whose process value
// this test plays on the bus: the window's three shapes (plain, tuning, results), the setpoint
// and the tuning sequence set through the password-guarded dialogs, and a dialog whose window
// went away.
#include "test_console.h"

#include "net_ds/genericpid.h"
#include "net_ds/io.h"

using namespace kiv2test;

namespace {

class ConsolePid : public Console {
protected:
    void SetUp() override
    {
        Console::SetUp();
        write_file(conf_path(), "[Settings]\nPassword = secret\n");
        station_.write_config("[PID]\nDisplayName = \"PID loop\"\nIdentifierChar = P\n"
                              "chan;PV = X_PV\nchan;Out = X_Out\nSP = 4\nP = 2\n");
        watch_ = std::make_unique<BusProbe>("WATCH");
        process_ = std::make_unique<BusProbe>("PROC");
        start();
        pid_ = &station_.start("kiv2.genericpid", {"PID"});
        ASSERT_TRUE(pid_->wait_stderr("PID: start-up complete")) << pid_->err_text();
        ASSERT_TRUE(wait_status_char('P', true)) << tmux_.screen();
        keys({"M-p"});
        ASSERT_TRUE(shows("PID loop")) << tmux_.screen();
    }
    void command(const std::string &label, const std::string &key)
    {
        keys({"m"});
        ASSERT_TRUE(shows(label)) << tmux_.screen();
        keys({key});
        answer_password("secret");
    }
    std::vector<int> states()
    {
        std::vector<int> out;
        for (const BusMessage &m : watch_->received())
            if (m.type == MSG_GENERICPID_TUNING_STATUS && m.source == "PID" &&
                m.data.size() == sizeof(NET_GENERICPID_TuningSatus)) {
                NET_GENERICPID_TuningSatus s;
                memcpy(&s, m.data.data(), sizeof s);
                out.push_back(s.state);
            }
        return out;
    }
    // One process value; waits for the step that answers it (the tuning's end after the last).
    void pv(double value, bool last = false)
    {
        size_t before = watch_->count(MSG_GENERICPID_INSTANT, "PID");
        NET_IO_MultiReal m = {};
        m.curtime = UTIL_ftime();
        strcpy(m.chans[0].name, "X_PV");
        m.chans[0].val = value;
        m.n = 1;
        ASSERT_TRUE(process_->send(MSG_IO_INSTANT, 1, nullptr, m));
        if (last)
            ASSERT_TRUE(watch_->wait_for([&](auto &) { return states().back() == 0; }));
        else
            ASSERT_TRUE(watch_->wait_for(
                [&](auto &) { return watch_->count(MSG_GENERICPID_INSTANT, "PID") > before; }));
    }

    std::unique_ptr<BusProbe> watch_, process_;
    Process *pid_ = nullptr;
};

TEST_F(ConsolePid, TheWindowFollowsSetpointTuningAndResults)
{
    EXPECT_TRUE(window_is("PID loop", 31, 6)) << tmux_.screen();
    EXPECT_TRUE(shows("SP:  4.0000e+00")) << tmux_.screen();

    // A new setpoint: the entry, then "Apply" ("Cancel" has the focus).
    command("2 Change setpoint", "2");
    ASSERT_TRUE(shows("Change setpoint")) << tmux_.screen();
    replace_entry(2, "6.5");
    keys({"Enter"});
    EXPECT_TRUE(shows("SP:  6.5000e+00")) << tmux_.screen();

    // A short tuning run: one priming and one measured cycle at rest after two samples.
    command("5 Start tuning sequence", "5");
    ASSERT_TRUE(shows("Calculation method: Tyreus-Luyben PID")) << tmux_.screen();
    keys(std::vector<std::string>(8, "BTab"));
    for (const char *value : {"1", "1", "1", "2", "2", "0.01"})
        replace_entry(0, value);
    keys({"Tab", "Enter"});
    ASSERT_TRUE(gone("Calculation method")) << tmux_.screen();
    EXPECT_TRUE(shows("Status:      Waiting baseline stablity")) << tmux_.screen();
    EXPECT_TRUE(window_is("PID loop", 55, 11)) << tmux_.screen();
    keys({"m"});
    EXPECT_TRUE(shows("5 Stop tuning sequence")) << tmux_.screen();
    keys({"Escape"});
    ASSERT_TRUE(gone("5 Stop tuning sequence")) << tmux_.screen();

    for (double v : {1.0, 1.0, 1.0, 1.0, 0.5, 1.5, 0.5, 0.5, 1.5, 1.5, 0.5, 0.5})
        pv(v);
    pv(1.5, true);
    EXPECT_TRUE(window_is("PID loop", 55, 9)) << tmux_.screen();
    std::regex gains(R"(Params   P: +-?[0-9]\.[0-9]{4}e[-+][0-9]+ I:)");
    EXPECT_TRUE(tmux_.wait_for_screen([&](const std::string &s) {
        return std::regex_search(s, gains);
    })) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("Status:"), std::string::npos) << tmux_.screen();
}

TEST_F(ConsolePid, ADialogWhoseWindowWentAwaySendsNothing)
{
    command("2 Change setpoint", "2");
    ASSERT_TRUE(shows("Change setpoint")) << tmux_.screen();
    pid_->stop();
    ASSERT_EQ(pid_->wait_exit(), 0);
    ASSERT_TRUE(gone("SP:")) << "the window goes with its client\n" << tmux_.screen();
    BusProbe stand_in("PID");
    ASSERT_TRUE(stand_in.connected());
    replace_entry(2, "7");
    keys({"Enter"});
    ASSERT_TRUE(gone("Change setpoint")) << tmux_.screen();
    EXPECT_EQ(sent_before_a_flush(stand_in, MSG_GENERICPID_SET), 0u);
}

} // namespace
