// The cut-point builtin's texts and output word.
#include "builtins/cutpoints.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace control_cutpoints;

TEST(ControlCutpoints, TextsGiveCuts)
{
    // Kept in a variable that outlives the table, because the table holds only the pointer from
    // c_str().
    const std::string long_text(70, 'x');
    const struct Case {
        const char *text;
        int val;
        BOOL plain;
    } cases[] = {
        {"FINE", CUTPOINTS_FINE, TRUE},
        {"fine;whatever", CUTPOINTS_FINE, TRUE},
        {"Fine,1um", CUTPOINTS_FINE, TRUE},
        {"COARSE", CUTPOINTS_COARSE, TRUE},
        {"coarse", CUTPOINTS_COARSE, TRUE},
        {"FIEN", CUTPOINTS_COARSE, FALSE}, // any other text is coarse, worth a report
        {"1", CUTPOINTS_COARSE, FALSE},
        {long_text.c_str(), CUTPOINTS_COARSE, FALSE},
        {"", CUTPOINTS_NONE, TRUE},
        {";FINE", CUTPOINTS_NONE, TRUE}, // only the first field counts
        {nullptr, CUTPOINTS_NONE, TRUE},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of what is expected, so a parser that leaves the flag unset fails
        // the check.
        BOOL plain = !c.plain;
        EXPECT_EQ(CUTPOINTS_parse(c.text, &plain).val, c.val) << (c.text ? c.text : "NULL");
        EXPECT_EQ(plain, c.plain) << (c.text ? c.text : "NULL");
    }
}

// The output has all bits clear for coarse and all bits set for fine; the fine switch drives the
// same word as fine.
TEST(ControlCutpoints, OutputWordAndValidCuts)
{
    EXPECT_EQ(CUTPOINTS_output_bits({CUTPOINTS_COARSE}), 0u);
    EXPECT_EQ(CUTPOINTS_output_bits({CUTPOINTS_FINE}), 0xFFFFFFFFu);
    EXPECT_EQ(CUTPOINTS_output_bits({CUTPOINTS_FINE_SWITCH}), 0xFFFFFFFFu);
    for (int v : {-1, 0, 1, 2})
        EXPECT_TRUE(CUTPOINTS_valid(v)) << v;
    // -2 and 3 lie just outside the accepted range of -1 to 2, so they pin down both of its ends.
    for (int v : {-2, 3, 1000})
        EXPECT_FALSE(CUTPOINTS_valid(v)) << v;
}

} // namespace
