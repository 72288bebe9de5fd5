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
        // A second link under the controller's name gets every command the console sends it.
        twin_ = std::make_unique<BusProbe>("PID");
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

    // The last command of `type` the console sent the controller.
    template <class T> T command_sent(int type)
    {
        T v = {};
        EXPECT_TRUE(twin_->wait_for([&](auto &) { return twin_->count(type, "CLIENT") > 0; }));
        for (const BusMessage &m : twin_->received())
            if (m.type == type && m.source == "CLIENT" && m.dest == "PID" && m.flags == 0 &&
                m.data.size() == sizeof v)
                memcpy(&v, m.data.data(), sizeof v);
        return v;
    }

    std::unique_ptr<BusProbe> watch_, twin_, process_;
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
    EXPECT_EQ(double(command_sent<NET_GENERICPID_Setpoint>(MSG_GENERICPID_SET).sp), 6.5);

    // A short tuning run: one priming and one measured cycle at rest after two samples.
    command("5 Start tuning sequence", "5");
    ASSERT_TRUE(shows("Calculation method: Tyreus-Luyben PID")) << tmux_.screen();
    keys(std::vector<std::string>(8, "BTab"));
    for (const char *value : {"1", "1", "1", "2", "2", "0.01"})
        replace_entry(0, value);
    // The method list opens on the current method; the fourth is Ziegler-Nichols PI.
    keys({"Enter"});
    ASSERT_TRUE(shows("Ziegler-Nichols P")) << tmux_.screen();
    keys({"Tab", "Tab", "Tab", "Enter"});
    ASSERT_TRUE(shows("Calculation method: Ziegler-Nichols PI")) << tmux_.screen();
    keys({"Tab", "Enter"});
    ASSERT_TRUE(gone("Calculation method")) << tmux_.screen();
    auto rq = command_sent<NET_GENERICPID_TuningRequest>(MSG_GENERICPID_TUNING_START);
    EXPECT_EQ(rq.num_runs, 1u);
    EXPECT_EQ(rq.num_prime, 1u);
    EXPECT_EQ(double(rq.start_out), 1);
    EXPECT_EQ(double(rq.output_amp), 2);
    EXPECT_EQ(rq.stablity_samples, 2u);
    EXPECT_EQ(double(rq.stablity_stddev), 0.01);
    EXPECT_EQ(rq.param_gen, GENERICPID_TUNE_ZN_PI);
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

TEST_F(ConsolePid, GainsWithLimitsAndTheConfirmedReset)
{
    command("4 Change PID parameters", "4");
    ASSERT_TRUE(shows("Change PID Parameters")) << tmux_.screen();
    EXPECT_TRUE(shows("P: 2.000000e+00")) << tmux_.screen();
    EXPECT_TRUE(shows("[ ] Limit P")) << tmux_.screen();
    // "Cancel" has the focus: back over Apply, the nine entries and the three ticks to P.
    replace_entry(13, "3");
    keys({"Tab", "Tab", "Enter"});
    ASSERT_TRUE(shows("[*] Limit P")) << tmux_.screen();
    keys({"Tab"});
    replace_entry(0, "-1");
    replace_entry(0, "1");
    // Ticking and unticking I leaves it without limits, whatever its entries hold.
    keys({"Enter"});
    ASSERT_TRUE(shows("[*] Limit I")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(shows("[ ] Limit I")) << tmux_.screen();
    keys({"Tab"});
    replace_entry(0, "-5");
    keys({"Tab", "Tab", "Tab", "Tab", "Enter"});
    ASSERT_TRUE(gone("Change PID Parameters")) << tmux_.screen();
    auto c = command_sent<NET_GENERICPID_ControllerParams>(MSG_GENERICPID_SET_PARMS);
    EXPECT_EQ(double(c.params.p), 3);
    EXPECT_EQ(double(c.min.p), -1);
    EXPECT_EQ(double(c.max.p), 1);
    for (double v : {double(c.min.i), double(c.max.i), double(c.min.d), double(c.max.d)})
        EXPECT_EQ(v, MISSING_VALUE);

    // The controller's new gains come back into the dialog.
    command("4 Change PID parameters", "4");
    ASSERT_TRUE(shows("P: 3.000000e+00")) << tmux_.screen();
    EXPECT_TRUE(shows("[*] Limit P")) << tmux_.screen();
    EXPECT_TRUE(shows("[ ] Limit D")) << tmux_.screen();
    keys({"Escape"});
    ASSERT_TRUE(gone("Change PID Parameters")) << tmux_.screen();

    // The reset asks first; "Cancel" has the focus and only closes.
    for (const std::vector<std::string> &answer : {std::vector<std::string>{"Enter"},
                                                   std::vector<std::string>{"BTab", "Enter"}}) {
        ASSERT_TRUE(gone("Confirm PID Reset")) << tmux_.screen();
        keys({"m"});
        ASSERT_TRUE(shows("3 Reset PID control")) << tmux_.screen();
        keys({"3"});
        ASSERT_TRUE(shows("Confirm PID Reset")) << tmux_.screen();
        keys(answer);
    }
    answer_password("secret");
    ASSERT_TRUE(twin_->wait_for([&](auto &) {
        return twin_->count(MSG_GENERICPID_RESET, "CLIENT") > 0;
    }));
    EXPECT_EQ(twin_->count(MSG_GENERICPID_RESET, "CLIENT"), 1u);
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
