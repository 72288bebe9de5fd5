/* The BMI 1710 counter's labelled words and report lines. */
#include "cpc_bmi1710_reply.h"
#include "cnc_common.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how labelled words are found in a report line and how their numbers become scaled
// quantities. BMI_parse_line returns the number of quantities found and marks each one as a bit in
// a mask. The fill count travels separately, with a flag of its own.
TEST(Bmi1710Labels, FirstWordBeginningWithTheLabelInAnyCase)
{
    // The label includes its "=", so a bare "CONCN" is not found.
    struct Case {
        const char *line, *label;
        bool found;
        const char *rest;
    } cases[] = {
        {"CONCN=1234 CONDT=10", "CONCN=", true, "1234"},
        {"concn=12\tcondt=10", "CONDT=", true, "10"},
        {"XCONCN=1 CONCN=2", "CONCN=", true, "2"}, // a label inside a word is none
        {"CONCN=1 CONCN=2", "CONCN=", true, "1"},  // the first word counts
        {"  \r\n", "CONCN=", false, ""},
        {"CONCN", "CONCN=", false, ""},
    };
    for (const Case &c : cases) {
        char out[64];
        ASSERT_EQ(bool(BMI_extract_label(c.line, c.label, out, sizeof out)), c.found) << c.line;
        if (c.found) {
            EXPECT_EQ(std::string(out), c.rest) << c.line;
        }
    }
}

TEST(Bmi1710Lines, ScaledQuantitiesAndTheFillCount)
{
    double v[BMI_QUANTITIES];
    unsigned found;
    int fill = 0;
    BOOL have_fill;
    EXPECT_EQ(BMI_parse_line("CONCN=1234 CONDP=50 OPTCP=50 SMPFL=1000 FILLC=17", v, &found,
                             &fill, &have_fill),
              4);
    EXPECT_EQ(v[BMI_N], 1234);
    // Scales differ by label: CONDP 50 * 0.4 = 20, OPTCP 50 * 0.5 = 25, SMPFL 1000 / 1000 = 1.
    EXPECT_DOUBLE_EQ(v[BMI_PCT1], 20);
    EXPECT_DOUBLE_EQ(v[BMI_PCT4], 25);
    EXPECT_DOUBLE_EQ(v[BMI_Q1], 1.0);
    EXPECT_EQ(found, (1u << BMI_N) | (1u << BMI_PCT1) | (1u << BMI_PCT4) | (1u << BMI_Q1));
    EXPECT_TRUE(have_fill);
    EXPECT_EQ(fill, 17);

    EXPECT_EQ(BMI_parse_line("FILLC=18", v, &found, &fill, &have_fill), 0)
        << "the fill count alone is no hit";
    EXPECT_EQ(fill, 18);
    EXPECT_EQ(BMI_parse_line("HELLO WORLD", v, &found, &fill, &have_fill), 0);
    // The flag is cleared for each line, so the earlier fill count is not taken as new.
    EXPECT_FALSE(have_fill);
    // A label with an unreadable number still counts as a hit.
    EXPECT_EQ(BMI_parse_line("SMPFL=ERR", v, &found, &fill, &have_fill), 1);
    EXPECT_EQ(v[BMI_Q1], MISSING_VALUE) << "no number stays missing, unscaled";
}

} // namespace
