// The pure parts of the uMAC I/O module, Love PID controller and raw serial recorder
// displays: the uMAC rows, state texts, digital word and output commands; the Love PID rows
// and the controller a setpoint dialog offers; the recorder's line buffer.
#include "test_console_globals.h"

#include "lovepid_logic.h"
#include "rawdatarec_logic.h"
#include "umac_logic.h"
#include "util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The record starts zeroed, so fields a test leaves alone read as 0, and each caller alters its
// own copy.
NET_UMAC_Instant umac_instant()
{
    NET_UMAC_Instant in = {};
    in.analog_out.ch[0] = 1.5;
    in.analog_out.ch[1] = -2.25;
    // A port is eight bits and prints as two hex digits, so two ports show 0x00FF as four digits
    // with the leading zeros kept.
    in.dio.bits = 0x00FF;
    in.dio.n_ch = 2;
    return in;
}

TEST(UmacRows, TemperatureVoltageOutputsAndDigitalBits)
{
    NET_UMAC_Instant in = umac_instant();
    NET_UMAC_AnalogIn s = {};
    s.temp = 25.3;
    s.psu_volts = 12.6;
    std::vector<std::string> rows = UMAC_rows(in, s);
    // An ASSERT, because the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Internal temp (C): 25.30");
    EXPECT_EQ(rows[1], "Supply voltage:     12.600");
    EXPECT_EQ(rows[2], "AOT00:  1.5000  AOT01: -2.2500");
    EXPECT_EQ(rows[3], "Dig: 00FF");

    // The word is cut to eight bits per port before printing: 0x1FF on one port becomes 0x1FF &
    // 0xFF = FF. A port count of zero or less leaves the bare label, and nine ports count as four,
    // giving eight digits.
    struct Case {
        uint32_t bits;
        int n_ch;
        const char *dig;
    } cases[] = {
        {0x00FF, 2, "Dig: 00FF"}, {0x12345678, 4, "Dig: 12345678"}, {0x1FF, 1, "Dig: FF"},
        {0xAB, 0, "Dig: "},       {0xAB, -3, "Dig: "},               // no port in use
        {0xDEADBEEF, 9, "Dig: DEADBEEF"},                            // clamped to four ports
    };
    for (const Case &c : cases) {
        in.dio.bits = c.bits;
        in.dio.n_ch = c.n_ch;
        EXPECT_EQ(UMAC_rows(in, s)[3], c.dig) << c.n_ch;
    }
}

TEST(UmacBottomRow, ErrorTextsCommsAndTheModeBar)
{
    // Comms decide the kind of row first: without them it blinks whatever the error, and a
    // non-zero error is added after "NO COMMS: ". With comms, error 0 gives the mode bar and any
    // other code a warning. Negative codes have fixed texts, with a general one for -7, while
    // positive codes are printed as numbers.
    struct Case {
        int err;
        bool comms;
        UMAC_bottom_kind kind;
        const char *text;
    } cases[] = {
        {0, false, UMAC_BOTTOM_BLINK, "NO COMMS"},
        {0, true, UMAC_BOTTOM_BAR, "INSTANT"},
        {-1, true, UMAC_BOTTOM_WARN, "Timeout"},
        {-2, true, UMAC_BOTTOM_WARN, "CRC error"},
        {-3, true, UMAC_BOTTOM_WARN, "Parse error"},
        {-4, true, UMAC_BOTTOM_WARN, "Sequeuence error"},
        {-7, true, UMAC_BOTTOM_WARN, "Unkown error"},
        {12, true, UMAC_BOTTOM_WARN, "uMAC error code: 12"},
        {-4, false, UMAC_BOTTOM_BLINK, "NO COMMS: Sequeuence error"},
        {3, false, UMAC_BOTTOM_BLINK, "NO COMMS: uMAC error code: 3"},
    };
    for (const Case &c : cases) {
        // The third argument is the mode text, which is expected back only when comms are up and
        // the error is 0.
        UMAC_bottom b = UMAC_bottom_row(c.err, c.comms, "INSTANT");
        EXPECT_EQ(b.kind, c.kind) << c.err << c.comms;
        EXPECT_EQ(b.text, c.text) << c.err << c.comms;
    }
}

TEST(UmacDigitalEntry, HexDigitsOnlyCutToThePortsBits)
{
    // A valid entry is masked to eight bits per port, so "1FF" on one port gives 0xFF, and nine
    // digits on four ports are still accepted. A sign or a leading blank is refused, although the
    // strtoul family would take both.
    struct Case {
        const char *text;
        int ports;
        bool ok;
        uint32_t bits;
        const char *back; // the entry's text once checked
    } cases[] = {
        {"FF00", 2, true, 0xFF00, "FF00"},
        {"ff", 2, true, 0xFF, "00FF"},
        {"1FF", 1, true, 0xFF, "FF"},
        {"FFFFFFFF", 4, true, 0xFFFFFFFF, "FFFFFFFF"},
        {"1FFFFFFFF", 4, true, 0xFFFFFFFF, "FFFFFFFF"},
        {"12G4", 2, false, 0, ""},
        {"-1", 2, false, 0, ""},
        {" 12", 2, false, 0, ""},
        {"", 2, false, 0, ""}, // no word: the entry keeps its text rather than clearing
    };
    for (const Case &c : cases) {
        // Cleared for every case, so a value left from the case before cannot satisfy the
        // comparison.
        uint32_t bits = 0;
        EXPECT_EQ(UMAC_do_parse(c.text, c.ports, &bits), c.ok) << c.text;
        // For a refused entry just the return value matters; its bits and back columns are not
        // compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(bits, c.bits) << c.text;
        // Formatting the parsed word pads it to two upper-case digits per port, which is how "ff"
        // on two ports comes back as "00FF".
        EXPECT_EQ(UMAC_do_text(bits, c.ports), c.back) << c.text;
    }
}

TEST(UmacApply, DigitalWordSendsTheChangedBitsOnly)
{
    // Two ports, so sixteen bits count, with the low eight outputs on.
    NET_UMAC_DIO two = {0x00FF, 2};
    struct Case {
        const char *text;
        NET_UMAC_DIO cur;
        bool send;
        // The mask is the new word XOR the current one within the ports in use: 0x01FF ^ 0x00FF =
        // 0x0100. A mask of 0 means there is nothing to send. The bits field carries the whole new
        // word, not just the changed bits.
        uint32_t bits, mask;
    } cases[] = {
        {"FF00", two, true, 0xFF00, 0xFFFF},
        {"00FF", two, false, 0, 0},
        {"01FF", two, true, 0x01FF, 0x0100},
        {"FF", {0x00FF, 0}, false, 0, 0},      // no port
        {"xx", two, false, 0, 0},              // no word
        {"00FF", {0xFF0000FF, 2}, false, 0, 0}, // bits beyond the ports are not touched
    };
    for (const Case &c : cases) {
        NET_UMAC_SetDO cmd = {};
        EXPECT_EQ(UMAC_do_command(c.text, c.cur, &cmd), c.send) << c.text;
        if (c.send) {
            EXPECT_EQ(cmd.bits, c.bits) << c.text;
            EXPECT_EQ(cmd.mask, c.mask) << c.text;
        }
    }
}

TEST(UmacApply, AnalogOutputsGoOnlyWhenTheOperatorChangedThem)
{
    // Two tests must both pass before a value goes out: the text differs from what the dialog
    // opened with, and its value differs from the output in force. Comparing numbers alone would
    // send 1.235 over 1.23456 although nobody typed anything.
    struct Case {
        const char *text, *preset;
        double current;
        bool send;
    } cases[] = {
        {"1.235", "1.235", 1.23456, false},      // left as opened: not re-sent rounded
        {"0.000", "0.000", MISSING_VALUE, false}, // before the first instant
        {"2.000", "1.000", 1.0, true},
        {"2.000", "1.000", 2.0, false},          // already in force
        {"-99.900", "0.000", 0.0, true},
    };
    for (const Case &c : cases) {
        // The first entry is unchanged and yields no command, so the one command expected must
        // carry channel 1, the entry's place in the list and not its place among the commands.
        std::vector<NET_UMAC_SetAO> cmds = UMAC_ao_commands({{"9.000", "9.000", 9.0},
                                                              {c.text, c.preset, c.current}});
        ASSERT_EQ(cmds.size(), c.send ? 1u : 0u) << c.text << " " << c.preset;
        if (c.send) {
            EXPECT_EQ(cmds[0].ch, 1);
            EXPECT_DOUBLE_EQ(double(cmds[0].val), atof(c.text));
        }
    }
}

// Comms are TRUE in all four slots, including those with address 0, so a slot that is left out of
// a result is left out for its address alone.
NET_LOVEPID_Status lovepid_status(uint16_t a0, uint16_t a1, uint16_t a2, uint16_t a3)
{
    NET_LOVEPID_Status s = {};
    const uint16_t addrs[4] = {a0, a1, a2, a3};
    for (int k = 0; k < 4; k++) {
        s.addrs[k] = addrs[k];
        s.have_comms[k] = TRUE;
    }
    return s;
}

TEST(LovepidRows, OneRowPerAddressWithValuesOrCommsState)
{
    // Slots 0 and 2 are in use. Their rows are packed together, so slot 2 appears on window row 3
    // but must still take its values from index 2: 30.25, 3, 7 and 9.126.
    NET_LOVEPID_Status st = lovepid_status(0x31, 0, 0x32, 0);
    NET_LOVEPID_Setpoints sp = {{10.5, 20, 30.25, 40}};
    NET_LOVEPID_Instant in = {0, {1, 2, 3, 4}, {5, 6, 7, 8}};
    NET_LOVEPID_Avg avg = {0, {MISSING_VALUE, MISSING_VALUE, 9.126, MISSING_VALUE}};
    auto text_at = [](const std::vector<LOVEPID_piece> &rows, int row, int col) {
        for (const LOVEPID_piece &p : rows)
            if (p.row == row && p.col == col)
                return p.text;
        return std::string("<none>");
    };
    std::vector<LOVEPID_piece> rows = LOVEPID_rows(st, sp, in, avg);
    EXPECT_EQ(text_at(rows, 1, 1), "Addr");
    EXPECT_EQ(text_at(rows, 1, 6), "     SP");
    EXPECT_EQ(text_at(rows, 1, 33), "Last Avg");
    EXPECT_EQ(text_at(rows, 2, 1), "  31");
    EXPECT_EQ(text_at(rows, 2, 6), "  10.50");
    // A missing average is drawn as seven dashes, the width of a number in that column.
    EXPECT_EQ(text_at(rows, 2, 33), "-------");
    EXPECT_EQ(text_at(rows, 3, 1), "  32");
    EXPECT_EQ(text_at(rows, 3, 6), "  30.25");
    EXPECT_EQ(text_at(rows, 3, 15), "   3.00");
    EXPECT_EQ(text_at(rows, 3, 24), "   7.00");
    EXPECT_EQ(text_at(rows, 3, 33), "   9.13");
    // Two addresses give two rows below the heading; the empty slots leave no blank row behind.
    EXPECT_EQ(text_at(rows, 4, 1), "<none>");

    // One controller loses comms without an error text and the other with one, whose tab must come
    // out as a blank.
    st.have_comms[0] = FALSE;
    st.have_comms[2] = FALSE;
    UTIL_strncpynt(st.error[2].error, "Checksum\tbad", sizeof st.error[2].error);
    rows = LOVEPID_rows(st, sp, in, avg);
    EXPECT_EQ(text_at(rows, 2, 6), "NO COMMS");
    EXPECT_EQ(text_at(rows, 3, 6), "NO COMMS: Checksum bad");
    // The comms text replaces the values, so the last readings of a silent controller are not
    // shown as if current.
    EXPECT_EQ(text_at(rows, 3, 15), "<none>");

    // Rows print the address in lower-case hex padded to four places, the button in upper case
    // padded to three.
    st = lovepid_status(0xabc, 1, 0, 0);
    rows = LOVEPID_rows(st, sp, in, avg);
    EXPECT_EQ(text_at(rows, 2, 1), " abc");
    EXPECT_EQ(text_at(rows, 3, 1), "   1");
    EXPECT_EQ(LOVEPID_addr_button(0xabc), "Address: ABC");
    EXPECT_EQ(LOVEPID_addr_button(0x32), "Address:  32");
}

TEST(LovepidSetpoint, TheOfferedControllerAndTheEntry)
{
    // The last argument is an address, while the result is a slot index, or -1 when no controller
    // is present. A last address of 0 means none and must not match an empty slot: in the first
    // case slot 1 also holds 0, yet slot 0 is offered.
    struct Case {
        NET_LOVEPID_Status st;
        uint16_t last;
        int slot;
    } cases[] = {
        {lovepid_status(0x31, 0, 0x32, 0), 0, 0},    // first present when none sent
        {lovepid_status(0x31, 0, 0x32, 0), 0x32, 2}, // the last sent to
        {lovepid_status(0x31, 0, 0x32, 0x33), 0x40, 3}, // gone: the last present
        {lovepid_status(0, 0x31, 0, 0), 0x31, 1},
        {lovepid_status(0, 0, 0, 0), 0, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LOVEPID_choose_slot(c.st, c.last), c.slot) << c.last;

    EXPECT_EQ(LOVEPID_setpoint_text(12.5), "12.50");
    EXPECT_EQ(LOVEPID_setpoint_text(MISSING_VALUE), "");
    // A number far too large for the entry gives an empty text, as a missing one does.
    EXPECT_EQ(LOVEPID_setpoint_text(1e300), "");
    double v = 0;
    EXPECT_TRUE(LOVEPID_setpoint_value("12.50", &v));
    EXPECT_DOUBLE_EQ(v, 12.5);
    EXPECT_FALSE(LOVEPID_setpoint_value("", &v));
    // Trailing characters refuse the whole entry; the leading 1 is not taken by itself.
    EXPECT_FALSE(LOVEPID_setpoint_value("1x", &v));
}

class RawRecorder : public ::testing::Test {
protected:
    void SetUp() override { RAWDATAREC_screen_init(&s_); }
    // Fills the four slots of a message. Slots without a pair get time -1, which marks them empty,
    // and pairs beyond the fourth would be dropped.
    static NET_RAWDATAREC_Lines lines(std::vector<std::pair<FTIME, std::string>> l)
    {
        NET_RAWDATAREC_Lines m = {};
        for (int k = 0; k < 4; k++) {
            m.lines[k].reptime = k < int(l.size()) ? l[size_t(k)].first : -1.0;
            if (k < int(l.size()))
                UTIL_strncpynt(m.lines[k].line, l[size_t(k)].second.c_str(),
                               sizeof m.lines[k].line);
        }
        return m;
    }
    // Returns a screen row without its trailing blanks. For a blank row find_last_not_of gives
    // npos, and npos + 1 wraps to 0, so the result is an empty string.
    std::string row(int r) const
    {
        std::string t = RAWDATAREC_row(s_, r);
        return t.substr(0, t.find_last_not_of(' ') + 1);
    }
    RAWDATAREC_screen s_;
};

TEST_F(RawRecorder, NewLinesOnlyEarliestFirstStamped)
{
    // The slots arrive in no particular order: 4 comes before 3 here, and the lines must be sorted
    // by time before they are added. The result is the number of lines added.
    EXPECT_EQ(RAWDATAREC_updatelines(&s_, lines({{4, "four"}, {3, "three"}})), 2);
    EXPECT_EQ(row(0), "00:00:03 three");
    EXPECT_EQ(row(1), "00:00:04 four");
    EXPECT_EQ(s_.last_time, 4.0);
    // Slots holding 5, 6, 3 and 4: only 5 and 6, in that order.
    EXPECT_EQ(RAWDATAREC_updatelines(&s_, lines({{5, "five"}, {6, "six"}, {3, "three"},
                                                  {4, "four"}})),
              2);
    EXPECT_EQ(row(2), "00:00:05 five");
    EXPECT_EQ(row(3), "00:00:06 six");
    EXPECT_EQ(row(4), "");
    // A repeat adds nothing and keeps the time.
    EXPECT_EQ(RAWDATAREC_updatelines(&s_, lines({{6, "six"}, {5, "five"}})), 0);
    // A line is new only if its time is later than last_time, so the line stamped 6 is not added
    // twice.
    EXPECT_EQ(s_.last_time, 6.0);
    // cur_line is the row the next line will use, here 4 after rows 0 to 3.
    EXPECT_EQ(s_.cur_line, 4);
    // Empty slots, and times that are no number, show nothing.
    EXPECT_EQ(RAWDATAREC_updatelines(&s_, lines({{-1, "x"}, {NAN, "y"}})), 0);
    // 86399.9 s is 23:59:59, rounded down; a missing time has no stamp.
    RAWDATAREC_addline(&s_, 86399.9, "late", 256);
    // Without a stamp the text starts at the left edge instead of after the eight time characters
    // and a blank.
    RAWDATAREC_addline(&s_, MISSING_VALUE, "untimed", 256);
    EXPECT_EQ(row(4), "23:59:59 late");
    EXPECT_EQ(row(5), "untimed");
}

TEST_F(RawRecorder, LongLinesWrapFromColumnTenAndOldRowsScrollOff)
{
    // A row has 70 columns. The first holds the stamp, a blank and 61 characters; a continuation
    // holds ten blanks and 60. So 150 characters split into 61 + 60 + 29 over three rows.
    std::string text;
    // The running alphabet makes a wrong cut visible: the second row must begin with 'j' (61 % 26
    // = 9) and the third with 'r' (121 % 26 = 17).
    for (int i = 0; i < 150; i++)
        text += char('a' + i % 26);
    RAWDATAREC_addline(&s_, 3600, text.c_str(), 256);
    EXPECT_EQ(row(0), "01:00:00 " + text.substr(0, 61));
    EXPECT_EQ(row(1), std::string(10, ' ') + text.substr(61, 60));
    EXPECT_EQ(row(2), std::string(10, ' ') + text.substr(121));
    EXPECT_EQ(s_.cur_line, 3);
    // A text exactly filling its row takes no empty continuation row.
    RAWDATAREC_addline(&s_, 3601, std::string(61, 'x').c_str(), 256);
    EXPECT_EQ(s_.cur_line, 4);

    for (int i = 0; i < 10; i++)
        RAWDATAREC_addline(&s_, 7200 + i, ("line " + std::to_string(i)).c_str(), 256);
    // 14 rows used: the first two scrolled off the top.
    EXPECT_EQ(row(0), std::string(10, ' ') + text.substr(121));
    // The screen has twelve rows, so the newest line sits on row 11; its time is 7200 + 9 seconds.
    EXPECT_EQ(row(11), "02:00:09 line 9");
    // On a full screen cur_line rests one past the last row, and the next line scrolls the others
    // up before it is written.
    EXPECT_EQ(s_.cur_line, 12);
    // A text without terminator stops at its field; control characters draw as blanks.
    char raw[4] = {'a', '\r', 'b', 'c'};
    // The size argument is the only thing that ends this text, as the array holds no zero byte.
    RAWDATAREC_addline(&s_, MISSING_VALUE, raw, sizeof raw);
    EXPECT_EQ(row(11), "a bc");
    EXPECT_EQ(row(10), "02:00:09 line 9");
}

} // namespace
