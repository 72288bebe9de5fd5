/* The model 3781 counter's records: their kinds, data and status records, and N. */
#include "cpc_3781_reply.h"
#include "cnc_common.h"

#include <gtest/gtest.h>

namespace {

TEST(Cpc3781Records, KindByTheFirstCharacter)
{
    struct Case {
        const char *line;
        CPC3781_kind kind;
    } cases[] = {
        {"D,1,0000,0,0,1,50", CPC3781_DATA}, {"S,1500,1013,39,60,40", CPC3781_STATUS},
        {"A,1", CPC3781_IGNORED},             {"C,2", CPC3781_IGNORED},
        {"L,3", CPC3781_IGNORED},             {"X,1,2", CPC3781_BAD},
        {"OK", CPC3781_BAD},                  {"", CPC3781_BAD},
        {nullptr, CPC3781_BAD},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CPC3781_record_kind(c.line), c.kind) << (c.line ? c.line : "(null)");
}

TEST(Cpc3781Records, DataFields)
{
    CPC3781_data d{};
    ASSERT_TRUE(CPC3781_parse_data("D,1,1F004,0,0,1,50", &d));
    EXPECT_EQ(d.flags, 0xF004) << "the flags word keeps its low 16 bits";
    EXPECT_EQ(d.seconds, 1);
    EXPECT_EQ(d.counts, 50);
    CPC3781_data kept{7, 8, 9};
    EXPECT_FALSE(CPC3781_parse_data("D,1,0000,0,0,1", &kept));
    EXPECT_EQ(kept.flags, 7);
    EXPECT_EQ(kept.counts, 9);
}

// Each value is kept as it is read: a record cut short keeps those before the gap; a flow of
// no number stays missing instead of becoming a tiny "valid" flow.
TEST(Cpc3781Records, StatusFieldsInTurn)
{
    CPC3781_status s{};
    ASSERT_TRUE(CPC3781_parse_status("S,1500,1013,39.5,60.1,40.2", &s));
    EXPECT_DOUBLE_EQ(s.Q, 1.5);
    EXPECT_EQ(s.P, 1013);
    EXPECT_EQ(s.T_saturator, 39.5);
    EXPECT_EQ(s.T_growth, 60.1);
    EXPECT_EQ(s.T_optics, 40.2);

    CPC3781_status cut{0, 0, 0, 0, 77};
    EXPECT_FALSE(CPC3781_parse_status("S,2000,900,30,50", &cut));
    EXPECT_DOUBLE_EQ(cut.Q, 2.0);
    EXPECT_EQ(cut.P, 900);
    EXPECT_EQ(cut.T_growth, 50);
    EXPECT_EQ(cut.T_optics, 77);

    CPC3781_status bad{};
    ASSERT_TRUE(CPC3781_parse_status("S,Fxx,1013,39,60,40", &bad));
    EXPECT_EQ(bad.Q, MISSING_VALUE);
}

TEST(Cpc3781Concentration, CountOverTimeAndFlow)
{
    const double M = MISSING_VALUE;
    struct Case {
        double counts, seconds;
        BOOL set;
        double cfg, q_lpm, n;
    } cases[] = {
        {50, 1, FALSE, 0, 1.5, 50 / (1.5 * 16.66667)}, // the reported flow
        {50, 2, TRUE, 25, 1.5, 1.0},                  // the configured flow wins
        {50, 1, FALSE, 0, M, M},                      // no status record yet
        {50, 1, FALSE, 0, 0, M},                      // a flow of 0
        {50, M, FALSE, 0, 1.5, M},                    // a counting time of no number
        {M, 1, FALSE, 0, 1.5, M},                     // a count of no number
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(CPC3781_concentration(c.counts, c.seconds, c.set, c.cfg, c.q_lpm), c.n)
            << c.counts << " " << c.seconds << " " << c.q_lpm;
    EXPECT_NEAR(CPC3781_concentration(50, 1, FALSE, 0, 1.5), 2.0, 1e-6);
}

} // namespace
