// kiv2.cr1000 against the simulated datalogger (sim/profiles/cr1000.sim) with the real servers:
// the start of comms, the inputs in the datalogger's messages and as named channels, the output
// word following the console's command and set requests by name, error replies, malformed
// polls, and the counts it refuses.
#include "test_dio.h"

#include "net_ds/cr1000.h"

using namespace kiv2test;

namespace {

const char PROFILE[] = KIV2_SOURCE_DIR "/sim/profiles/cr1000.sim";

class Cr1000 : public DioStation {
protected:
    Cr1000() { prefix = "LOG1"; }
    // A logger; `commands` are applied before the client starts.
    void logger(const std::vector<std::string> &commands = {}, const std::string &profile = PROFILE)
    {
        device_at(profile, commands, "cr1000");
    }
    Process &client(const std::string &keys)
    {
        Process &p = start_client("kiv2.cr1000", keys);
        EXPECT_TRUE(wait_last<NET_CR1000_Status>(MSG_CR1000_STATUS, "LOG1",
                                                 [](auto &s) { return s.have_comms == 1; }));
        return p;
    }
    std::vector<NET_CR1000_Instant> instants() const
    {
        return from<NET_CR1000_Instant>(MSG_CR1000_INSTANT, "LOG1");
    }
    // Waits until the logger has been polled `n` more times.
    bool more_polls(size_t n)
    {
        size_t have = occurrences(dev->received(), "RST\r");
        return wait_until([&] { return occurrences(dev->received(), "RST\r") >= have + n; });
    }
    std::vector<std::string> words() const
    {
        std::vector<std::string> out;
        std::string r = dev->received();
        for (size_t at = r.find("SDO,"); at != std::string::npos; at = r.find("SDO,", at + 1))
            out.push_back(r.substr(at, 12));
        return out;
    }
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (auto &e : from<NET_CR1000_ErrorStatus>(MSG_CR1000_ERROR_STATUS, "LOG1"))
            out.push_back(e.error);
        return out;
    }
    void set_do(uint32_t bits, uint32_t mask)
    {
        NET_CR1000_SetDO d = {bits, mask};
        ASSERT_TRUE(probe->send(MSG_CR1000_SET_DO, 0, "LOG1", d));
    }
    void set_by_name(const char *name, bool on)
    {
        NET_IO_DigitalOut o = {};
        strcpy(o.info[0].name, name);
        o.val = on;
        o.mask = 1;
        ASSERT_TRUE(probe->send(MSG_IO_SET_DIGITAL, 1, nullptr, o));
    }
};

const std::string FIXED = "set ai0 1.25\nset ai1 -2.5\nset ai2 3\nset ai3 4.125\nset psu 12.5\nset temp 21.75";

// Four inputs in use: the instant carries them as polled and the rest as missing; the "var"
// children publish input 0 and the temperature as channels; the named outputs' states go out.
TEST_F(Cr1000, PublishesItsInputsAsMessagesAndChannels)
{
    logger(text_lines(FIXED));
    Process &p = client("CountAIChannels = 4\n[LOG1;var]\nQ_Filter = 0\nT_rack = t\nBad = 40\n"
                        "[LOG1;DIO;Pump]\nchan = 3\n[LOG1;DIO;Far]\nchan = 16\n[LOG1;DIO;Fan]\nchan = 1\n");
    ASSERT_TRUE(more(MSG_CR1000_INSTANT, "LOG1", 2));
    ASSERT_TRUE(more(MSG_IO_INSTANT, "LOG1", 1));
    auto statuses = from<NET_CR1000_Status>(MSG_CR1000_STATUS, "LOG1");
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].have_comms, 0);
    EXPECT_EQ(statuses[1].have_comms, 1);
    EXPECT_EQ(dev->received().substr(0, 24), "RST\rRST\rSDO,00000000\rRST");

    NET_CR1000_Instant in = instants().back();
    const double sent[] = {1.25, -2.5, 3, 4.125};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(+in.analog_in.ch[i], sent[i]) << i;
    for (int i = 4; i < 32; ++i)
        EXPECT_EQ(+in.analog_in.ch[i], MISSING_VALUE) << i;
    EXPECT_EQ(+in.analog_in.n_ch, 4);
    EXPECT_EQ(+in.analog_in.psu_volts, 12.5);
    EXPECT_EQ(+in.analog_in.temp, 21.75);
    EXPECT_EQ(+in.dio.n_ch, 2);

    auto io = from<NET_IO_MultiReal>(MSG_IO_INSTANT, "LOG1").back();
    ASSERT_EQ(io.n, 2u); // "Bad = 40" names no input in use
    EXPECT_NE(p.err_text().find("LOG1: channel \"Bad\" left out"), std::string::npos) << p.err_text();
    EXPECT_NE(p.err_text().find("LOG1: digital channel \"Far\" left out"), std::string::npos);
    EXPECT_EQ(p.err_text().find("LOG1: LOG1:"), std::string::npos) << "the title once";
    EXPECT_STREQ(io.chans[0].name, "Q_Filter");
    EXPECT_EQ(+io.chans[0].val, 1.25);
    EXPECT_STREQ(io.chans[1].name, "T_rack");
    EXPECT_EQ(+io.chans[1].val, 21.75);

    set_do(0x8, 0x8);
    ASSERT_TRUE(wait_last<NET_IO_DigitalIn>(MSG_IO_STATE_DIGITAL, "LOG1", [](auto &d) { return d.val == 1; }));
    auto dig = from<NET_IO_DigitalIn>(MSG_IO_STATE_DIGITAL, "LOG1").back();
    EXPECT_STREQ(dig.info[0].name, "Pump");
    EXPECT_STREQ(dig.info[1].name, "Fan");
    EXPECT_STREQ(dig.info[2].name, "");
    p.stop();
    EXPECT_EQ(p.wait_exit(), 0);

    DataFile f = read_data_dir(st.datadir(), "LOG1_");
    EXPECT_EQ(f.header.front(), "!fil;kiv2;revision,$Revision: 3908 $ Sep 12 2012 17:49:55");
    EXPECT_EQ(f.columns["a"], (std::vector<std::string>{"F1", "Q_Filter", "T_rack"}));
    EXPECT_EQ(f.columns["d"], (std::vector<std::string>{"F1", "F2"}));
    EXPECT_EQ(f.columns["m"], (std::vector<std::string>{"T", "V"}));
}

// The console's command and a set by name change the word; what changed between two passes
// goes out in one exchange and one record "d"; a request for the state an output has, or for a
// channel the logger does not have, sends nothing.
TEST_F(Cr1000, OutputsFollowTheCommandAndSetsByName)
{
    logger();
    client("[LOG1;DIO;Valve]\nchan = 4\n[LOG1;DIOMap]\n12 = 0\n");
    set_do(5, 5);
    ASSERT_TRUE(wait_until([&] { return words().size() == 2; }));
    EXPECT_EQ(words().back(), "SDO,00001005"); // wire bit 12 carries output 0 too
    DataFile f;
    ASSERT_TRUE(wait_records("LOG1", "d", [](const auto &r) { return r.size() == 1; }, f));
    EXPECT_EQ(f.value(f.of("d")[0], "F2"), "0005");

    set_by_name("VALVE", true); // names are compared without case
    set_do(0x200, 0x200);
    ASSERT_TRUE(more_polls(3));
    EXPECT_EQ(words(), (std::vector<std::string>{"SDO,00000000", "SDO,00001005", "SDO,00001215"}));

    set_do(0x205, 0x205);
    set_by_name("Valve", true);
    set_by_name("Nothing", false);
    ASSERT_TRUE(more_polls(3));
    EXPECT_EQ(words().size(), 3u);
    ASSERT_TRUE(wait_records("LOG1", "d", [](const auto &r) { return r.size() == 2; }, f));
    EXPECT_EQ(f.value(f.of("d")[1], "F2"), "0215");
}

// InitDO goes out whole at the start of comms and, without ExitDO, again at exit; commands
// given while comms are down take effect at the next start.
TEST_F(Cr1000, InitialWordAtStartAndAtExit)
{
    logger();
    Process &p = client("InitDO = 0F\n");
    EXPECT_EQ(words(), (std::vector<std::string>{"SDO,0000000F"}));
    set_do(0x30, 0x31);
    ASSERT_TRUE(wait_until([&] { return words().size() == 2; }));
    EXPECT_EQ(words().back(), "SDO,0000003E");
    p.stop();
    EXPECT_EQ(p.wait_exit(), 0);
    EXPECT_EQ(words(), (std::vector<std::string>{"SDO,0000000F", "SDO,0000003E", "SDO,0000000F"}));
}

// An error reply sends its text and ends comms; a good exchange clears it again. A short poll
// ends comms without an error text; "NAN" fields are missing values.
TEST_F(Cr1000, ErrorRepliesAndMalformedPolls)
{
    std::string good = "STA,0";
    for (int i = 0; i < 32; ++i)
        good += "," + std::to_string(i);
    good += ",12.5,20.5";
    std::string profile = SimDevice::write_profile(st, "cr1000-err",
        "eol \"\\n\\r\"\nvalue sta \"" + good + "\"\nvalue sda SDA\n"
        "on \"RST\\r\" line \"{sta}\" delay 0.01\non /SDO,[0-9A-F]{8}\\r/ line \"{sda}\" delay 0.01\n");
    logger({}, profile);
    client("CountAIChannels = 32\n");
    struct Case {
        std::string reply, error;
    } cases[] = {
        {"ERR text", "text"},
        {"ERR", "Error response without message"},
        {good.substr(0, good.rfind(',')), ""}, // 35 fields
    };
    size_t lost = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        size_t errs = errors().size();
        dev->must("set sta \"" + c.reply + "\"");
        ASSERT_TRUE(wait_monitor(*probe, "LOG1: Comms lost", ++lost));
        if (!c.error.empty()) {
            ASSERT_GT(errors().size(), errs);
            EXPECT_EQ(errors().back(), c.error);
        } else {
            EXPECT_EQ(errors().back(), "");
        }
        dev->must("set sta \"" + good + "\"");
        ASSERT_TRUE(wait_last<NET_CR1000_Status>(MSG_CR1000_STATUS, "LOG1",
                                                 [](auto &s) { return s.have_comms == 1; }, 60));
        EXPECT_EQ(errors().back(), "");
    }
    std::string nan = good;
    nan.replace(nan.find(",0,") + 3, 1, "NAN");
    dev->must("set sta \"" + nan + "\"");
    ASSERT_TRUE(wait_last<NET_CR1000_Instant>(MSG_CR1000_INSTANT, "LOG1",
                                              [](auto &in) { return in.analog_in.ch[0] == MISSING_VALUE; }));
    EXPECT_EQ(+instants().back().analog_in.ch[1], 1.0);
}

// Counts beyond what the logger and its messages hold stop the client at start.
TEST_F(Cr1000, RefusesCountsItCannotServe)
{
    logger();
    const char *keys[] = {"CountAIChannels = 40\n", "CountAIChannels = -1\n",
                          "CountAIChannels = many\n", "CountDIOChannels = 5\n", "InitDO = XYZ\n"};
    for (const char *k : keys) {
        SCOPED_TRACE(k);
        st.write_config("[LOG1]\nPort = " + dev->port("9600,8,N,1") + "\n" + k);
        Process &p = st.start("kiv2.cr1000", {"LOG1"});
        EXPECT_EQ(p.wait_exit(), 3);
        EXPECT_NE(p.err_text().find("Invalid "), std::string::npos) << p.err_text();
    }
}

} // namespace
