/* The model 3775 counter's status line, flows and concentration. */
#include "cpc_3775_reply.h"
#include "cnc_common.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the parser of the comma-separated status line and the flow arithmetic behind the
// concentration. This well-formed line is the model that the refused lines below mostly vary at
// its end. A measured flow passes through CPC3775_sample_flow before CPC3775_concentration, which
// uses it, a configured flow or the nominal one.
const char LINE[] = "1234,0000,35.0,10.0,38.0,30.0,101.3,50.1,99.0,70,FULL (2)";

TEST(Cpc3775Rall, ElevenFields)
{
    CPC3775_rall r{};
    ASSERT_TRUE(CPC3775_parse_rall(LINE, &r));
    EXPECT_DOUBLE_EQ(r.display_concentration, 1234);
    EXPECT_EQ(r.flags, 0);
    EXPECT_DOUBLE_EQ(r.T_saturator, 35.0);
    EXPECT_DOUBLE_EQ(r.T_condenser, 10.0);
    EXPECT_DOUBLE_EQ(r.T_optics, 38.0);
    EXPECT_DOUBLE_EQ(r.T_cabinet, 30.0);
    // Pressures are stored at ten times the number in the line: 101.3 becomes 1013.
    EXPECT_DOUBLE_EQ(r.P_ambient, 1013);
    EXPECT_DOUBLE_EQ(r.P_orifice, 501);
    EXPECT_DOUBLE_EQ(r.P_nozzle, 990);
    EXPECT_DOUBLE_EQ(r.I_laser, 70);
    EXPECT_EQ(r.liquid, 2);
}

TEST(Cpc3775Rall, FieldsOfTheirOwn)
{
    // Flags are hexadecimal and keep their low 16 bits, so 1FFFF gives 0xFFFF. Unreadable flags
    // give 0 and an unreadable pressure MISSING_VALUE, but neither refuses the line. A twelfth
    // field is ignored.
    const struct { const char *line; WORD flags; double p_ambient; int liquid; } cases[] = {
        {"1,00A5,35,10,38,30,x,50,99,70,FULL (2)", 0x00A5, MISSING_VALUE, 2},
        {"1,1FFFF,35,10,38,30,101.3,50,99,70,LOW (7)", 0xFFFF, 1013, 7},
        {"1,zz,35,10,38,30,101.3,50,99,70,  NOTFULL   ( -3)", 0, 1013, -3},
        {"1,4,35,10,38,30,101.3,50,99,70,FULL (2),extra", 4, 1013, 2},
    };
    for (const auto &c : cases) {
        CPC3775_rall r{};
        ASSERT_TRUE(CPC3775_parse_rall(c.line, &r)) << c.line;
        EXPECT_EQ(r.flags, c.flags) << c.line;
        EXPECT_EQ(r.P_ambient, c.p_ambient) << c.line;
        EXPECT_EQ(r.liquid, c.liquid) << c.line;
    }
}

TEST(Cpc3775Rall, ALineThatDoesNotParseLeavesTheValuesAlone)
{
    // A field of 64 characters makes the parser refuse the line instead of cutting the field
    // short.
    std::string long_field(64, '1');
    // The last field needs a state word, white space and a bracketed integer that fits an int.
    const std::string bad[] = {
        "1234,0000,35.0,10.0,38.0,30.0,101.3,50.1,99.0,70",    /* ten fields */
        "1234,0000,35.0,10.0,38.0,30.0,101.3,50.1,99.0,70,FULL", /* no level */
        "1234,0000,35.0,10.0,38.0,30.0,101.3,50.1,99.0,70,FULL(2)",
        "1234,0000,35.0,10.0,38.0,30.0,101.3,50.1,99.0,70,FULL (x)",
        "1234,0000,35.0,10.0,38.0,30.0,101.3,50.1,99.0,70,",
        "1234,0000,35.0,10.0,38.0,30.0,101.3,50.1,99.0,70,(2)",
        "1234,0000,35.0,10.0,38.0,30.0,101.3,50.1,99.0,70,FULL (99999999999)",
        long_field + ",0000,35.0,10.0,38.0,30.0,101.3,50.1,99.0,70,FULL (2)",
        "",
    };
    for (const std::string &line : bad) {
        CPC3775_rall r{};
        // These two presets, one for the last field and one for an earlier field, show that
        // nothing is stored until the whole line has parsed.
        r.liquid = 42;
        r.T_saturator = -7;
        EXPECT_FALSE(CPC3775_parse_rall(line.c_str(), &r)) << line;
        EXPECT_EQ(r.liquid, 42);
        EXPECT_EQ(r.T_saturator, -7);
    }
    CPC3775_rall r{};
    EXPECT_FALSE(CPC3775_parse_rall(nullptr, &r));
}

TEST(Cpc3775Concentration, CountOverTheFlow)
{
    const double M = MISSING_VALUE, Q = CNC_DEFAULT_Q_CC_S;
    // 1500 / 60 = 25 cm^3/s, and 3000 / 25 = 120. With the key set, a measured 1200, which is 20
    // cm^3/s, must not change that to 150.
    const struct { double rsf, counts; BOOL set; double cfg, n; } cases[] = {
        {1500, 3000, FALSE, Q, 120},       /* 25 cm^3/s measured */
        {M, 3000, FALSE, Q, 3000 / Q},     /* no measured flow: the nominal one */
        {1500, 3000, TRUE, 25, 120},       /* the key's flow, whatever is measured */
        {M, 3000, TRUE, 25, 120},
        {1200, 3000, TRUE, 25, 120},
        {1500, M, FALSE, Q, M},            /* no count: no number */
        {0, 3000, FALSE, Q, M},            /* a flow of 0 or less gives no number */
        {-60, 3000, FALSE, Q, M},
    };
    for (const auto &c : cases) {
        double qs = CPC3775_sample_flow(c.rsf);
        EXPECT_DOUBLE_EQ(CPC3775_concentration(c.counts, qs, c.set, c.cfg), c.n)
            << c.rsf << " " << c.counts << " " << c.set;
    }
}

TEST(Cpc3775Flows, UnitsKeepTheMissingValue)
{
    EXPECT_DOUBLE_EQ(CPC3775_sample_flow(1500), 25);
    // The expected value matches 25 / 16.667; an exact 1.5 would miss the 1e-5 tolerance.
    EXPECT_NEAR(CPC3775_flow_lpm(25), 1.49997, 1e-5);
    EXPECT_EQ(CPC3775_sample_flow(MISSING_VALUE), MISSING_VALUE);
    EXPECT_EQ(CPC3775_flow_lpm(MISSING_VALUE), MISSING_VALUE);
}

} // namespace
