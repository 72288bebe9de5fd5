// The datalogger display's pure parts and the paged list it shares with the analog-input
// window: pages of channels and variables, counts beyond the arrays, the mode line, the
// output bytes and the outputs dialog's hexadecimal word.
#include "test_console_globals.h"

#include "ainpage_logic.h"
#include "cr1000_logic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <curses.h>
#include <string>

namespace {

const double M = MISSING_VALUE;

std::vector<std::string> texts(const AINPAGE_page &pg)
{
    std::vector<std::string> out;
    for (const ROWTEXT_piece &p : pg.pieces)
        out.push_back(std::to_string(p.row) + "," + std::to_string(p.col) + ":" + p.text);
    return out;
}

TEST(ConsoleDatalogger, TwentyFourChannelsGiveTwoPagesOfTwentyOne)
{
    double ch[32];
    for (int i = 0; i < 32; i++)
        ch[i] = i < 24 ? i + 0.25 : M;
    // The datalogger's list: rows 4 to 10 of its 13.
    AINPAGE_page first = AINPAGE_channels(ch, 24, 32, 0, 4, 7);
    EXPECT_EQ(first.pages, 2);
    ASSERT_EQ(first.pieces.size(), 21u);
    EXPECT_EQ(texts(first)[0], "4,1:I00:   0.2500");
    EXPECT_EQ(texts(first)[1], "4,18:I01:   1.2500");
    EXPECT_EQ(texts(first)[2], "4,35:I02:   2.2500");
    EXPECT_EQ(texts(first)[3], "5,1:I03:   3.2500");
    EXPECT_EQ(texts(first)[20], "10,35:I20:  20.2500");

    // Page Down past the last page stays on page 2; above the first goes back to it.
    for (int asked : {1, 2, 9}) {
        AINPAGE_page last = AINPAGE_channels(ch, 24, 32, asked, 4, 7);
        EXPECT_EQ(last.page, 1) << asked;
        EXPECT_EQ(texts(last), (std::vector<std::string>{"4,1:I21:  21.2500", "4,18:I22:  22.2500",
                                                         "4,35:I23:  23.2500"}));
    }
    EXPECT_EQ(AINPAGE_channels(ch, 24, 32, -3, 4, 7).page, 0);
    EXPECT_STREQ(AINPAGE_mode_text(AINALL_AM_INSTANT, 2), "INSTANT: PRESS PGUP/PGDN TO SCROLL");
    EXPECT_STREQ(AINPAGE_mode_text(AINALL_AM_RUNNING_AVG, 2), "R. AVG: PRESS PGUP/PGDN TO SCROLL");
    EXPECT_STREQ(AINPAGE_mode_text(AINALL_AM_AVG, 1), "LAST AVG");
    EXPECT_STREQ(AINPAGE_mode_text(AINALL_AM_INSTANT, 0), "INSTANT");
}

TEST(ConsoleDatalogger, ChannelCountsBeyondTheArrayAreClamped)
{
    double ch[32];
    for (int i = 0; i < 32; i++)
        ch[i] = i;
    struct {
        int n_ch;
        size_t shown;
        int pages;
    } cases[] = {{40, 32, 2}, {INT32_MAX, 32, 2}, {-5, 0, 0}, {0, 0, 0}, {3, 3, 1}};
    for (const auto &c : cases) {
        // Page 1 of a list that has two: the 11 after the first 21.
        AINPAGE_page pg = AINPAGE_channels(ch, c.n_ch, 32, 0, 4, 7);
        EXPECT_EQ(pg.pages, c.pages) << c.n_ch;
        size_t total = pg.pieces.size();
        if (pg.pages == 2)
            total += AINPAGE_channels(ch, c.n_ch, 32, 1, 4, 7).pieces.size();
        EXPECT_EQ(total, c.shown) << c.n_ch;
    }
    // A window too low for any row shows nothing and has no page.
    EXPECT_EQ(AINPAGE_channels(ch, 24, 32, 0, 4, 0).pages, 0);
    EXPECT_TRUE(AINPAGE_channels(ch, 24, 32, 0, 4, -2).pieces.empty());
}

NET_IO_MultiReal channels(std::initializer_list<std::pair<const char *, double>> list)
{
    NET_IO_MultiReal m = {};
    for (auto &[name, val] : list) {
        UTIL_strncpynt(m.chans[m.n].name, name, sizeof m.chans[m.n].name);
        m.chans[m.n].val = val;
        m.n++;
    }
    return m;
}

TEST(ConsoleDatalogger, VariablesSortWithoutCaseAndShowTheirMode)
{
    AINALL_vars vars;
    AINALL_store(vars, channels({{"b", 2}, {"A", 1}, {"c", 3}}), AINALL_AM_INSTANT);
    AINALL_store(vars, channels({{"Q_late", 7.5}}), AINALL_AM_AVG);
    AINPAGE_page pg = AINPAGE_variables(vars, AINALL_AM_INSTANT, 0, 4, 7);
    EXPECT_EQ(texts(pg), (std::vector<std::string>{
                             "4,1:             A:   1.000", "4,25:             b:   2.000",
                             "5,1:             c:   3.000", "5,25:        Q_late: -------"}));
    // First heard in the last average: the placeholder in the other modes until named.
    EXPECT_EQ(AINPAGE_variables(vars, AINALL_AM_RUNNING_AVG, 0, 4, 7).pieces[3].text,
              "        Q_late: -------");
    EXPECT_EQ(AINPAGE_variables(vars, AINALL_AM_AVG, 0, 4, 7).pieces[3].text,
              "        Q_late:   7.500");
}

TEST(ConsoleDatalogger, KeysAndMenuChoicesCycleTheModeAndFlipTheView)
{
    AINPAGE_state s = {0, TRUE, AINALL_AM_INSTANT};
    EXPECT_STREQ(AINPAGE_view_label(s.display_ch), "V Display channels");
    EXPECT_STREQ(AINPAGE_next_mode_label(s.am), "A Display running average");
    EXPECT_TRUE(AINPAGE_keypress(&s, 'v'));
    EXPECT_FALSE(s.display_ch);
    EXPECT_STREQ(AINPAGE_view_label(s.display_ch), "V Display variables");
    const char *labels[] = {"A Display last average", "A Display instantanous",
                            "A Display running average"};
    for (const char *label : labels) {
        EXPECT_TRUE(AINPAGE_keypress(&s, 'A'));
        EXPECT_STREQ(AINPAGE_next_mode_label(s.am), label);
    }
    // Paging is left to later takers.
    EXPECT_FALSE(AINPAGE_keypress(&s, KEY_NPAGE));
    EXPECT_FALSE(AINPAGE_keypress(&s, KEY_NPAGE));
    EXPECT_FALSE(AINPAGE_keypress(&s, KEY_PPAGE));
    EXPECT_EQ(s.ai_page, 1);
    AINPAGE_choose(&s, AINPAGE_mode_choice(&s));
    EXPECT_EQ(s.am, AINALL_AM_RUNNING_AVG);
    AINPAGE_choose(&s, AINPAGE_view_choice(&s));
    EXPECT_TRUE(s.display_ch);
}

TEST(ConsoleDatalogger, TopRowsFromTheRecordShownAndTheOutputBytes)
{
    NET_CR1000_AnalogIn a = {};
    a.temp = 25.3;
    a.psu_volts = 12.6;
    NET_CR1000_DIO dio = {5, 2};
    auto rows = CR1000_head_rows(a, dio);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "Internal temp (C): 25.30");
    EXPECT_EQ(rows[1].text, "Supply voltage:    12.60");
    EXPECT_EQ(rows[2].text, "Dig: 0005");
    a.temp = M;
    EXPECT_EQ(CR1000_head_rows(a, dio)[0].text, "Internal temp (C): -----");

    struct {
        uint32_t bits;
        int n_ch;
        const char *row;
    } cases[] = {{0, 2, "Dig: 0000"},      {0x1234, 1, "Dig: 34"},
                 {0xA1B2C3D4, 4, "Dig: A1B2C3D4"}, {0xA1B2C3D4, 9, "Dig: A1B2C3D4"},
                 {0xFF, 0, "Dig: "},         {0xFF, -3, "Dig: "}};
    for (const auto &c : cases)
        EXPECT_EQ(CR1000_dig_row({c.bits, c.n_ch}), c.row) << c.n_ch;
}

TEST(ConsoleDatalogger, OutputWordOfTheDialog)
{
    struct {
        const char *text;
        int n;
        bool ok;
        uint32_t bits;
        const char *shown;
    } cases[] = {
        {"0005", 2, true, 0x5, "0005"},
        {"12345", 2, true, 0x2345, "2345"}, // five digits for two bytes: the last four
        {"ffffffff", 4, true, 0xFFFFFFFF, "FFFFFFFF"},
        {"1FFFFFFFF", 4, true, 0xFFFFFFFF, "FFFFFFFF"},
        {"7", 1, true, 0x7, "07"},
        {"00G1", 2, false, 0, ""},
        {"-1", 2, false, 0, ""},
        {" 5", 2, false, 0, ""},
        {"", 2, false, 0, ""},
    };
    for (const auto &c : cases) {
        uint32_t bits = 0xDEAD;
        EXPECT_EQ(CR1000_parse_hex(c.text, c.n, &bits), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bits, c.bits) << c.text;
            EXPECT_EQ(CR1000_hex_text(bits, c.n), c.shown) << c.text;
        }
    }
    EXPECT_EQ(CR1000_hex_text(0, 2), "0000");

    NET_CR1000_SetDO set;
    ASSERT_TRUE(CR1000_set_do_from("12345", 2, 0x0F0F, &set));
    EXPECT_EQ(set.bits, 0x2345u);
    EXPECT_EQ(set.mask, 0x2345u ^ 0x0F0Fu);
    ASSERT_TRUE(CR1000_set_do_from("FFFFFFFF", 4, 0x80000001, &set));
    EXPECT_EQ(set.bits, 0xFFFFFFFFu);
    EXPECT_EQ(set.mask, 0x7FFFFFFEu); // every bit that was clear
    EXPECT_FALSE(CR1000_set_do_from("0F0F", 2, 0x0F0F, &set)) << "unchanged sends nothing";
    EXPECT_FALSE(CR1000_set_do_from("0F0F", 0, 0, &set)) << "no output bytes";
    EXPECT_FALSE(CR1000_set_do_from("zz", 2, 0, &set));
}

TEST(ConsoleDatalogger, ModeLineByErrorAndContact)
{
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
