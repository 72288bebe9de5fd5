// The datalogger display's pure parts: the top rows, output byte counts beyond the word, the
// mode line and the outputs dialog's hexadecimal word.
#include "test_console_globals.h"

#include "cr1000_logic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const double M = MISSING_VALUE;

TEST(ConsoleDatalogger, TopRowsFromTheRecordShownAndTheOutputBytes)
{
    // The braces set the members not named here to zero, so the three rows depend only on the two
    // values assigned next and on the output word.
    NET_CR1000_AnalogIn a = {};
    a.temp = 25.3;
    a.psu_volts = 12.6;
    // The word is 5 with two output bytes, so the third row shows four digits, 0005.
    NET_CR1000_DIO dio = {5, 2};
    auto rows = CR1000_head_rows(a, dio);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "Internal temp (C): 25.30");
    EXPECT_EQ(rows[1].text, "Supply voltage:    12.60");
    EXPECT_EQ(rows[2].text, "Dig: 0005");
    // A missing reading turns into five dashes, the same width as 25.30, so the row keeps its
    // length.
    a.temp = M;
    EXPECT_EQ(CR1000_head_rows(a, dio)[0].text, "Internal temp (C): -----");

    // Two digits are shown for each output byte, counted from the low end: 0x1234 with one byte
    // gives 34. A count of 9 is held to four bytes, and a count of zero or below leaves the label
    // without digits.
    struct {
        uint32_t bits;
        int n_ch;
        const char *row;
    } cases[] = {{0, 2, "Dig: 0000"},      {0x1234, 1, "Dig: 34"},
                 {0xA1B2C3D4, 4, "Dig: A1B2C3D4"}, {0xA1B2C3D4, 9, "Dig: A1B2C3D4"},
                 {0xFF, 0, "Dig: "},         {0xFF, -3, "Dig: "}};
    for (const auto &c : cases)
        EXPECT_EQ(CR1000_head_rows(a, {c.bits, c.n_ch})[2].text, c.row) << c.n_ch;
}

TEST(ConsoleDatalogger, OutputWordOfTheDialog)
{
    NET_CR1000_SetDO set;
    // Five digits for two bytes: the last four, with the change against the old word.
    ASSERT_TRUE(CR1000_set_do_from("12345", {0x0F0F, 2}, &set));
    EXPECT_EQ(set.bits, 0x2345u);
    // The mask marks the bits that differ from the old word: 0x2345 against 0x0F0F gives 0x2C4A.
    EXPECT_EQ(set.mask, 0x2345u ^ 0x0F0Fu);
    ASSERT_TRUE(CR1000_set_do_from("0005", {0, 2}, &set));
    EXPECT_EQ(set.bits, 0x5u);
    EXPECT_EQ(set.mask, 0x5u);
    ASSERT_TRUE(CR1000_set_do_from("FFFFFFFF", {0x80000001, 4}, &set));
    EXPECT_EQ(set.bits, 0xFFFFFFFFu);
    EXPECT_EQ(set.mask, 0x7FFFFFFEu); // every bit that was clear
    EXPECT_FALSE(CR1000_set_do_from("0F0F", {0x0F0F, 2}, &set)) << "unchanged sends nothing";
    EXPECT_FALSE(CR1000_set_do_from("0F0F", {0, 0}, &set)) << "no output bytes";
    // Text with a character that is not a hexadecimal digit is refused, and so is empty text,
    // which is not taken as zero.
    EXPECT_FALSE(CR1000_set_do_from("00G1", {0, 2}, &set));
    EXPECT_FALSE(CR1000_set_do_from("", {0, 2}, &set));
    EXPECT_EQ(CR1000_out_bytes({0, 9}), 4);
    EXPECT_EQ(CR1000_out_bytes({0, -1}), 0);
}

TEST(ConsoleDatalogger, ModeLineByErrorAndContact)
{
    // Contact is decided first: without it the line blinks and an error is appended to NO COMMS.
    // With contact an error replaces the mode's own text as a warning, and only an empty error
    // leaves INSTANT in the bar.
    struct {
        const char *error;
        bool comms;
        CR1000_mode_kind kind;
        const char *text;
    } cases[] = {
        {"", true, CR1000_MODE_BAR, "INSTANT"},
        {"", false, CR1000_MODE_BLINK, "NO COMMS"},
        {"ERR busy", false, CR1000_MODE_BLINK, "NO COMMS: ERR busy"},
        {"ERR busy", true, CR1000_MODE_WARNING, "ERR busy"},
    };
    for (const auto &c : cases) {
        CR1000_mode_line m = CR1000_mode(c.error, c.comms, "INSTANT");
        EXPECT_EQ(m.kind, c.kind) << c.error << c.comms;
        EXPECT_EQ(m.text, c.text);
    }
}

} // namespace
