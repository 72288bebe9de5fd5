// The external programs' line form: header lines, message lines, and the parser of the lines
// a child writes, which takes a line whole or refuses it whole.
#include "external_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct GoodLine {
    const char *line;
    int type;
    // The flags after parsing, not as written. An empty destination sets the lowest bit, so 0
    // becomes 0x1 and 0x00000002 becomes 0x3; with a destination the written value stays.
    DWORD flags;
    const char *dest;
};

// The flags are hexadecimal with or without 0x, and leading zeros do not count towards the 32-bit
// limit. A carriage return at the end is dropped, and columns after the flags are ignored for a
// type that has no data.
TEST(ControlLine, MessagesWithoutDataParse)
{
    const GoodLine cases[] = {
        {"MSG_LOG_FLUSH,anyone,,0", MSG_LOG_FLUSH, 0x1, ""},
        {"MSG_LOG_FLUSH,anyone,FLUSH,0", MSG_LOG_FLUSH, 0x0, "FLUSH"},
        {"MSG_LOG_FLUSH,,FLUSH,0x10", MSG_LOG_FLUSH, 0x10, "FLUSH"},
        {"MSG_LOG_FLUSH,x,FLUSH,0X1f", MSG_LOG_FLUSH, 0x1f, "FLUSH"},
        {"MSG_LOG_FLUSH,x,FLUSH,FFFFFFFF", MSG_LOG_FLUSH, 0xffffffff, "FLUSH"},
        {"MSG_LOG_FLUSH,x,FLUSH,000000003", MSG_LOG_FLUSH, 0x3, "FLUSH"},
        {"MSG_LOG_FLUSH,x,,0x00000002,fields,after,the,flags", MSG_LOG_FLUSH, 0x3, ""},
        {"MSG_TEST_TWO,x,KIV-CONTROL,7\r", MSG_TEST_TWO, 0x7, "KIV-CONTROL"},
        {"MSG_TEST_TWO,x,P\\\\OBE,7", MSG_TEST_TWO, 0x7, "P\\OBE"}, // escaped as a text
        {"MSG_TEST_TWO,x,A\\x2cB,7", MSG_TEST_TWO, 0x7, "A,B"},
    };
    for (const GoodLine &c : cases) {
        SCOPED_TRACE(c.line);
        EXTERNAL_line_msg m;
        std::string error;
        // Has to be an assertion that ends the test: the next line follows m.msg, which a refused
        // line need not have set.
        ASSERT_TRUE(EXTERNAL_parse_line(c.line, &m, error)) << error;
        EXPECT_EQ(m.msg->msg, c.type);
        EXPECT_EQ(m.flags, c.flags);
        EXPECT_EQ(m.dest, c.dest);
        EXPECT_TRUE(m.data.empty());
        EXPECT_EQ(m.ds_name, nullptr);
    }
}

// The data columns follow the flags in the order of the structure's fields. The text is split at
// commas first and unescaped afterwards, so \x2C can put a comma into the name without starting a
// new column.
TEST(ControlLine, MessageWithDataParses)
{
    EXTERNAL_line_msg m;
    std::string error;
    ASSERT_TRUE(EXTERNAL_parse_line("MSG_IO_SET_REAL,me,,0,Heater\\x2C1,42.5", &m, error)) << error;
    EXPECT_EQ(m.msg->msg, MSG_IO_SET_REAL);
    EXPECT_EQ(m.flags, 1u);
    EXPECT_STREQ(m.ds_name, "NET_IO_Real");
    // The size is settled before the copy below, which reads a whole NET_IO_Real from the buffer.
    ASSERT_EQ(m.data.size(), sizeof(NET_IO_Real));
    NET_IO_Real r;
    memcpy(&r, m.data.data(), sizeof r);
    EXPECT_STREQ(r.name, "Heater,1");
    EXPECT_EQ(r.val, 42.5);
}

struct BadLine {
    // A std::string rather than a char pointer, because one of the lines holds a zero byte in its
    // middle.
    std::string line;
    std::string error; // the whole report expected
};

// The whole report is compared, including the quoted line. Control characters show up there as
// escapes, so an escape byte reads \x1b and cannot act on a terminal that prints the report. Type
// names are matched with case, which is why msg_log_flush is unknown.
TEST(ControlLine, BadLinesAreRefusedWithTheirReport)
{
    // One character more than the 31 a destination may have.
    const std::string long_dest(32, 'D');
    const BadLine cases[] = {
        {"", "Error parsing message: "},
        {"\r", "Error parsing message: "},
        {"MSG_NO_SUCH,a,,0", "Unable to find message MSG_NO_SUCH, from string: MSG_NO_SUCH,a,,0"},
        {",a,,0", "Unable to find message , from string: ,a,,0"},
        {"msg_log_flush,a,,0", "Unable to find message msg_log_flush, from string: msg_log_flush,a,,0"},
        {"MSG_LOG_FLUSH", "Error parsing message: MSG_LOG_FLUSH"},
        {"MSG_LOG_FLUSH,src", "Error parsing message: MSG_LOG_FLUSH,src"},
        {"MSG_LOG_FLUSH,src,dest", "Error parsing message: MSG_LOG_FLUSH,src,dest"},
        {"MSG_LOG_FLUSH,src,dest,", "Error parsing message: MSG_LOG_FLUSH,src,dest,"},
        {"MSG_LOG_FLUSH,src,,,", "Error parsing message: MSG_LOG_FLUSH,src,,,"},
        {"MSG_LOG_FLUSH,src,,0x", "Error parsing message: MSG_LOG_FLUSH,src,,0x: the flags are not "
                                  "a hexadecimal number of 32 bits"},
        {"MSG_LOG_FLUSH,src,,zz", "Error parsing message: MSG_LOG_FLUSH,src,,zz: the flags are not "
                                  "a hexadecimal number of 32 bits"},
        {"MSG_LOG_FLUSH,src,,-1", "Error parsing message: MSG_LOG_FLUSH,src,,-1: the flags are not "
                                  "a hexadecimal number of 32 bits"},
        {"MSG_LOG_FLUSH,src,, 1", "Error parsing message: MSG_LOG_FLUSH,src,, 1: the flags are not "
                                  "a hexadecimal number of 32 bits"},
        {"MSG_LOG_FLUSH,src,,100000000", "Error parsing message: MSG_LOG_FLUSH,src,,100000000: the "
                                         "flags are not a hexadecimal number of 32 bits"},
        {"MSG_LOG_FLUSH,src," + long_dest + ",0",
         "Error parsing message: MSG_LOG_FLUSH,src," + long_dest +
             ",0: the destination is longer than 31 characters"},
        {std::string("MSG_LOG_FLUSH,src,\0,0", 21),
         "Error parsing message: MSG_LOG_FLUSH,src,\\x00,0: the line holds a zero byte"},
        {"MSG_\x1b[2J,a,,0", "Unable to find message MSG_\\x1b[2J, from string: MSG_\\x1b[2J,a,,0"},
        {"MSG_LOG_FLUSH,src,\t,0", "Error parsing message: MSG_LOG_FLUSH,src,\\x09,0: the "
                                   "destination: raw control character in text"},
        {"MSG_LOG_FLUSH,src,A\\q,0", "Error parsing message: MSG_LOG_FLUSH,src,A\\q,0: the "
                                      "destination: unknown escape in text"},
    };
    for (const BadLine &c : cases) {
        SCOPED_TRACE(c.line);
        EXTERNAL_line_msg m;
        std::string error;
        EXPECT_FALSE(EXTERNAL_parse_line(c.line, &m, error));
        EXPECT_EQ(error, c.error);
    }
}

// The type is known and the flags are fine in all of these, so the refusal comes from the data
// columns. The exact reason is left open; the test asks only that there is one.
TEST(ControlLine, BadValuesAreRefusedWhole)
{
    const char *cases[] = {
        "MSG_IO_SET_REAL,src,,0",                   // no columns at all
        "MSG_IO_SET_REAL,src,,0,Heater1",           // a column missing
        "MSG_IO_SET_REAL,src,,0,Heater1,1,2",       // a column too many
        "MSG_IO_SET_REAL,src,,0,Heater1,forty",     // a value that is no number
        "MSG_IO_SET_REAL,src,,0,Heater1,1e999",     // out of range
        "MSG_IO_SET_REAL,src,,0,"                   // a text longer than its field
        "abcdefghijklmnopqrstuvwxyz0123456,1",
    };
    for (const char *line : cases) {
        SCOPED_TRACE(line);
        EXTERNAL_line_msg m;
        std::string error;
        EXPECT_FALSE(EXTERNAL_parse_line(line, &m, error));
        // rfind with position 0 tests for a prefix: the report starts with the quoted line and a
        // colon.
        EXPECT_EQ(error.rfind(std::string("Error parsing message: ") + line + ": ", 0), 0u) << error;
        // The 2 stands for the ": " after the quoted line, so the report has to go on with at
        // least one more character.
        EXPECT_GT(error.size(), strlen("Error parsing message: ") + strlen(line) + 2);
    }
}

TEST(ControlLine, LongLinesAreTakenWholeAndQuotedShort)
{
    // A monitor text of 8000 characters makes a line twice the bridge's first buffer.
    std::string text(8000, 'x');
    // The 0 is the flags column of the line; the 1 after it is already the first data column and
    // ends up in mm.flags.
    std::string line = "MSG_LOG_MONITOR,src,,0,1,1700000000," + text;
    EXTERNAL_line_msg m;
    std::string error;
    ASSERT_TRUE(EXTERNAL_parse_line(line, &m, error)) << error;
    NET_LOG_MonitorMessage mm;
    // Checked before the copy, as memcpy takes the full size of the structure whatever the line's
    // length was.
    ASSERT_EQ(m.data.size(), sizeof mm);
    memcpy(&mm, m.data.data(), sizeof mm);
    EXPECT_EQ(std::string(mm.msg), text);
    EXPECT_EQ(mm.flags, 1);

    // A report quotes only the start of a long line, and says how long it was.
    std::string bad = "MSG_UNKNOWN_" + std::string(10000, 'Y') + ",a,,0";
    EXPECT_FALSE(EXTERNAL_parse_line(bad, &m, error));
    // The bad line has 12 + 10000 + 5 = 10017 bytes, so the report has to contain "(10017 bytes)"
    // while staying under 600 characters itself.
    EXPECT_LT(error.size(), 600u);
    EXPECT_NE(error.find("(" + std::to_string(bad.size()) + " bytes)"), std::string::npos) << error;
}

// A header line is the type's name, three fixed column titles and then the structure's field
// names. A type without data ends after FLAGS.
TEST(ControlLine, HeaderLines)
{
    std::string line;
    ASSERT_TRUE(EXTERNAL_format_header(NETPACK_find_msg_by_type(MSG_LOG_FLUSH), line));
    EXPECT_EQ(line, "MSG_LOG_FLUSH,SOURCE,DESTINATION,FLAGS");
    ASSERT_TRUE(EXTERNAL_format_header(NETPACK_find_msg_by_type(MSG_IO_SET_REAL), line));
    EXPECT_EQ(line, "MSG_IO_SET_REAL,SOURCE,DESTINATION,FLAGS,name,val");

    // Every type of the catalogue gets its header line: every structure it names is known.
    for (size_t i = 0; i < _nmsg_list_count_ext; ++i)
        EXPECT_TRUE(EXTERNAL_format_header(&_nmsg_list_ext[i], line)) << _nmsg_list_ext[i].name;

    // A type that names a structure the library does not know gets none.
    NETMSG_entry unknown = {MSG_IO_SET_REAL, "MSG_IO_SET_REAL", "", "NET_NO_SUCH_Struct"};
    EXPECT_FALSE(EXTERNAL_format_header(&unknown, line));
}

// The flags are written as 0x and eight uppercase digits. An empty destination stays as an empty
// column, so the position of the later columns does not depend on it.
TEST(ControlLine, MessageLines)
{
    std::string line;
    const NETMSG_entry *flush = NETPACK_find_msg_by_type(MSG_LOG_FLUSH);
    // A type without data is formatted with neither a structure description nor a record.
    ASSERT_TRUE(EXTERNAL_format_message(flush, "FLUSH", "", 1, nullptr, nullptr, line));
    EXPECT_EQ(line, "MSG_LOG_FLUSH,FLUSH,,0x00000001");

    NET_IO_Real r{};
    strcpy(r.name, "Heater1");
    r.val = 42.5;
    const NETMSG_entry *set = NETPACK_find_msg_by_type(MSG_IO_SET_REAL);
    const NETDSD_entry *ds = NETPACK_find_ds("NET_IO_Real");
    ASSERT_TRUE(EXTERNAL_format_message(set, "KIV-CONTROL", "IOLOAD", 0xABCDEF01, ds, &r, line));
    EXPECT_EQ(line, "MSG_IO_SET_REAL,KIV-CONTROL,IOLOAD,0xABCDEF01,Heater1,42.5");

    // Source and destination are escaped like texts: every comma splits a column.
    ASSERT_TRUE(EXTERNAL_format_message(set, "A,B\nC", "D\\\"E", 1, ds, &r, line));
    // The comma becomes \x2c, the newline \n, the backslash is doubled and the quote becomes \x22.
    // None of them is left bare, so the line still splits into the same number of columns.
    EXPECT_EQ(line, "MSG_IO_SET_REAL,A\\x2cB\\nC,D\\\\\\x22E,0x00000001,Heater1,42.5");
    ASSERT_TRUE(EXTERNAL_format_message(flush, "\x1b[2J", "", 1, nullptr, nullptr, line));
    EXPECT_EQ(line, "MSG_LOG_FLUSH,\\x1b[2J,,0x00000001");
}

// Formats a record and parses the line back. The values are chosen to be hard on their columns: an
// unsigned number above the signed range, a fraction of a second, a text with comma, backslash and
// newline, and a very small double.
TEST(ControlLine, EveryKindOfColumnGoesRoundTrip)
{
    // Zeroed as a whole, because the comparison at the end also covers the fields and array
    // elements that are not set below.
    NET_TEST_Kinds k{};
    k.b = 1;
    k.c = 'q';
    k.s = -12345;
    k.ui = 4000000000u;
    k.ft = 1700000000.25;
    k.d = MISSING_VALUE;
    // Only one element in the middle is set, so a column that lands one place off shows up in the
    // comparison.
    k.af[2] = -0.5f;
    strcpy(k.str, "a,b\\c\n");
    k.bin[4] = 0xFF;
    strcpy(k.one.name, "one");
    k.one.val = 1e-300;
    k.locks[1].id = -7;
    const NETMSG_entry *msg = NETPACK_find_msg_by_type(MSG_TEST_ONE);
    std::string line;
    ASSERT_TRUE(EXTERNAL_format_message(msg, "SRC", "DEST", 0x3, NETPACK_find_ds("NET_TEST_Kinds"),
                                        &k, line));
    EXTERNAL_line_msg m;
    std::string error;
    ASSERT_TRUE(EXTERNAL_parse_line(line, &m, error)) << error;
    EXPECT_EQ(m.msg->msg, MSG_TEST_ONE);
    EXPECT_EQ(m.flags, 0x3u);
    EXPECT_EQ(m.dest, "DEST");
    ASSERT_EQ(m.data.size(), sizeof k);
    // Compares bytes, not printed values: a double that lost digits on its way through the text
    // would fail here.
    EXPECT_EQ(memcmp(m.data.data(), &k, sizeof k), 0);
}

} // namespace
