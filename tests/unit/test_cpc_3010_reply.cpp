/* The model 3010 counter's answers: the count line, the start answer, the status poll. */
#include "cpc_3010_reply.h"
#include "fake_counter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises the reply handling without a device: the parsers take plain text, and the status poll
// runs against a scripted FakeCounter handed over as callback and context. The fake holds an
// answer for each command, logs what was asked and can fail at a chosen command. The tests can
// therefore check the order of the exchange as well as the values and flag bits it yields.
TEST(Cpc3010Counts, TwoIntegers)
{
    const struct { const char *line; int t, c; } cases[] = {
        {"10,236", 10, 236}, {"0,0", 0, 0}, {" 1, 5000 ", 1, 5000}, {"-1,5", -1, 5},
        {"3,-7", 3, -7}, {"+2,+4", 2, 4}, {"2147483647,2147483647", 2147483647, 2147483647},
    };
    for (const auto &c : cases) {
        int t = 99, n = 99;
        ASSERT_TRUE(CPC3010_parse_counts(c.line, &t, &n)) << c.line;
        EXPECT_EQ(t, c.t) << c.line;
        EXPECT_EQ(n, c.c) << c.line;
    }
}

TEST(Cpc3010Counts, AnythingElseIsRefused)
{
    // Refusals include a third field, trailing text, a space before the comma, a gap after the
    // sign, a hex prefix and numbers just outside the 32-bit range.
    const char *bad[] = {"", "10", "10,", ",236", "10 236", "10;236", "10,236,5", "10,236x",
                         "1.5,236", "OK", "READY", "10 ,236", "2147483648,1", "1,-2147483649",
                         "- 1,2", "0x10,1", nullptr};
    for (const char *line : bad) {
        int t = 99, n = 99;
        EXPECT_FALSE(CPC3010_parse_counts(line, &t, &n)) << (line ? line : "(null)");
        // Both outputs keep their 99 even where the first number is good, as in "10,236x", so a
        // caller never sees half a pair.
        EXPECT_EQ(t, 99);
        EXPECT_EQ(n, 99);
    }
}

TEST(Cpc3010Start, AnswersAreComparedWhole)
{
    EXPECT_EQ(CPC3010_check_resp("OK"), CPC3010_A00_OK);
    EXPECT_EQ(CPC3010_check_resp("SWITCHERROR"), CPC3010_A00_SWITCHERROR);
    for (const char *other : {"ok", "OK ", " OK", "SWITCHERRORS", "switcherror", "", "10,236"})
        EXPECT_EQ(CPC3010_check_resp(other), CPC3010_A00_OTHER) << other;
    EXPECT_EQ(CPC3010_check_resp(nullptr), CPC3010_A00_OTHER);
}

TEST(Cpc3010Poll, FlagsFromTheStatusAnswers)
{
    // 0x0001 means R5 was not exactly READY, 0x0002 that R0 was not exactly FULL, 0x0004 that RV
    // was not exactly VAC. RV is asked only when READY is absent, so NOVAC in the first row sets
    // nothing, while NOTREADY, NOTFULL, NOVAC gives 1 + 2 + 4 = 7.
    const struct { const char *r5, *r0, *rv; WORD flags; bool asks_rv; } cases[] = {
        {"READY", "FULL", "NOVAC", 0x0000, false},
        {"READY", "LOW", "NOVAC", 0x0002, false},
        {"NOTREADY", "FULL", "VAC", 0x0001, true},
        {"NOTREADY", "FULL", "NOVAC", 0x0005, true},
        {"NOTREADY", "NOTFULL", "NOVAC", 0x0007, true},
        {"ready", "full", "vac", 0x0007, true},
        {"READY ", "FULL", "", 0x0005, true},
    };
    for (const auto &c : cases) {
        FakeCounter f;
        f.answers = {{"RD\r", "1234.5"}, {"R1\r", "10.2"}, {"R2\r", "35.1"},
                     {"R5\r", c.r5},     {"R0\r", c.r0},   {"RV\r", c.rv}};
        CPC3010_polled p{};
        ASSERT_TRUE(CPC3010_poll_status(FakeCounter::exchange, &f, &p));
        EXPECT_EQ(p.flags, c.flags) << c.r5 << " " << c.r0 << " " << c.rv;
        std::vector<std::string> order = {"RD\r", "R1\r", "R2\r", "R5\r", "R0\r"};
        if (c.asks_rv)
            order.push_back("RV\r");
        EXPECT_EQ(f.asked, order) << c.r5;
        EXPECT_DOUBLE_EQ(p.display_concentration, 1234.5);
        EXPECT_DOUBLE_EQ(p.T_condenser, 10.2);
        EXPECT_DOUBLE_EQ(p.T_saturator, 35.1);
    }
}

TEST(Cpc3010Poll, NumbersWithoutANumberAreMissing)
{
    FakeCounter f;
    // A leading number is enough, so "35.1C" gives 35.1; an answer without one does not end the
    // poll.
    f.answers = {{"RD\r", "ERROR"}, {"R1\r", ""}, {"R2\r", "35.1C"}, {"R5\r", "READY"},
                 {"R0\r", "FULL"}};
    CPC3010_polled p{};
    ASSERT_TRUE(CPC3010_poll_status(FakeCounter::exchange, &f, &p));
    EXPECT_EQ(p.display_concentration, MISSING_VALUE);
    EXPECT_EQ(p.T_condenser, MISSING_VALUE);
    EXPECT_DOUBLE_EQ(p.T_saturator, 35.1);
}

/* A failed exchange stops the poll at once; the values read before it are kept. */
TEST(Cpc3010Poll, AFailedExchangeStopsThePoll)
{
    FakeCounter f;
    f.answers = {{"RD\r", "100"}, {"R1\r", "10"}, {"R2\r", "35"}, {"R5\r", "NOTREADY"},
                 {"R0\r", "FULL"}};
    f.fail_at = "R2\r";
    // The -1 marks fields not reached: T_saturator must still hold it after R2 fails.
    CPC3010_polled p{-1, -1, -1, 0};
    EXPECT_FALSE(CPC3010_poll_status(FakeCounter::exchange, &f, &p));
    EXPECT_EQ(f.asked, (std::vector<std::string>{"RD\r", "R1\r", "R2\r"}));
    EXPECT_DOUBLE_EQ(p.display_concentration, 100);
    EXPECT_DOUBLE_EQ(p.T_condenser, 10);
    EXPECT_DOUBLE_EQ(p.T_saturator, -1);

    // The log grows across polls, so it is emptied first. NOTREADY makes RV the sixth command, and
    // a failing command is logged too, hence 6 entries.
    f.asked.clear();
    f.fail_at = "RV\r";
    EXPECT_FALSE(CPC3010_poll_status(FakeCounter::exchange, &f, &p));
    EXPECT_EQ(f.asked.size(), 6u);
}

} // namespace
