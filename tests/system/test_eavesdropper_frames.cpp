// The eavesdropper's uMAC and Love PID filters on a simulated line: typed commands framed and
// sent, commands of other clients and replies of the device decoded, errors shown, and a
// replay that waits for each reply.
#include "test_eavesdropper.h"

#include <cstring>

using namespace kiv2test;

namespace {

// Bytes as a simulator "send" command, every byte escaped.
std::string send_cmd(const std::string &bytes)
{
    std::string out = "send \"";
    for (unsigned char c : bytes) {
        char esc[8];
        snprintf(esc, sizeof esc, "\\x%02X", c);
        out += esc;
    }
    return out + "\"";
}

// A uMAC frame at address 0: the header, code, parameters and the CRC low byte first.
std::string umac(BYTE type, BYTE code, const std::string &params, int seq = 0)
{
    WORD len = (WORD)((4 + params.size()) | (seq << 10));
    std::string f = {'\0', '\1', (char)(len & 0xFF), (char)(len >> 8), (char)type, (char)code};
    f += params;
    WORD crc = CRC16_calccrc(f.data(), f.size());
    return f + (char)(crc & 0xFF) + (char)(crc >> 8);
}

std::string floats(std::initializer_list<float> values)
{
    std::string out;
    for (float v : values) {
        char b[4];
        std::memcpy(b, &v, 4);
        out.append(b, 4);
    }
    return out;
}

// A Love PID command to address 031.
std::string lovepid_command(const std::string &text)
{
    unsigned sum = 0;
    for (char c : "31" + text)
        sum += (unsigned char)c;
    char cs[3];
    snprintf(cs, sizeof cs, "%02X", sum & 0xFF);
    return "\x02L31" + text + cs + "\x03";
}

// A Love PID reply from address 031.
std::string lovepid_reply(const std::string &data, const char *fmt = "%02X")
{
    unsigned sum = 0;
    for (char c : "L31" + data)
        sum += (unsigned char)c;
    char cs[3];
    snprintf(cs, sizeof cs, fmt, sum & 0xFF);
    return "\x02L31" + data + cs + "\x06";
}

class EavesFrames : public EavesOnPort {
protected:
    // OK in the filter setup with the filter `downs` rows below Raw.
    void choose_filter(int downs, const std::string &name)
    {
        keys({"C-f", "Enter"});
        for (int i = 0; i < downs; i++)
            keys({"Down"});
        keys({"Enter", "Down", "Down", "Enter"});
        ASSERT_TRUE(bar_shows("Mode: " + name)) << bar();
        ASSERT_TRUE(gone("Data filter setup")) << tmux.screen();
    }
    // Ticks "Wait for command responses" in the framed filter's options and closes them.
    void wait_for_replies()
    {
        keys({"C-f", "Down", "Enter"});
        ASSERT_TRUE(shows("[ ] Wait for command responses")) << tmux.screen();
        keys({"Down", "Enter"});
        ASSERT_TRUE(shows("[*] Wait for command responses")) << tmux.screen();
        keys({"C-w", "C-w"});
        ASSERT_TRUE(gone("Data filter setup"));
    }
    void type_line(const std::string &line)
    {
        if (!line.empty())
            text(line);
        keys({"Enter"});
    }
    // The screen's "** " lines.
    size_t errors()
    {
        std::string s = tmux.screen();
        size_t n = 0;
        for (size_t at = s.find("** "); at != std::string::npos; at = s.find("** ", at + 1))
            n++;
        return n;
    }
};

TEST_F(EavesFrames, UmacCommandsAreFramedAndBadOnesRefused)
{
    attach("eol \"\\r\\n\"\n");
    choose_filter(2, "uMAC");
    type_line("aicnfg 1 2 3 4 5");
    std::string want = umac(0, 0x01, "\x01\x02\x03\x04\x05");
    EXPECT_TRUE(received(want)) << dev->command("received");
    EXPECT_TRUE(shows("<- aicnfg 1 2 3 4 5")) << tmux.screen();

    for (const char *bad : {"ain 1", "0G", ""}) {
        size_t before = errors();
        type_line(bad);
        EXPECT_TRUE(wait_until([&] { return errors() == before + 1; })) << bad << tmux.screen();
    }
    EXPECT_TRUE(shows("** Syntax error in command"));
    EXPECT_EQ(dev->received(), want) << "nothing more was sent";
}

TEST_F(EavesFrames, UmacRepliesEchoAndSequenceNumbers)
{
    attach("eol \"\\r\\n\"\n");
    choose_filter(2, "uMAC");
    type_line("ain 1 2");
    ASSERT_TRUE(received(umac(0, 0x09, "\x01\x02")));
    dev->must(send_cmd("junk" + umac(1, 0x09, floats({1.5f, 2.0f, -1.0f}), 31)));
    EXPECT_TRUE(shows("=> AIN 1.500000 2.000000 -1.000000")) << tmux.screen();

    dev->must("clear");
    type_line("ain 1 2");
    EXPECT_TRUE(received(umac(0, 0x09, "\x01\x02", 0))) << "sequence 31 is followed by 0";
    std::string error = umac(1, 0x89, std::string("\x05\x00", 2));
    dev->must(send_cmd(error.substr(0, 5)));
    dev->must(send_cmd(error.substr(5))); // a split frame
    EXPECT_TRUE(tmux.wait_for_screen([](const std::string &s) {
        return s.find("** uMAC Error: 5\n=> AIN\n") != std::string::npos;
    })) << tmux.screen();

    other_writes(umac(0, 0x09, "\x01\x02", 3));
    EXPECT_TRUE(shows("<= AIN 1 2")) << tmux.screen();
}

TEST_F(EavesFrames, UmacReplayWaitsForEachReplyWhenAsked)
{
    attach("eol \"\\r\\n\"\n");
    choose_filter(2, "uMAC");
    ASSERT_NO_FATAL_FAILURE(wait_for_replies());
    write_file(st.path("cmds.log"), "# two reads\r\n<- ain 1 2\r\n=> AIN 1.0\r\n** x\r\n"
                                    "<= ain 3 4\r\n");
    start_replay("cmds.log");
    std::string first = umac(0, 0x09, "\x01\x02");
    ASSERT_TRUE(received(first)) << dev->command("received");
    EXPECT_FALSE(wait_until([&] { return dev->received() != first; }, 1.0))
        << "the second waits for the reply";
    EXPECT_TRUE(bar_shows(" | Replaying"));
    dev->must(send_cmd(umac(1, 0x09, floats({1.0f}), 4)));
    EXPECT_TRUE(received(first + umac(0, 0x09, "\x03\x04", 5))) << dev->command("received");
    EXPECT_TRUE(bar_shows(" | Replaying")) << "the end is read once the last reply came";
    dev->must(send_cmd(umac(1, 0x09, floats({3.0f}), 5)));
    EXPECT_TRUE(bar_lacks(" | Replaying"));
}

TEST_F(EavesFrames, LovePidCommandsRepliesAndErrors)
{
    attach("eol \"\\r\\n\"\n");
    choose_filter(3, "Love PID");
    type_line("PV1");
    EXPECT_TRUE(received("\x02L31PV13B\x03")) << dev->command("received");
    EXPECT_TRUE(shows("<- PV1"));

    dev->must(send_cmd("\x02L31\x03\x30\x30" + lovepid_reply("25.0")));
    EXPECT_TRUE(shows("=> 25.0")) << tmux.screen();
    dev->must(send_cmd(lovepid_reply("26.5", "%02x")));
    EXPECT_TRUE(shows("=> 26.5")) << "lower-case checksum digits: " << tmux.screen();
    std::string bad = lovepid_reply("99.9");
    bad[bad.size() - 2] ^= 1;
    dev->must(send_cmd(bad + "\x02L31NBad command\x06"));
    EXPECT_TRUE(tmux.wait_for_screen([](const std::string &s) {
        return s.find("** LovePID Error: Bad command\n=> <NULL>\n") != std::string::npos;
    })) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("99.9"), std::string::npos) << "a bad checksum is no reply";

    other_writes(lovepid_command("SP1"));
    EXPECT_TRUE(shows("<= SP1")) << tmux.screen();

    // Address 1A5: letter O, digits A5.
    keys({"C-f", "Down", "Enter"});
    ASSERT_TRUE(shows("Address: 031")) << tmux.screen();
    keys({"C-u"});
    text("1a5");
    keys({"Enter"});
    ASSERT_TRUE(shows("Address: 1A5")) << tmux.screen();
    keys({"C-w", "C-w"});
    ASSERT_TRUE(gone("Data filter setup"));
    dev->must("clear");
    type_line("PV1");
    EXPECT_TRUE(wait_until([&] { return dev->received().rfind("\x02OA5PV1", 0) == 0; }))
        << dev->command("received");
}

// The Love PID filter shares the framed filters' sending and replay: a command too long to
// frame is refused, and a replay with the wait option sends each command after the reply.
TEST_F(EavesFrames, LovePidRefusesUnframableCommandsAndReplayWaitsForEachReply)
{
    attach("eol \"\\r\\n\"\n");
    choose_filter(3, "Love PID");
    type_line(std::string(506, 'a')); // with address, checksum and ends: 513 bytes
    EXPECT_TRUE(shows("** Syntax error in command")) << tmux.screen();

    ASSERT_NO_FATAL_FAILURE(wait_for_replies());
    write_file(st.path("cmds.log"), "<- PV1\r\n=> 25.0\r\n<= SP1\r\n");
    start_replay("cmds.log");
    std::string first = lovepid_command("PV1");
    ASSERT_TRUE(received(first)) << dev->command("received");
    EXPECT_FALSE(wait_until([&] { return dev->received() != first; }, 1.0))
        << "the second waits for the reply";
    dev->must(send_cmd(lovepid_reply("25.0")));
    EXPECT_TRUE(received(first + lovepid_command("SP1"))) << dev->command("received");
    EXPECT_TRUE(shows("<- SP1")) << tmux.screen();
}

// A replayed line that holds a NUL byte goes out in no filter: its start is not sent as if it
// were the whole line ("a" is the uMAC code 0A); the next line goes out as usual.
TEST_F(EavesFrames, ReplayLinesWithANulAreRefusedInEveryFilter)
{
    attach("eol \"\\r\\n\"\n");
    write_file(st.path("nul.txt"), std::string("a\0b\n", 4) + "<- 01 02\n");
    const struct {
        const char *name;
        std::string sent; // what the second line sends
    } filters[] = {
        {"Line by line", "01 02\r\n"},
        {"uMAC", umac(0, 0x01, "\x02")},
        {"Love PID", lovepid_command("01 02")},
    };
    for (const auto &f : filters) {
        SCOPED_TRACE(f.name);
        dev->must("clear");
        choose_filter(1, f.name); // the type list opens on the filter before it
        start_replay("nul.txt");
        EXPECT_TRUE(bar_lacks(" | Replaying")) << bar();
        EXPECT_TRUE(shows("** Line with a NUL byte not sent")) << tmux.screen();
        EXPECT_TRUE(received(f.sent)) << dev->command("received");
    }
}

// The simulated module and controller answer what the filters send.
TEST_F(EavesFrames, UmacModuleAnswersTypedAndReplayedCommands)
{
    attach_profile(KIV2_SOURCE_DIR "/sim/profiles/umac.sim");
    choose_filter(2, "uMAC");
    type_line("ain 1 2");
    EXPECT_TRUE(shows("=> AIN 1.500000 2.000000 -1.000000")) << tmux.screen();
    dev->must("set error 5");
    type_line("ain 1 2");
    EXPECT_TRUE(tmux.wait_for_screen([](const std::string &s) {
        return s.find("** uMAC Error: 5\n=> AIN\n") != std::string::npos;
    })) << tmux.screen();
    dev->must("set error 0");
    dev->must("set ain 7");

    keys({"C-f", "Down", "Enter", "Down", "Enter", "C-w", "C-w"}); // wait for replies
    ASSERT_TRUE(gone("Data filter setup"));
    write_file(st.path("three.txt"), "ain 1 1\nain 1 2\nain 1 3\n");
    start_replay("three.txt");
    EXPECT_TRUE(bar_lacks(" | Replaying")) << bar();
    EXPECT_TRUE(tmux.wait_for_screen([](const std::string &s) {
        return s.find("<- ain 1 1\n=> AIN 7.000000\n<- ain 1 2\n=> AIN 7.000000\n"
                      "<- ain 1 3\n=> AIN 7.000000\n") != std::string::npos;
    })) << tmux.screen();
}

TEST_F(EavesFrames, LovePidControllerAnswersAndReportsErrors)
{
    attach_profile(KIV2_SOURCE_DIR "/sim/profiles/lovepid.sim");
    choose_filter(3, "Love PID");
    type_line("PV1");
    EXPECT_TRUE(shows("=> 25.0")) << tmux.screen();
    dev->must(R"(set error "Bad command")");
    type_line("SP1");
    EXPECT_TRUE(tmux.wait_for_screen([](const std::string &s) {
        return s.find("<- SP1\n** LovePID Error: Bad command\n=> <NULL>\n") != std::string::npos;
    })) << tmux.screen();
}

} // namespace
