// The datalogger's console window against the real kiv2.cr1000 on the simulated logger
// (sim/profiles/cr1000.sim) through kiv2.seriald: its temperature, supply voltage and output
// bytes, the channels view in pages, the output word set through the password-guarded
// dialog, a dialog whose window went away, and counts beyond the arrays from a stand-in.
#include "test_console.h"

#include "net_ds/cr1000.h"
#include "sim_device.h"

using namespace kiv2test;

namespace {

const char PROFILE[] = KIV2_SOURCE_DIR "/sim/profiles/cr1000.sim";

class ConsoleDatalogger : public Console {
protected:
    void SetUp() override
    {
        Console::SetUp();
        write_file(conf_path(), "[Settings]\nPassword = secret\n");
        start_seriald(station_);
        dev_ = std::make_unique<SimDevice>(station_, "cr1000", PROFILE);
        dev_->must("set temp 25.3");
        dev_->must("set psu 12.6");
        station_.write_config("[LOG1]\nPort = " + dev_->port("9600,8,N,1") +
                              "\nDisplayName = \"Datalogger\"\nIdentifierChar = D\n"
                              "CountAIChannels = 24\nCountDIOChannels = 2\n");
        start();
        logger_ = &station_.start("kiv2.cr1000", {"LOG1"});
        ASSERT_TRUE(logger_->wait_stderr("LOG1: start-up complete")) << logger_->err_text();
        ASSERT_TRUE(wait_status_char('D', true)) << tmux_.screen();
        keys({"M-d"});
        ASSERT_TRUE(shows("Datalogger")) << tmux_.screen();
    }
    // Opens the outputs dialog through the menu and the password.
    void open_outputs()
    {
        keys({"m"});
        ASSERT_TRUE(shows("2 Change Outputs")) << tmux_.screen();
        keys({"2"});
        answer_password("secret");
        ASSERT_TRUE(shows("Change uMAC outputs")) << tmux_.screen();
    }
    // Types `word` into the dialog's entry ("Cancel" has the focus) and presses "Apply".
    void apply(const std::string &word)
    {
        replace_entry(2, word);
        keys({"Enter"});
        ASSERT_TRUE(gone("Change uMAC outputs")) << tmux_.screen();
    }

    std::unique_ptr<SimDevice> dev_;
    Process *logger_ = nullptr;
};

TEST_F(ConsoleDatalogger, ShowsTheLoggerPagesItsChannelsAndSetsTheOutputs)
{
    EXPECT_TRUE(window_is("Datalogger", 50, 13)) << tmux_.screen();
    EXPECT_TRUE(shows("Internal temp (C): 25.30")) << tmux_.screen();
    EXPECT_TRUE(shows("Supply voltage:    12.60")) << tmux_.screen();
    EXPECT_TRUE(shows("Dig: 0000")) << tmux_.screen();

    // The channels view: 24 inputs in two pages of 21.
    text("V");
    ASSERT_TRUE(shows("I20: ")) << tmux_.screen();
    EXPECT_TRUE(shows("INSTANT: PRESS PGUP/PGDN TO SCROLL")) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("I21: "), std::string::npos) << tmux_.screen();
    keys({"NPage"});
    ASSERT_TRUE(shows("I23: ")) << tmux_.screen();
    EXPECT_TRUE(gone("I20: ")) << tmux_.screen();
    keys({"NPage"});
    EXPECT_TRUE(shows("I21: ")) << "past the last page stays on it\n" << tmux_.screen();
    keys({"PPage"});
    EXPECT_TRUE(shows("I00: ")) << tmux_.screen();

    // A text that is no hexadecimal word is put back; 0005 sets output 0 and 2.
    open_outputs();
    EXPECT_TRUE(shows("DOT:   0000")) << tmux_.screen();
    replace_entry(2, "12G");
    EXPECT_TRUE(shows("DOT:   0000")) << tmux_.screen();
    keys({"Escape"});
    ASSERT_TRUE(gone("Change uMAC outputs")) << tmux_.screen();
    open_outputs();
    apply("0005");
    EXPECT_TRUE(wait_until([&] {
        return dev_->received().find("SDO,00000005") != std::string::npos;
    })) << dev_->received();
    EXPECT_TRUE(shows("Dig: 0005")) << tmux_.screen();
}

TEST_F(ConsoleDatalogger, ADialogWhoseWindowWentAwaySendsNothing)
{
    open_outputs();
    logger_->stop();
    ASSERT_EQ(logger_->wait_exit(), 0);
    ASSERT_TRUE(gone("Internal temp")) << "the window goes with its client\n" << tmux_.screen();
    // A link under the logger's name would get what the console still sent it.
    BusProbe stand_in("LOG1");
    ASSERT_TRUE(stand_in.connected());
    apply("00FF");
    EXPECT_EQ(sent_before_a_flush(stand_in, MSG_CR1000_SET_DO), 0u);
}

// A stand-in for the logger's client that sends what the real one never does.
class ConsoleDataloggerStandIn : public Console {
protected:
    // The console with the stand-in's window open.
    void open_logger()
    {
        start();
        logger_ = std::make_unique<SkelClient>("LOG9", "Odd logger", 'O', "cr1000");
        ASSERT_TRUE(logger_->registered());
        ASSERT_TRUE(wait_status_char('O', true)) << tmux_.screen();
        keys({"M-o"});
        ASSERT_TRUE(shows("Odd logger")) << tmux_.screen();
    }

    std::unique_ptr<SkelClient> logger_;
};

// A client that claims more inputs and output bytes than its arrays hold.
TEST_F(ConsoleDataloggerStandIn, CountsBeyondTheArraysAreClamped)
{
    ASSERT_NO_FATAL_FAILURE(open_logger());
    SkelClient &logger = *logger_;
    NET_CR1000_Instant in = {};
    for (int i = 0; i < 32; i++)
        in.analog_in.ch[i] = i;
    in.analog_in.n_ch = 1000000;
    in.analog_in.temp = 20;
    in.analog_in.psu_volts = 12;
    in.dio = {0xA1B2C3D4, 9};
    ASSERT_TRUE(logger.probe().send(MSG_CR1000_INSTANT, 1, nullptr, in));
    NET_CR1000_Status st = {TRUE};
    ASSERT_TRUE(logger.probe().send(MSG_CR1000_STATUS, 1, nullptr, st));
    ASSERT_TRUE(shows("Dig: A1B2C3D4")) << tmux_.screen();
    text("V");
    ASSERT_TRUE(shows("I00: ")) << tmux_.screen();
    keys({"NPage"});
    ASSERT_TRUE(shows("I31: ")) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("I32"), std::string::npos) << tmux_.screen();
}

// The logger's error text, as long as its field holds, stands steady in the mode line cut to
// the window's inside: both borders stay.
TEST_F(ConsoleDataloggerStandIn, ALongErrorTextIsCutInsideTheBorders)
{
    ASSERT_NO_FATAL_FAILURE(open_logger());
    SkelClient &logger = *logger_;
    NET_CR1000_Status st = {TRUE};
    ASSERT_TRUE(logger.probe().send(MSG_CR1000_STATUS, 1, nullptr, st));
    NET_CR1000_ErrorStatus err = {};
    std::string text = "E" + std::string(61, 'r') + "!";
    memcpy(err.error, text.data(), text.size());
    ASSERT_TRUE(logger.probe().send(MSG_CR1000_ERROR_STATUS, 1, nullptr, err));
    ASSERT_TRUE(shows("E" + std::string(47, 'r'))) << tmux_.screen();
    EXPECT_TRUE(window_is("Odd logger", 50, 13)) << tmux_.screen();
    std::string screen = tmux_.screen();
    EXPECT_NE(screen.find("xE" + std::string(47, 'r') + "x"), std::string::npos) << screen;
}

} // namespace
