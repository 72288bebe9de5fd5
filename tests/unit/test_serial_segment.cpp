// Where a read's segment ends for a terminator set, and the line settings as terminal
// attributes (raw in every case, and read back the same).
#include "seriald_proto.h"
#include "seriald_termios.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs tables of rows through the serial helpers and compares each result. A segment row goes to
// SERIALD_find_segment, whose skip and length cut the segment out of the data while used tells how
// many bytes are finished with. The settings tests turn port parameters into terminal attributes,
// check that these are raw and read them back, then check that a refused setting changes nothing.
struct SegmentCase {
    const char *what;
    std::string data, terms;
    bool skip_empty;
    // True when a terminator closed the segment, false when the data ran out first.
    bool whole;
    std::string segment; // the segment, or the partial one
    // Counts the skipped leading terminators, the segment and the terminators taken after it. A
    // partial segment counts only the skipped ones, so two CRs before "ab" give 2.
    size_t used;
};

// The STX literal is split because the d and a of "data" are hex digits and would extend the
// escape.
const SegmentCase g_segments[] = {
    {"CR", "12.5\r", "\r", true, true, "12.5", 5},
    {"LF", "12.5\n", "\n", true, true, "12.5", 5},
    {"CR LF in a set of both", "12.5\r\n", "\n\r", true, true, "12.5", 6},
    {"LF CR in a set of both", "12.5\n\r", "\n\r", true, true, "12.5", 6},
    {"leading terminators skipped", "\r\n\r\nabc\n", "\n\r", true, true, "abc", 8},
    {"only the terminators at hand are taken", "a\nb\n", "\n\r", true, true, "a", 2},
    {"STX/ETX frame: the text between", "\x02" "data\x03", "\x02\x03", true, true, "data", 6},
    {"partial", "abc", "\r", true, false, "abc", 0},
    {"partial after leading terminators", "\r\rab", "\r", true, false, "ab", 2},
    {"nothing", "", "\r", true, false, "", 0},
    {"empty segments kept when asked", "\n\r", "\n\r", false, true, "", 1},
    {"no skip of leading ones when asked", "\nabc\r", "\n\r", false, true, "", 1},
    {"binary bytes pass", std::string("a\0b\r", 4), "\r", true, true, std::string("a\0b", 3), 4},
};

TEST(SerialSegment, TerminatorSets)
{
    for (const SegmentCase &c : g_segments) {
        SCOPED_TRACE(c.what);
        // No row expects 99, so an output left unwritten makes the row fail.
        size_t skip = 99, length = 99, used = 99;
        const BYTE *data = reinterpret_cast<const BYTE *>(c.data.data());
        const BYTE *terms = reinterpret_cast<const BYTE *>(c.terms.data());
        BOOL whole = SERIALD_find_segment(data, c.data.size(), terms, c.terms.size(),
                                          c.skip_empty, &skip, &length, &used);
        EXPECT_EQ(whole, c.whole ? TRUE : FALSE);
        EXPECT_EQ(c.data.substr(skip, length), c.segment);
        EXPECT_EQ(used, c.used);
    }
}

TEST(SerialTermios, EverySettingIsRawAndReadsBack)
{
    const SERIALD_port_params all[] = {{9600, 8, 0, 1, 0},    {1200, 7, 2, 2, 0},
                                       {4800, 5, 1, 1, 0x01}, {115200, 6, 0, 2, 0x02},
                                       {300, 8, 0, 1, 0x10}};
    for (const SERIALD_port_params &p : all) {
        SCOPED_TRACE(p.baud);
        struct termios t = {};
        // Cooked-mode flags are set first, so the raw check cannot pass merely because the
        // structure began as zeros.
        t.c_iflag = ICRNL | IXON;
        t.c_oflag = OPOST | ONLCR;
        t.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
        ASSERT_TRUE(SERIALD_make_termios(&p, &t));
        EXPECT_TRUE(SERIALD_termios_is_raw(&t));
        SERIALD_port_params back;
        ASSERT_TRUE(SERIALD_read_termios(&t, &back));
        EXPECT_EQ(memcmp(&p, &back, sizeof p), 0);
    }
}

TEST(SerialTermios, RefusedSettingsLeaveTheAttributesAlone)
{
    // Each row spoils one field of 9600, 8, 0, 1, 0, which the test above accepts.
    const SERIALD_port_params bad[] = {
        {9601, 8, 0, 1, 0}, {9600, 9, 0, 1, 0},   {9600, 8, 3, 1, 0},
        {9600, 8, 0, 0, 0}, {9600, 8, 0, 1, 0x20},
    };
    for (const SERIALD_port_params &p : bad) {
        struct termios t = {};
        t.c_lflag = ECHO;
        EXPECT_FALSE(SERIALD_make_termios(&p, &t));
        EXPECT_EQ(t.c_lflag, (tcflag_t)ECHO);
    }
}

} // namespace
