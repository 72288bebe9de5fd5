// Port strings: the grammar table of SERIALCOM_breakdown_port_string, the settings written
// back by SERIALCOM_port_params_string, and the records' wire layout.
#include "serialcom.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the grammar table: a port string and the records it must give. When ok is false the
// remaining fields are not looked at.
struct Case {
    const char *text;
    bool ok;
    const char *device;
    DWORD baud;
    // Parity is 0 for none, 1 for odd and 2 for even. Flow is a set of bits, so joined words add
    // up: RTSSEND with CTSGATE gives 0x0C.
    int bits, parity, stop, flow;
};

// The settings follow the last colon, so a by-path name full of colons can still carry them. What
// matters is whether the tail looks like settings: "1.0-port0" does not and stays in the path,
// while "9601" does and is refused as a baud rate, not taken as part of a device name.
const Case g_cases[] = {
    // Defaults and the usual forms.
    {"/dev/ttyUSB0", true, "/dev/ttyUSB0", 9600, 8, 0, 1, 0},
    {"/dev/ttyUSB0:9600,8,N,1", true, "/dev/ttyUSB0", 9600, 8, 0, 1, 0},
    {"/dev/ttyS1:4800", true, "/dev/ttyS1", 4800, 8, 0, 1, 0},
    {"/dev/ttyS1:1200,7,E,2", true, "/dev/ttyS1", 1200, 7, 2, 2, 0},
    {"/dev/ttyS1:19200,8,o,1", true, "/dev/ttyS1", 19200, 8, 1, 1, 0},
    {"/dev/ttyS1:115200,8,even,1", true, "/dev/ttyS1", 115200, 8, 2, 1, 0},
    {"/dev/ttyS1: 2400 , 7 , N , 1 ", true, "/dev/ttyS1", 2400, 7, 0, 1, 0},
    {"/dev/ttyS1:", true, "/dev/ttyS1", 9600, 8, 0, 1, 0},
    // Empty fields keep their defaults.
    {"/dev/ttyS1:,7", true, "/dev/ttyS1", 9600, 7, 0, 1, 0},
    {"/dev/ttyS1:38400,,,2", true, "/dev/ttyS1", 38400, 8, 0, 2, 0},
    // Flow words, as separate fields or joined with '+', any case.
    {"/dev/ttyS1:9600,8,N,1,XONXOFF", true, "/dev/ttyS1", 9600, 8, 0, 1, 0x01},
    {"/dev/ttyS1:9600,8,N,1,rtscts", true, "/dev/ttyS1", 9600, 8, 0, 1, 0x02},
    {"/dev/ttyS1:9600,8,N,1,RTSSEND,CTSGATE", true, "/dev/ttyS1", 9600, 8, 0, 1, 0x0C},
    {"/dev/ttyS1:9600,8,N,1,HW+DTRDCD", true, "/dev/ttyS1", 9600, 8, 0, 1, 0x12},
    {"/dev/ttyS1:9600,8,N,1,xon,none", true, "/dev/ttyS1", 9600, 8, 0, 1, 0x01},
    {"/dev/ttyS1:9600,8,N,1,", true, "/dev/ttyS1", 9600, 8, 0, 1, 0},
    // '=' virtual ports are kept whole, colon and all.
    {"=pipe:7", true, "=pipe:7", 9600, 8, 0, 1, 0},
    {"=", false, "", 0, 0, 0, 0, 0},
    // A colon whose tail is no settings list belongs to the device path.
    {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", true,
     "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", 9600, 8, 0, 1, 0},
    {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.0:4800,7,E,1", true,
     "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.0", 4800, 7, 2, 1, 0},
    // Refused.
    {"", false, "", 0, 0, 0, 0, 0},
    {":9600", false, "", 0, 0, 0, 0, 0},
    {"/dev/ttyS1:9601", false, "", 0, 0, 0, 0, 0},
    {"/dev/ttyS1:9600,9", false, "", 0, 0, 0, 0, 0},
    {"/dev/ttyS1:9600,4", false, "", 0, 0, 0, 0, 0},
    {"/dev/ttyS1:9600,8,X", false, "", 0, 0, 0, 0, 0},
    {"/dev/ttyS1:9600,8,N,3", false, "", 0, 0, 0, 0, 0},
    {"/dev/ttyS1:9600,8,N,1,WHATEVER", false, "", 0, 0, 0, 0, 0},
    {"/dev/ttyS1:99999999999", false, "", 0, 0, 0, 0, 0},
    {"/dev/ttyS1:9600,88", false, "", 0, 0, 0, 0, 0},
};

TEST(SerialPortString, GrammarTable)
{
    for (const Case &c : g_cases) {
        SCOPED_TRACE(c.text);
        SERIALD_connect_params cp;
        SERIALD_port_params pp;
        // Both records are filled with a known pattern, so that a refused text can be seen to have
        // written nothing; four bytes of 0x55 make the baud 0x55555555.
        memset(&cp, 'x', sizeof cp);
        memset(&pp, 0x55, sizeof pp);
        ASSERT_EQ(SERIALCOM_breakdown_port_string(c.text, &cp, &pp), c.ok ? TRUE : FALSE);
        if (!c.ok) {
            // A refused text leaves both records as they were.
            EXPECT_EQ(cp.port_name[0], 'x');
            EXPECT_EQ(pp.baud, 0x55555555u);
            // The expected values of a refused row are placeholders and must not be compared.
            continue;
        }
        EXPECT_STREQ(cp.port_name, c.device);
        EXPECT_EQ(pp.baud, c.baud);
        EXPECT_EQ(pp.bits, c.bits);
        EXPECT_EQ(pp.parity, c.parity);
        EXPECT_EQ(pp.stop_bits, c.stop);
        EXPECT_EQ(pp.flow_cont, c.flow);
    }
}

// 255 characters is the longest device name taken. One more is refused and not cut short, since a
// shortened name could open another device; settings after it make no difference.
TEST(SerialPortString, LongestDeviceFitsAndLongerIsRefused)
{
    SERIALD_connect_params cp;
    SERIALD_port_params pp;
    std::string longest(255, 'a');
    ASSERT_TRUE(SERIALCOM_breakdown_port_string(longest.c_str(), &cp, &pp));
    EXPECT_EQ(std::string(cp.port_name), longest);
    std::string too_long(256, 'a');
    EXPECT_FALSE(SERIALCOM_breakdown_port_string(too_long.c_str(), &cp, &pp));
    EXPECT_FALSE(SERIALCOM_breakdown_port_string((too_long + ":9600").c_str(), &cp, &pp));
    EXPECT_FALSE(SERIALCOM_breakdown_port_string(nullptr, &cp, &pp));
}

// Each record goes to text, behind a device name, and back through the parser. The rows cover 5 to
// 8 bits, all three parities, both stop counts and flow values up to 0x1F, where five bits are set
// at once.
TEST(SerialPortString, SettingsWrittenBackReadTheSame)
{
    const SERIALD_port_params all[] = {
        {9600, 8, 0, 1, 0}, {1200, 7, 2, 2, 0x01}, {4800, 5, 1, 1, 0x1F}, {115200, 6, 0, 2, 0x12}};
    for (const SERIALD_port_params &p : all) {
        char text[64];
        ASSERT_TRUE(SERIALCOM_port_params_string(&p, text, sizeof text));
        SCOPED_TRACE(text);
        SERIALD_connect_params cp;
        SERIALD_port_params back;
        std::string port = std::string("/dev/x:") + text;
        ASSERT_TRUE(SERIALCOM_breakdown_port_string(port.c_str(), &cp, &back));
        // Comparing the bytes covers all the fields together.
        EXPECT_EQ(memcmp(&p, &back, sizeof p), 0);
    }
    char text[64];
    // 0x03 is two flow bits, written as two separate words in order of their bits.
    SERIALD_port_params p = {1200, 7, 2, 2, 0x03};
    ASSERT_TRUE(SERIALCOM_port_params_string(&p, text, sizeof text));
    EXPECT_STREQ(text, "1200,7,E,2,XONXOFF,RTSCTS");
    char tiny[4];
    // Four bytes cannot even hold "1200" and its end mark. The result is an empty string, so a
    // caller that misses the FALSE does not use half a setting.
    EXPECT_FALSE(SERIALCOM_port_params_string(&p, tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
}

TEST(SerialPortString, InterfaceParamsInitialiseAsTheEavesdropperWritesThem)
{
    // Initialised by position, so the order of the members matters as much as their sizes.
    SERIALD_int_params ip = {8192, 8192, TRUE};
    const BYTE *b = reinterpret_cast<const BYTE *>(&ip);
    // Low byte first: 8192 is 0x2000, stored as 0x00 and 0x20. The second size starts at byte 4
    // and the flag at byte 8, so a change in width or order of the members shows up here.
    EXPECT_EQ(b[0] | b[1] << 8, 8192);
    EXPECT_EQ(b[4] | b[5] << 8, 8192);
    EXPECT_EQ(b[8], 1);
}

} // namespace
