/* The model 3022 counter's answers: the data block's first lines and the status poll. */
#include "cpc_3022_reply.h"
#include "fake_counter.h"

#include <gtest/gtest.h>

namespace {

// Checks how a leading integer is taken from a data line and how the status poll turns seven
// answers into values and flag bits. The poll talks to a scripted FakeCounter that logs each
// command and can be told to fail at one. Fields are stored as their answers arrive, so a failed
// poll leaves a partly filled record.
TEST(Cpc3022Block, LinesThatBeginWithAnInteger)
{
    const struct { const char *line; int v; } cases[] = {
        {"10", 10}, {"236,12", 236}, {"  236,12", 236}, {"236 and more", 236}, {"-1", -1},
        {"+7,1", 7}, {"0", 0},
    };
    for (const auto &c : cases) {
        int v = 99;
        ASSERT_TRUE(CPC3022_leading_int(c.line, &v)) << c.line;
        EXPECT_EQ(v, c.v) << c.line;
    }
    // The 99 is overwritten even on refusal, so only the return value tells a bad line from a real
    // "0".
    for (const char *bad : {"", "abc", ",236", "- 1", "2147483648", (const char *)nullptr}) {
        int v = 99;
        EXPECT_FALSE(CPC3022_leading_int(bad, &v)) << (bad ? bad : "(null)");
        EXPECT_EQ(v, 0) << "no number reads as 0";
    }
}

TEST(Cpc3022Poll, ValuesAndFlags)
{
    // Answers are compared exactly: "ready" sets 0x0001 and "FULL " with its trailing space sets
    // 0x0002, together 0x0003.
    const struct { const char *r5, *r0; WORD flags; } cases[] = {
        {"READY", "FULL", 0x0000}, {"NOTREADY", "FULL", 0x0001}, {"READY", "LOW", 0x0002},
        {"ready", "FULL ", 0x0003},
    };
    for (const auto &c : cases) {
        FakeCounter f;
        f.answers = {{"RD\r\n", "998.5"}, {"R1\r\n", "10.5"}, {"R2\r\n", "35.2"},
                     {"R3\r\n", "38.1"},  {"R4\r\n", "25"},   {"R5\r\n", c.r5},
                     {"R0\r", c.r0}};
        CPC3022_polled p{};
        ASSERT_TRUE(CPC3022_poll_status(FakeCounter::exchange, &f, &p));
        EXPECT_EQ(p.flags, c.flags) << c.r5 << " " << c.r0;
        // R0 ends in a bare CR, the other commands in CR LF; the log pins these endings and the
        // order.
        EXPECT_EQ(f.asked, (std::vector<std::string>{"RD\r\n", "R1\r\n", "R2\r\n", "R3\r\n",
                                                     "R4\r\n", "R5\r\n", "R0\r"}));
        EXPECT_DOUBLE_EQ(p.display_concentration, 998.5);
        EXPECT_DOUBLE_EQ(p.T_condenser, 10.5);
        EXPECT_DOUBLE_EQ(p.T_saturator, 35.2);
        EXPECT_DOUBLE_EQ(p.T_optics, 38.1);
        // The flow is converted from cm^3/s to L/min: 25 * 0.06 = 1.5.
        EXPECT_DOUBLE_EQ(p.Q, 25 * 0.06);
    }
}

TEST(Cpc3022Poll, AFlowOfNoNumberStaysMissingAndAFailureKeepsWhatCame)
{
    FakeCounter f;
    f.answers = {{"RD\r\n", "1"}, {"R1\r\n", "2"}, {"R2\r\n", "3"}, {"R3\r\n", "4"},
                 {"R4\r\n", "ERR"}, {"R5\r\n", "READY"}, {"R0\r", "FULL"}};
    CPC3022_polled p{};
    ASSERT_TRUE(CPC3022_poll_status(FakeCounter::exchange, &f, &p));
    EXPECT_EQ(p.Q, MISSING_VALUE);

    f.answers["R4\r\n"] = "20";
    f.fail_at = "R5\r\n";
    // Resetting to -1 separates values stored by this run from those of the run before.
    p = {-1, -1, -1, -1, -1, 0};
    EXPECT_FALSE(CPC3022_poll_status(FakeCounter::exchange, &f, &p));
    EXPECT_DOUBLE_EQ(p.Q, 1.2) << "the flow read before the failure is kept, in L/min";
    // R2 comes before R4, so Q is never reached and keeps its -1.
    f.fail_at = "R2\r\n";
    p = {-1, -1, -1, -1, -1, 0};
    EXPECT_FALSE(CPC3022_poll_status(FakeCounter::exchange, &f, &p));
    EXPECT_DOUBLE_EQ(p.T_condenser, 2);
    EXPECT_DOUBLE_EQ(p.T_saturator, -1);
    EXPECT_DOUBLE_EQ(p.Q, -1);
}

} // namespace
