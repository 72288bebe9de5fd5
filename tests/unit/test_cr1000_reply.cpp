// The datalogger's replies and output word without a line: error texts, the poll's fields and
// the wire word through the output map.
#include "cr1000/cr1000_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cr1000Reply, ErrorText)
{
    struct Case {
        const char *reply;
        bool error;
        const char *text;
    } cases[] = {
        {"ERR text", true, "text"},
        {"ERR,busy now", true, "busy now"},
        {"ERR", true, "Error response without message"},
        {"ERR ", true, "Error response without message"},
        {"STA,0", false, ""},
        {"SDA", false, ""},
        {"ER", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        char text[64] = "";
        EXPECT_EQ(bool(CR1000_error_text(c.reply, text, sizeof text)), c.error);
        EXPECT_STREQ(text, c.text);
    }
    char text[64];
    std::string longer = "ERR " + std::string(100, 'x');
    ASSERT_TRUE(CR1000_error_text(longer.c_str(), text, sizeof text));
    EXPECT_EQ(std::string(text), std::string(63, 'x'));
}

std::string poll_line(int fields)
{
    std::string s = "STA";
    for (int i = 1; i < fields; ++i)
        s += "," + std::to_string(i - 1);
    return s;
}

TEST(Cr1000Reply, PollFields)
{
    CR1000_poll p;
    for (double &v : p.ai)
        v = -7;
    ASSERT_TRUE(CR1000_parse_poll(poll_line(36).c_str(), 4, &p));
    EXPECT_EQ(p.ai[0], 1); // field 1 is not used
    EXPECT_EQ(p.ai[3], 4);
    EXPECT_EQ(p.ai[4], -7); // inputs not in use keep what they held
    EXPECT_EQ(p.psu_volts, 33);
    EXPECT_EQ(p.temp, 34);

    const struct {
        std::string reply;
        bool ok;
    } cases[] = {
        {poll_line(35), false},
        {poll_line(37), true}, // more fields than needed
        {"STA", false},
        {"SDA," + poll_line(36).substr(4), false},
        {"STA,0" + std::string(",", 1) + std::string(40, '1') + poll_line(35).substr(5), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(bool(CR1000_parse_poll(c.reply.c_str(), 32, &p)), c.ok);
    }
    std::string nan = poll_line(36);
    nan.replace(nan.find(",1,"), 3, ",NAN,");
    ASSERT_TRUE(CR1000_parse_poll(nan.c_str(), 32, &p));
    EXPECT_EQ(p.ai[0], MISSING_VALUE);
    EXPECT_EQ(p.ai[1], 2);
}

TEST(Cr1000Reply, WireWord)
{
    int map[32];
    for (int p = 0; p < 32; ++p)
        map[p] = p;
    EXPECT_EQ(CR1000_wire_word(0x0F, map, 2), 0x0Fu);
    EXPECT_EQ(CR1000_wire_word(0x1FFFF, map, 2), 0xFFFFu); // outputs beyond the ports are cut
    EXPECT_EQ(CR1000_wire_word(0xFFFFFFFFu, map, 4), 0xFFFFFFFFu);
    map[3] = 0; // wire bit 3 carries output 0, as wire bit 0 still does
    EXPECT_EQ(CR1000_wire_word(0x1, map, 1), 0x9u);
    EXPECT_EQ(CR1000_wire_word(0x8, map, 1), 0x0u);
    EXPECT_EQ(CR1000_output_mask(1), 0xFFu);
    EXPECT_EQ(CR1000_output_mask(4), 0xFFFFFFFFu);
    EXPECT_EQ(CR1000_output_mask(0), 0u);
}

} // namespace
