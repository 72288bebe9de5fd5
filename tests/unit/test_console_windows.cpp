// The console windows' pure logic: the messaging window's conversation lines, the dew point,
// and the input channels display's lists, views and pages.
#include "test_console_globals.h"

#include "ainall_logic.h"
#include "dewpoint.h"
#include "message_lines.h"
#include "test_values.h"
#include "util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kiv2test::io_channels;
using kiv2test::letters;

// ---- Conversation lines ---------------------------------------------------------------------

// The lines as text, NUL shown as '.', free lines as "".
std::vector<std::string> lines_of(const MESSAGE_lines lines)
{
    // The conversation is one flat array of MESSAGE_LINES rows, each MESSAGE_LINE_WIDTH characters
    // wide. A row is free when its first character is NUL.
    std::vector<std::string> out;
    for (int i = 0; i < MESSAGE_LINES; i++) {
        const char *l = lines + i * MESSAGE_LINE_WIDTH;
        if (!l[0]) {
            out.push_back("");
            continue;
        }
        // A full row has no terminator, so the string must be built with the width. That also
        // keeps the NULs inside a row, which the loop then turns into dots.
        std::string s(l, MESSAGE_LINE_WIDTH);
        for (char &c : s)
            if (!c)
                c = '.';
        out.push_back(s);
    }
    return out;
}

// 3723.75 seconds are 1 hour, 2 minutes and 3.75 seconds. The fraction shows whether the clock is
// cut to the second, as expected, or rounded up to 01:02:04.
const FTIME T_01_02_03 = 1735603200.0 + 3723.75; // 2024-12-31 01:02:03.75 UTC

TEST(MessageLines, TextWrapsAfterFortyNineCharactersOnIndentedLines)
{
    // A row is 9 characters of time or indent plus 49 of text, so 50 letters leave one for a
    // second row and 100 split into 49 + 49 + 2. The indent is a blank followed by eight NULs;
    // without that blank the row would count as free. An empty message still takes a row.
    struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {"01:02:03 " + std::string(49, '.')}},
        {"ok", {"01:02:03 ok" + std::string(47, '.')}},
        {letters(49), {"01:02:03 " + letters(49)}},
        {letters(50), {"01:02:03 " + letters(49), " ........" + letters(50).substr(49) +
                                                     std::string(48, '.')}},
        {letters(100),
         {"01:02:03 " + letters(49), " ........" + letters(100).substr(49, 49),
          " ........" + letters(100).substr(98) + std::string(47, '.')}},
    };
    for (const auto &c : cases) {
        MESSAGE_lines lines = {};
        // The size passed counts the terminating NUL, hence the + 1.
        MESSAGE_add_lines(lines, T_01_02_03, c.text.c_str(), c.text.size() + 1);
        std::vector<std::string> got = lines_of(lines);
        // The rows past the expected ones are compared with "", so a message that spills further
        // than it should is caught too.
        for (size_t i = 0; i < MESSAGE_LINES; i++)
            EXPECT_EQ(got[i], i < c.lines.size() ? c.lines[i] : "") << c.text << " line " << i;
    }
}

TEST(MessageLines, EachMessageStartsALineAndTheThirteenthPushesOutTheFirst)
{
    MESSAGE_lines lines = {};
    std::string hundred = letters(100);
    MESSAGE_add_lines(lines, T_01_02_03, hundred.c_str(), hundred.size() + 1);
    // The long message took three rows and these nine take one each, which fills the twelve
    // exactly. Message m9 is stamped 9 seconds after 01:02:03, so 01:02:12.
    for (int i = 1; i <= 9; i++) {
        std::string m = "m" + std::to_string(i);
        MESSAGE_add_lines(lines, T_01_02_03 + i, m.c_str(), m.size() + 1);
    }
    std::vector<std::string> got = lines_of(lines);
    EXPECT_EQ(got[0].substr(0, 9 + 49), "01:02:03 " + hundred.substr(0, 49));
    EXPECT_EQ(got[11].substr(0, 11), "01:02:12 m9");

    // The size is 4 for three letters and the NUL. One row is pushed out, not a whole message: the
    // long text loses its first row with the time, and its second row moves to the top.
    MESSAGE_add_lines(lines, T_01_02_03 + 10, "m10", 4); // the 13th line
    got = lines_of(lines);
    EXPECT_EQ(got[0], " ........" + hundred.substr(49, 49));
    EXPECT_EQ(got[10].substr(0, 11), "01:02:12 m9");
    EXPECT_EQ(got[11].substr(0, 12), "01:02:13 m10");
}

TEST(MessageLines, AnUnterminatedTextIsReadWithinItsBound)
{
    // 60 characters and no NUL, as a full fixed-size field may arrive. Reading stops at the size
    // given: 49 go on the first row, 11 on the second, and the third stays free.
    char field[60];
    memset(field, 'x', sizeof field);
    MESSAGE_lines lines = {};
    MESSAGE_add_lines(lines, T_01_02_03, field, sizeof field);
    std::vector<std::string> got = lines_of(lines);
    EXPECT_EQ(got[0], "01:02:03 " + std::string(49, 'x'));
    EXPECT_EQ(got[1], " ........" + std::string(11, 'x') + std::string(38, '.'));
    EXPECT_EQ(got[2], "");
}

TEST(MessageLines, TimesThatAreNoTimeShowAsMidnight)
{
    // A conversation line keeps its time column even for a bad time, unlike DAYTIME_hms, which
    // returns an empty text for such values.
    for (FTIME t : {-5.0, 1e300, std::nan("")}) {
        MESSAGE_lines lines = {};
        MESSAGE_add_lines(lines, t, "x", 2);
        EXPECT_EQ(lines_of(lines)[0].substr(0, 10), "00:00:00 x") << t;
    }
}

// ---- Dew point --------------------------------------------------------------------------------

TEST(DewPoint, TemperatureAndHumidityWithinTheirRanges)
{
    // The temperature range leaves out -50 and takes in 50; the humidity range leaves out 0, where
    // no dew point exists, and takes in 100, where the dew point equals the temperature. The
    // values just outside, such as 50.01 and 100.01, give a missing result.
    struct {
        double t, rh, td; // td 0 with missing: none
        bool missing;
    } cases[] = {
        {20, 50, 9.413, false},   {20, 100, 20.0, false}, {50, 100, 50.0, false},
        {-49.9, 50, -57.0, false}, {25, 0, 0, true},      {25, 100.01, 0, true},
        {-50, 50, 0, true},        {50.01, 50, 0, true},  {MISSING_VALUE, 50, 0, true},
        {20, MISSING_VALUE, 0, true}, {std::nan(""), 50, 0, true},
    };
    for (const auto &c : cases) {
        double td = calc_td(c.t, c.rh);
        if (c.missing) {
            EXPECT_TRUE(UTIL_is_missing(td)) << c.t << " " << c.rh << " gives " << td;
        } else {
            // Below -40 degrees the result is checked to within one degree only, elsewhere to
            // 0.0005.
            EXPECT_NEAR(td, c.td, c.t < -40 ? 1.0 : 0.0005) << c.t << " " << c.rh;
        }
    }
}

// ---- Input channels ---------------------------------------------------------------------------

std::vector<std::string> names(const std::vector<const AINALL_IO_var *> &list)
{
    // The pointers lead into the AINALL_vars they were picked from, so that object must still
    // exist when the names are read.
    std::vector<std::string> out;
    for (const AINALL_IO_var *v : list)
        out.push_back(v->name);
    return out;
}

// The whole list in its order.
std::vector<std::string> names(const AINALL_vars &vars)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < vars.size(); i++)
        out.push_back(vars[i].name);
    return out;
}

// The search goes on one character after each hit, so overlapping hits count separately: "aa"
// occurs twice in "aaa".
size_t occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// A message of the channels `first` to `first + count - 1` named "<prefix><number>".
NET_IO_MultiReal numbered(const std::string &prefix, int first, int count, double val = 1)
{
    // The count must fit the message's array of 64 channels, as the loop does not check it. Five
    // digits with leading zeros make the order by name the same as the order by number.
    NET_IO_MultiReal m = {};
    m.n = unsigned(count);
    for (int i = 0; i < count; i++) {
        snprintf(m.chans[i].name, sizeof m.chans[i].name, "%s%05d", prefix.c_str(), first + i);
        m.chans[i].val = val;
    }
    return m;
}

TEST(InputChannelLists, OneEntryPerNameIgnoringCaseSortedAndSpelledAsFirstSeen)
{
    // The entry with an empty name is skipped. "Q_A" and "t_v11" differ from known names in case
    // only, so they fill another kind of value in the existing entries and leave the spelling
    // alone.
    AINALL_vars vars;
    vars.store(io_channels({{"T_V11", 20}, {"q_a", 1}, {"", 5}, {"Pd_1", 3}}), AINALL_AM_INSTANT,
               "AIN1");
    vars.store(io_channels({{"Q_A", 2}, {"t_v11", 21}}), AINALL_AM_RUNNING_AVG, "AIN2");
    vars.store(io_channels({{"T_V11", 19}}), AINALL_AM_AVG, "AIN1");
    vars.store(io_channels({{"T_V11", 22}}), AINALL_AM_INSTANT, "AIN2");
    // The order ignores case too: by character code "q_a" would come after "T_V11".
    ASSERT_EQ(names(vars), (std::vector<std::string>{"Pd_1", "q_a", "T_V11"}));
    EXPECT_EQ(vars[1].vals[AINALL_AM_INSTANT], 1);
    EXPECT_EQ(vars[1].vals[AINALL_AM_RUNNING_AVG], 2);
    EXPECT_TRUE(UTIL_is_missing(vars[1].vals[AINALL_AM_AVG]));
    // Values are kept per name and kind, not per sender, so the 22 from AIN2 replaces the 20 from
    // AIN1.
    EXPECT_EQ(vars[2].vals[AINALL_AM_INSTANT], 22) << "the last message of each kind wins";
    EXPECT_EQ(vars[2].vals[AINALL_AM_RUNNING_AVG], 21);
    EXPECT_EQ(vars[2].vals[AINALL_AM_AVG], 19);
    EXPECT_TRUE(UTIL_is_missing(vars[0].vals[AINALL_AM_AVG]));
}

TEST(InputChannelLists, ACountAboveTheArrayIsTakenAsSixtyFour)
{
    NET_IO_MultiReal m = {};
    for (int i = 0; i < 64; i++) {
        snprintf(m.chans[i].name, sizeof m.chans[i].name, "C%02d", i);
        m.chans[i].val = i;
    }
    // The count comes with the message and may be larger than the array. Taken at its word it
    // would send the reader far past the 64th channel.
    m.n = 100000;
    AINALL_vars vars;
    vars.store(m, AINALL_AM_INSTANT, "AIN1");
    ASSERT_EQ(vars.size(), 64u);
    EXPECT_STREQ(vars[63].name, "C63");
}

TEST(InputChannelLists, FilterViewsShowTheirChannelsInOrder)
{
    AINALL_vars vars;
    vars.store(io_channels({{"WSRaw", 1}, {"WD1", 2}, {"WS1", 3}, {"WDRaw", 4}, {"Q_A", 5},
                            {"Q_Raw", 6}, {"q_low", 7}, {"Pd_P01", 8}, {"PD_x", 9},
                            {"T_V11", 10}, {"WS2", 11}}),
               AINALL_AM_INSTANT, "AIN1");
    // The filters look at letter case although the list's order does not, so "q_low" and "PD_x"
    // stay out. The wind view puts speeds before directions, against the alphabet, and leaves the
    // two raw winds out. The last two modes give an empty list here.
    struct {
        AINALL_FilterMode fm;
        std::vector<std::string> shown;
    } cases[] = {
        {AINALL_FM_Q, {"Q_A", "Q_Raw"}},
        {AINALL_FM_PD, {"Pd_P01"}},
        {AINALL_FM_WINDS, {"WS1", "WS2", "WD1"}},
        {AINALL_FM_TRH, {}},
        {AINALL_FM_ALL, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(AINALL_filtered(vars, c.fm)), c.shown) << c.fm;
}

TEST(InputChannelLists, TemperatureAndHumidityPairUpWithTheirDewPoint)
{
    AINALL_vars vars;
    // A "T" name and a "U" name pair up when the rest after the first letter matches, and the
    // triple is called "Td" plus that rest. "Td_V11" therefore counts as a temperature with the
    // rest "d_V11" and yields "Tdd_V11".
    vars.store(io_channels({{"T_V11", 20}, {"U_V11", 50}, {"T_alone", 5}, {"Td_V11", 3},
                            {"u_lower", 40}, {"U_only", 30}, {"X", 1}}),
               AINALL_AM_INSTANT, "AIN1");
    std::vector<AINALL_triple> tr = AINALL_triples(vars);
    struct Want {
        const char *name, *t, *u;
        double td;
    } want[] = {
        {"Td_alone", "T_alone", nullptr, MISSING_VALUE},
        {"Td_only", nullptr, "U_only", MISSING_VALUE},
        {"Td_V11", "T_V11", "U_V11", 9.413},
        {"Tdd_V11", "Td_V11", nullptr, MISSING_VALUE},
    };
    ASSERT_EQ(tr.size(), std::size(want)) << "lower-case 'u' takes no part";
    for (size_t i = 0; i < tr.size(); i++) {
        EXPECT_STREQ(tr[i].name, want[i].name);
        // EXPECT_STREQ takes two null pointers as equal, so a triple without a partner can be
        // compared in the same way as a complete one.
        EXPECT_STREQ(tr[i].t ? tr[i].t->name : nullptr, want[i].t) << want[i].name;
        EXPECT_STREQ(tr[i].u ? tr[i].u->name : nullptr, want[i].u) << want[i].name;
        // The dew point needs both partners' values of the kind asked for: 20 degrees and 50 %
        // give 9.413, as in the dew point test. One partner alone gives missing.
        double td = AINALL_triple_td(tr[i], AINALL_AM_INSTANT);
        if (UTIL_is_missing(want[i].td))
            EXPECT_TRUE(UTIL_is_missing(td)) << want[i].name;
        else
            EXPECT_NEAR(td, want[i].td, 0.0005);
    }
    EXPECT_TRUE(UTIL_is_missing(AINALL_triple_td(tr[2], AINALL_AM_AVG))) << "no average yet";
}

// Names arriving in any order and letter case stay one sorted list that the index, the
// prefix ranges and the filters read alike.
TEST(InputChannelLists, ManyNamesInAnyOrderStaySortedAndReachableByIndex)
{
    AINALL_vars vars;
    const int N = 5000;
    for (int k = 0; k < N; k += 50) {
        NET_IO_MultiReal m = {};
        m.n = 50;
        for (int i = 0; i < 50; i++) {
            // 7919 shares no factor with 5000, so the remainders run through 0 to 4999 once each.
            // The largest product is about 39.6 million and fits an int.
            int id = (k + i) * 7919 % N; // every id once, out of order
            snprintf(m.chans[i].name, sizeof m.chans[i].name, "%s%04d",
                     id % 3 == 0 ? "q" : id % 3 == 1 ? "Q" : "T_", id);
            m.chans[i].val = id;
        }
        // The names are spread over five sources, AIN0 to AIN4, with 1000 each. From a single
        // source the 5000 names would exceed its share and the later ones would be refused.
        vars.store(m, AINALL_AM_INSTANT, ("AIN" + std::to_string(k / 1000)).c_str());
    }
    ASSERT_EQ(vars.size(), size_t(N));
    // The comparison is strict, so it also proves that no name is in the list twice in different
    // case.
    for (size_t i = 1; i < vars.size(); i++)
        ASSERT_LT(UTIL_strcasecmp(vars[i - 1].name, vars[i].name), 0) << i;
    // The prefix search ignores case and finds both "q" and "Q": 1667 ids leave 0 and 1667 leave 1
    // when divided by 3. The filter below takes just the capitals, and the 1666 "T_" names make a
    // triple each without a partner.
    std::vector<const AINALL_IO_var *> q = vars.with_prefix("q");
    ASSERT_EQ(q.size(), 3334u) << "ids 0 and 1 modulo 3";
    EXPECT_EQ(q.front(), &vars[0]);
    EXPECT_EQ(AINALL_filtered(vars, AINALL_FM_Q).size(), 1667u) << "the capital ones";
    EXPECT_EQ(AINALL_triples(vars).size(), 1666u);
}

// A program that leaves takes the names only it sent; a name another program sent too stays,
// spelled and valued as before.
TEST(InputChannelLists, ASourceThatLeavesTakesItsOwnNames)
{
    AINALL_vars vars;
    vars.store(io_channels({{"T1", 1}, {"Q1", 2}}), AINALL_AM_INSTANT, "AIN1");
    // "q1" joins the entry "Q1", which then has two senders and the value 3. When AIN1 leaves, T1
    // goes with it, while Q1 stays because AIN2 still holds it.
    vars.store(io_channels({{"q1", 3}, {"P1", 4}}), AINALL_AM_INSTANT, "AIN2");
    // A source that sent nothing takes nothing with it.
    vars.forget("NOBODY");
    ASSERT_EQ(names(vars), (std::vector<std::string>{"P1", "Q1", "T1"}));
    vars.forget("AIN1");
    ASSERT_EQ(names(vars), (std::vector<std::string>{"P1", "Q1"}));
    EXPECT_EQ(vars[1].vals[AINALL_AM_INSTANT], 3);
    vars.forget("AIN2");
    EXPECT_EQ(vars.size(), 0u);
    // T1 comes back as an average. Its earlier instant value of 1 must not reappear, since the old
    // entry was removed with its last source.
    vars.store(io_channels({{"T1", 5}}), AINALL_AM_AVG, "AIN1");
    ASSERT_EQ(names(vars), (std::vector<std::string>{"T1"}));
    EXPECT_TRUE(UTIL_is_missing(vars[0].vals[AINALL_AM_INSTANT])) << "a new entry";
}

// A source holds at most its share of names: later new ones are refused (reported once per
// source while it stays), the names it holds still take values, other sources still add
// theirs, and a source that left starts afresh.
TEST(InputChannelLists, ASourceHoldsAtMostItsShareOfNames)
{
    const int CAP = AINALL_MAX_NAMES_PER_SOURCE;
    AINALL_vars vars(true);
    // Google Test allows one capture of stderr at a time, so this one has to be ended before the
    // second begins. It is ended ahead of the ASSERT below, which could leave the test early.
    testing::internal::CaptureStderr();
    // The loop sends 640 names more than the share, so ten whole messages are refused; one report
    // has to cover them.
    for (int first = 0; first < CAP + 640; first += 64)
        vars.store(numbered("FLOOD", first, 64), AINALL_AM_INSTANT, "FLOOD");
    vars.store(io_channels({{"Shared", 1}}), AINALL_AM_INSTANT, "AIN1");
    // AIN1 added "Shared" first, and FLOOD, its share used up, cannot become a second holder: its
    // value 2 is dropped and the 1 stays. "FLOOD00000" is already FLOOD's own, so the 7 is stored.
    vars.store(io_channels({{"Shared", 2}, {"FLOOD00000", 7}}), AINALL_AM_INSTANT, "FLOOD");
    std::string report = testing::internal::GetCapturedStderr();
    ASSERT_EQ(vars.size(), size_t(CAP) + 1);
    EXPECT_EQ(names(vars).back(), "Shared");
    EXPECT_EQ(vars[vars.size() - 1].vals[AINALL_AM_INSTANT], 1) << "not FLOOD's name";
    EXPECT_EQ(vars[0].vals[AINALL_AM_INSTANT], 7) << "a name FLOOD holds";
    EXPECT_EQ(occurrences(report, "FLOOD sent more than 1024 channel names"), 1u) << report;

    // Leaving frees the share and also resets the report. The same source can then fill its share
    // with new names, and the one message above it is reported again.
    vars.forget("FLOOD");
    testing::internal::CaptureStderr();
    for (int first = 0; first < CAP + 64; first += 64)
        vars.store(numbered("AGAIN", first, 64), AINALL_AM_INSTANT, "FLOOD");
    report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(vars.size(), size_t(CAP) + 1);
    EXPECT_EQ(occurrences(report, "FLOOD sent more"), 1u) << "reported again\n" << report;
}

TEST(InputChannelLists, PagesRoundUpAndThePageStaysWithinThem)
{
    // Pages count from 0, so the last valid one is pages - 1: 37 channels at 36 a page make two
    // pages, and page 2 becomes 1. With no pages at all the page is left as it is, as 3 is in the
    // first case.
    struct {
        size_t count;
        int per_page, pages, page, clamped;
    } cases[] = {
        {0, 36, 0, 3, 3}, {1, 36, 1, 1, 0},  {36, 36, 1, -1, 0},
        {37, 36, 2, 2, 1}, {37, 36, 2, 1, 1}, {72, 36, 2, 5, 1}, {24, 12, 2, 0, 0},
    };
    for (const auto &c : cases) {
        int pages = AINALL_page_count(c.count, c.per_page);
        EXPECT_EQ(pages, c.pages) << c.count;
        EXPECT_EQ(AINALL_clamp_page(c.page, pages), c.clamped) << c.count << " " << c.page;
    }
}

} // namespace
