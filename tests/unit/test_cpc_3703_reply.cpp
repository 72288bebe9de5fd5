/* The model 3703 counter's reading lines and their rescaling to the sample flow. */
#include "cpc_3703_reply.h"
#include "cnc_common.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cpc3703Line, TheUnitMarksTheNumbersEnd)
{
    const struct { const char *line; double factor, reading; } cases[] = {
        {"25 pt/cc", 1.0, 25},       /* the space becomes '.' */
        {"25 pt/lt", 0.001, 250},    /* the space becomes '0' */
        {"25pt/cc", 1.0, 2},         /* the last digit becomes '.' */
        {"25 pt/lt pt/cc", 1.0, 25}, /* "pt/cc" wins; the line is cut at it */
        {"  1200 pt/cc  ", 1.0, 1200},
        {"x pt/cc", 1.0, MISSING_VALUE}, /* no number: a reading without a value */
    };
    for (const auto &c : cases) {
        std::string copy = c.line;
        double factor = -1, reading = -1;
        ASSERT_TRUE(CPC3703_parse_line(copy.c_str(), &factor, &reading)) << c.line;
        EXPECT_EQ(factor, c.factor) << c.line;
        EXPECT_EQ(reading, c.reading) << c.line;
        EXPECT_EQ(copy, c.line) << "the caller's line is not changed";
    }
}

TEST(Cpc3703Line, NoUnitOrAUnitFirstIsABadReport)
{
    for (const char *bad : {"25", "25 pt/ml", "25 PT/CC", "pt/cc", "pt/lt 25", "", (const char *)nullptr}) {
        double factor = -1, reading = -1;
        EXPECT_FALSE(CPC3703_parse_line(bad, &factor, &reading)) << (bad ? bad : "(null)");
    }
}

TEST(Cpc3703Concentration, RescaledFromTheNominalFlow)
{
    EXPECT_DOUBLE_EQ(CPC3703_concentration(1.0, 25, CNC_DEFAULT_Q_CC_S), 25);
    EXPECT_DOUBLE_EQ(CPC3703_concentration(0.001, 250, CNC_DEFAULT_Q_CC_S), 0.25);
    EXPECT_DOUBLE_EQ(CPC3703_concentration(1.0, 25, CNC_DEFAULT_Q_CC_S / 2), 50);
    /* A missing reading stays missing whatever the flow, so the averager skips it. */
    EXPECT_EQ(CPC3703_concentration(1.0, MISSING_VALUE, CNC_DEFAULT_Q_CC_S / 2), MISSING_VALUE);
    EXPECT_EQ(CPC3703_concentration(0.001, MISSING_VALUE, CNC_DEFAULT_Q_CC_S), MISSING_VALUE);
}

} // namespace
