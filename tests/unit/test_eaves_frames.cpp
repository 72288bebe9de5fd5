// The eavesdropper's uMAC and Love PID frames: building typed commands, reading commands and
// replies, with the worked examples of the protocols and the malformed frames around them.
#include "lovepid_proto.h"
#include "umac_proto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Both protocols are checked in two directions. Text is turned into frame bytes and compared with
// frames written out by hand, and frames go back through the extract calls, whose result struct
// gives the data, the error flag and the number of bytes used. The uMAC tests then turn the
// extracted parameters into text through the command and response tables. The helpers with_crc,
// translate and reply complete the frames, so that a test states just the bytes it is about. No
// test uses what another one left behind.
unsigned long g_tick = 1;

namespace {

using Bytes = std::vector<BYTE>;

// A uMAC frame from its bytes before the CRC, with the CRC appended low byte first.
Bytes with_crc(Bytes b)
{
    // The CRC covers the frame from the address byte on, so it is taken before its own two bytes
    // are pushed.
    WORD crc = CRC16_calccrc(b.data(), b.size());
    b.push_back((BYTE)crc);
    b.push_back((BYTE)(crc >> 8));
    return b;
}

// A refused line gives length 0 and so an empty vector, which is how the tests recognise a
// refusal. The buffer has the largest frame size because the translator is told no size.
Bytes translate(const char *line, BYTE address = 0, BYTE seq = 0)
{
    BYTE out[DF_UMAC_FRAME_MAX];
    size_t n = DF_UMAC_translateto(line, address, seq, out);
    return Bytes(out, out + n);
}

TEST(EavesUmac, TypedCommandsBecomeFramesWithLengthSequenceAndCrc)
{
    // The third byte counts what follows the first two bytes, without the CRC: five parameters
    // make 11 bytes before the CRC, so it is 9.
    EXPECT_EQ(translate("aicnfg 1 2 3 4 5"),
              with_crc({0x00, 0x01, 0x09, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05}));
    // A line may start with the command code in hexadecimal instead of a name; 01 is the code that
    // aicnfg gives too.
    EXPECT_EQ(translate("01 01 02"), with_crc({0x00, 0x01, 0x06, 0x00, 0x00, 0x01, 0x01, 0x02}));
    // The sequence number sits two bits up in the fourth byte: 31 << 2 = 0x7C.
    EXPECT_EQ(translate("ALARMSTAT", 7, 31), with_crc({0x07, 0x01, 0x04, 0x7C, 0x00, 0x0F}));
    // 1.5 is the float 0x3FC00000, sent low byte first after the two one-byte parameters.
    EXPECT_EQ(translate("aot 1 2 1.5"),
              with_crc({0x00, 0x01, 0x0A, 0x00, 0x00, 0x22, 0x01, 0x02, 0x00, 0x00, 0xC0, 0x3F}));
    EXPECT_EQ(translate("setscale 1 -2 0 -1 0").size(), 6u + 13u + 2u);
    // Refused are lines without a command, with too few parameters, with text that is no number,
    // with values too large for their field (256 in a byte, code 1FF), with a NaN, and with a
    // fraction where an integer is due.
    for (const char *bad : {"", "   ", "ain 1", "0G", "ain 1 x", "ain 1 256", "iaot 1 2 40000",
                            "1FF", "aot 1 2 nan", "ain 1 2.5"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(translate(bad).empty());
    }
    // One code and 503 one-byte parameters make 6 + 503 = 509 bytes, 511 with the CRC. One
    // parameter more must be refused whole, not cut short.
    std::string big = "00";
    for (int i = 0; i < 503; i++)
        big += " 1";
    EXPECT_EQ(translate(big.c_str()).size(), 511u) << "509 bytes before the CRC";
    EXPECT_TRUE(translate((big + " 1").c_str()).empty());
}

TEST(EavesUmac, RepliesAreReadAndPrintedByTheirResponseRow)
{
    const auto &responses = DF_UMAC_responses();
    float values[] = {1.5f, 2.0f, -1.0f};
    // The fifth byte is 1 in a reply and 0 in a command. The length 16 is four header bytes after
    // the first two plus three floats of four bytes.
    Bytes reply = {0x00, 0x01, 16, 0x00, 0x01, 0x09};
    for (float v : values) {
        BYTE b[4];
        // The floats are copied in the host's byte order, which equals the low-byte-first order of
        // the frame on a little-endian machine.
        std::memcpy(b, &v, 4);
        reply.insert(reply.end(), b, b + 4);
    }
    reply = with_crc(reply);
    DF_UMAC_frame f;
    ASSERT_TRUE(DF_UMAC_extract(reply.data(), reply.size(), 0, 0x09, &f));
    EXPECT_EQ(f.used, reply.size());
    EXPECT_EQ(DF_UMAC_printcommand(responses[DF_UMAC_cmdstructfornumber(responses, 0x09)],
                                   f.params, f.n_params),
              "AIN 1.500000 2.000000 -1.000000");
    // An expected code of -1 asks for a command, any other value here for the reply to that code.
    EXPECT_FALSE(DF_UMAC_extract(reply.data(), reply.size(), 0, -1, &f))
        << "a reply is no command";
    EXPECT_FALSE(DF_UMAC_extract(reply.data(), reply.size(), 1, 0x09, &f)) << "other address";
    EXPECT_FALSE(DF_UMAC_extract(reply.data(), reply.size() - 1, 0, 0x09, &f)) << "split";
    // Byte 7 lies inside the first float, so the header still fits and the CRC alone shows the
    // damage.
    reply[7] ^= 1;
    EXPECT_FALSE(DF_UMAC_extract(reply.data(), reply.size(), 0, 0x09, &f)) << "bad CRC";

    // An error reply carries the command's code with bit 7 set, 0x09 | 0x80 = 0x89, and then a
    // two-byte error code. With one byte of it, as in short_error, the frame is refused.
    Bytes error = with_crc({0x00, 0x01, 0x06, 0x7C, 0x01, 0x89, 0x05, 0x00});
    ASSERT_TRUE(DF_UMAC_extract(error.data(), error.size(), 0, 0x09, &f));
    EXPECT_TRUE(f.error);
    EXPECT_EQ(f.error_code, 5);
    EXPECT_EQ(f.seq, 31);
    Bytes short_error = with_crc({0x00, 0x01, 0x05, 0x00, 0x01, 0x89, 0x05});
    EXPECT_FALSE(DF_UMAC_extract(short_error.data(), short_error.size(), 0, 0x09, &f));

    // Codes from 0x80 on carry bit 7 themselves: a reply with the command's own code is no
    // error reply.
    Bytes rev = with_crc({0x00, 0x01, 0x07, 0x00, 0x01, 0xB4, 'v', '1', '2'});
    ASSERT_TRUE(DF_UMAC_extract(rev.data(), rev.size(), 0, 0xB4, &f));
    EXPECT_FALSE(f.error);
    EXPECT_EQ(DF_UMAC_printcommand(responses[DF_UMAC_cmdstructfornumber(responses, 0xB4)],
                                   f.params, f.n_params),
              "REV v12");
    // An unknown code gives row 0, not a negative index.
    EXPECT_EQ(DF_UMAC_cmdstructfornumber(DF_UMAC_commands(), 0x77), 0);
    EXPECT_EQ(DF_UMAC_commands().size(), 44u);
    EXPECT_EQ(DF_UMAC_commands()[43].fmt.size(), 256u);
}

TEST(EavesUmac, CommandsPrintTheValuesTheirBytesHold)
{
    const auto &commands = DF_UMAC_commands();
    Bytes frame = translate("ain 1 2");
    DF_UMAC_frame f;
    ASSERT_TRUE(DF_UMAC_extract(frame.data(), frame.size(), 0, -1, &f));
    EXPECT_EQ(DF_UMAC_printcommand(commands[DF_UMAC_cmdstructfornumber(commands, f.code)],
                                   f.params, f.n_params),
              "AIN 1 2");
    // Row 7 takes two parameters but one byte is held, so printing has to stop at the given count.
    BYTE one = 1;
    EXPECT_EQ(DF_UMAC_printcommand(commands[7], &one, 1), "AIN 1") << "no value past the end";
}

TEST(EavesLovePid, CommandsAreFramedWithLetterAddressAndChecksum)
{
    // A command's checksum adds the address digits and the data but not the letter: 0x33 + 0x31 +
    // 0x50 + 0x56 + 0x31 = 0x13B, sent as 3B. A reply's checksum includes the letter.
    EXPECT_EQ(DF_LOVEPID_translateto("PV1", 0x031, 512), std::string("\x02L31PV13B\x03"));
    EXPECT_EQ(DF_LOVEPID_translateto("X", 0x1A5, 512).substr(0, 4), "\x02OA5");
    // The letter carries the part of the address above its low two digits; from 0x400 on there is
    // none, which X marks.
    struct {
        unsigned addr;
        char letter;
    } letters[] = {{0, 'L'}, {0xFF, 'L'}, {0x100, 'O'}, {0x2FF, 'V'}, {0x3FF, 'E'}, {0x400, 'X'}};
    for (auto c : letters)
        EXPECT_EQ(DF_LOVEPID_ident_char(c.addr), c.letter) << c.addr;
    // Seven bytes surround the data: STX, letter, two digits, two checksum characters and the end
    // byte. So 505 characters just fill 512.
    EXPECT_EQ(DF_LOVEPID_translateto(std::string(505, 'a'), 0x31, 512).size(), 512u);
    EXPECT_TRUE(DF_LOVEPID_translateto(std::string(506, 'a'), 0x31, 512).empty());
}

// A reply from address 031: STX L31, the data, the checksum over letter, digits and data.
std::string reply(const std::string &data, bool lower = false)
{
    unsigned sum = 0;
    for (char c : "L31" + data)
        sum += (unsigned char)c;
    char cs[3];
    // Only the low eight bits are sent: "L31" and "25.0" add up to 0x175, written as 75.
    snprintf(cs, sizeof cs, lower ? "%02x" : "%02X", sum & 0xFF);
    return "\x02L31" + data + cs + "\x06";
}

TEST(EavesLovePid, RepliesAndCommandsAreCheckedAndEndAtTheirEndByte)
{
    DF_LOVEPID_frame f;
    auto read_reply = [&](const std::string &s) {
        return DF_LOVEPID_extractresponse(reinterpret_cast<const BYTE *>(s.data()), s.size(),
                                          0x031, &f);
    };
    auto read_command = [&](const std::string &s, unsigned addr) {
        return DF_LOVEPID_extractcommand(reinterpret_cast<const BYTE *>(s.data()), s.size(),
                                         addr, &f);
    };
    for (bool lower : {false, true}) {
        ASSERT_TRUE(read_reply(reply("25.0", lower) + "x"));
        EXPECT_EQ(f.data, "25.0");
        EXPECT_FALSE(f.error);
        EXPECT_EQ(f.used, reply("25.0").size() - 1) << "the ACK stays";
    }
    ASSERT_TRUE(read_reply(reply("7")));
    EXPECT_EQ(f.data, "7");
    std::string bad = reply("25.0");
    // This changes the first data character and leaves the checksum as it was.
    bad[4] = '3';
    EXPECT_FALSE(read_reply(bad)) << "checksum";
    EXPECT_FALSE(read_reply(reply("25.0").substr(0, 9))) << "no end byte yet";
    // An N after the address marks an error reply, which has no checksum. STX, L31 and N are 5
    // bytes, the text 9 and the ACK 1, so 15 are used; a normal reply leaves its ACK unused.
    ASSERT_TRUE(read_reply("\x02L31NOverrange\x06"));
    EXPECT_TRUE(f.error);
    EXPECT_EQ(f.data, "Overrange");
    EXPECT_EQ(f.used, 15u) << "through the ACK";
    EXPECT_FALSE(read_reply(std::string("\x02L31N\x06", 6))) << "needs seven bytes held";
    ASSERT_TRUE(read_reply(std::string("\x02L31N\x06x", 7)));
    EXPECT_EQ(f.data, "");

    // An end byte at position 4 or 5 leaves no room for the checksum: no frame, whatever the
    // two bytes before it hold.
    EXPECT_FALSE(read_command(std::string("\x02L00\x03\x00\x00", 7), 0));
    EXPECT_FALSE(read_command(std::string("\x02L00\x30\x03\x00", 7), 0));
    EXPECT_FALSE(read_reply(std::string("\x02L31\x06\x00\x00", 7)));

    std::string cmd = DF_LOVEPID_translateto("PV1", 0x031, 512);
    ASSERT_TRUE(read_command(cmd, 0x031));
    EXPECT_EQ(f.data, "PV1");
    EXPECT_EQ(f.used, cmd.size() - 1);
    // Address 0 accepts any address with a valid letter, here V for 0x2A7.
    EXPECT_TRUE(read_command(DF_LOVEPID_translateto("SP", 0x2A7, 512), 0)) << "any at 0";
    EXPECT_FALSE(read_command(DF_LOVEPID_translateto("SP", 0x2A7, 512), 0x031));
    EXPECT_FALSE(read_command(DF_LOVEPID_translateto("SP", 0x500, 512), 0)) << "letter X";
}

// The controllers' two-digit fields read a character that is no digit as 0.
TEST(EavesLovePid, ANonDigitInTheAddressOrChecksumCountsAsZero)
{
    // The sum takes the characters as sent even where the address reads them as 0: 0x4C + 0x33 +
    // 0x47 + 0x50 = 0x116 for "L3GP", so 16.
    const struct {
        const char *frame;
        unsigned addr;
    } cases[] = {
        {"\x02L31PZZ\x06", 0x031}, // "L31P" sums to 0x100: checksum 00
        {"\x02L31P0Z\x06", 0x031},
        {"\x02L3GP16\x06", 0x030}, // address digits "3G": 030
    };
    for (const auto &c : cases) {
        DF_LOVEPID_frame f;
        EXPECT_TRUE(DF_LOVEPID_extractresponse(reinterpret_cast<const BYTE *>(c.frame),
                                               strlen(c.frame), c.addr, &f))
            << c.frame;
        EXPECT_EQ(f.data, "P") << c.frame;
    }
}

TEST(EavesLovePid, AddressesAreThreeHexadecimalDigitsBelow400)
{
    struct {
        const char *text;
        bool ok;
        unsigned addr;
    } cases[] = {{"3ff", true, 0x3FF}, {"031", true, 0x31}, {"", true, 0},
                 {"400", false, 0},    {"12G", false, 0},   {"fff0", false, 0}};
    for (auto c : cases) {
        // The start value 99 shows that a refused text leaves the caller's variable alone, while
        // an empty text is accepted and sets it to 0.
        unsigned addr = 99;
        EXPECT_EQ(DF_LOVEPID_parse_address(c.text, &addr), c.ok) << c.text;
        EXPECT_EQ(addr, c.ok ? c.addr : 99u) << c.text;
    }
}

} // namespace
