// The Lasair counter's blocks: checksums, the model table, the data fields and the bin
// concentrations.
#include "lasair_report.h"

#include "util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A sample of 23 fields separated by blanks. The tests below rely on their positions: the 10th to
// 17th, 1500 to 0, are the eight counts, and the last four are the analog values.
const char DATA[] = "0001 120000 60 0.1000 0 0 1 3 0 1500 900 400 120 40 10 2 0 4.98 0.1000 "
                    "1.0 2.0 3.0 4.0";

// A block with the checksum the counter sends: the signed byte sum, in hex, of all before it.
std::string block(const std::string &header, const std::string &data, long adjust = 0)
{
    // The line break and the blank before the token belong to the sum. `adjust` is added
    // afterwards, to make a wrong token for an otherwise good block.
    std::string body = header + "\r\n" + data + " ";
    long sum = 0;
    for (char c : body)
        sum += (signed char)c;
    // A 64-bit long takes at most 16 hex digits and the zero, so 32 is ample.
    char hex[32];
    snprintf(hex, sizeof hex, "%lX", sum + adjust);
    return body + hex;
}

// Subtracting 256 leaves the last two hex digits as they were, so that row passes only if the
// whole sum is compared, not its low byte.
TEST(LasairChecksum, SignedByteSumUpToTheSeparator)
{
    struct Case {
        const char *what;
        std::string text;
        bool ok;
    } cases[] = {
        {"a good block", block("LASAIR 1001", DATA), true},
        {"trailing blanks after the token", block("LASAIR 1001", DATA) + "  \r\n", true},
        {"the sum off by one", block("LASAIR 1001", DATA, 1), false},
        {"the sum cut to a byte", block("LASAIR 1001", DATA, -256), false},
        {"a byte above 127 counts negative", block("LASAIR \xE9", DATA), true},
        {"no token", "", false},
        {"a token that is no number", "abc xyz", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LASAIR_checksum_ok(c.text.c_str()), c.ok) << c.what;
    // The same high byte taken unsigned is a wrong sum.
    std::string high = "x\xE9 ";
    char hex[16];
    // The bytes are 120, 233 and 32, which makes 385, or 181 in hex. With the middle byte signed
    // it is -23 and the sum is 129, or 81, so 181 must be refused.
    snprintf(hex, sizeof hex, "%X", 'x' + 0xE9 + ' ');
    EXPECT_FALSE(LASAIR_checksum_ok((high + hex).c_str()));
}

// A header is searched for a model anywhere in its text, in table order, so a model contained in
// another must come after it. The lookup by name compares the whole name.
TEST(LasairModels, HeaderAndNameLookups)
{
    struct Case {
        const char *header;
        const char *model; // nullptr: none
    } cases[] = {
        {"LASAIR II 1510", "1510"},          // tried before "510"
        {"model 1001 / 110 sizes", "1001"},  // "1001" comes first in the table
        {"Lasair 110", "110"},
        {"Lasair 210", "210"},
        {"no model here", nullptr},
    };
    for (const Case &c : cases) {
        const LASAIR_known_model *m = LASAIR_model_in_header(c.header);
        if (!c.model) {
            EXPECT_EQ(m, nullptr) << c.header;
            // Without this the checks below would read through the null pointer that is the right
            // answer here.
            continue;
        }
        ASSERT_NE(m, nullptr) << c.header;
        EXPECT_STREQ(m->model, c.model) << c.header;
    }
    ASSERT_NE(LASAIR_model_by_name("510"), nullptr);
    EXPECT_DOUBLE_EQ(LASAIR_model_by_name("510")->sizes[7], 5.0);
    // "5100" starts with a known model, yet a name must match completely.
    EXPECT_EQ(LASAIR_model_by_name("5100"), nullptr);
    EXPECT_EQ(LASAIR_model_by_name(nullptr), nullptr);
}

TEST(LasairBlock, FieldsAndConversions)
{
    LASAIR_report r;
    ASSERT_TRUE(LASAIR_parse_block(block("  LASAIR 1001", DATA).c_str(), &r));
    EXPECT_DOUBLE_EQ(r.sample_time, 60);
    // Volume and flow are converted while parsing: 0.1 in the block becomes 2.83168466, the figure
    // the concentration test passes as litres.
    EXPECT_NEAR(r.volume, 0.1 * 28.3168466, 1e-12);
    EXPECT_NEAR(r.flow, 0.1 * 28.3168466, 1e-12);
    EXPECT_TRUE(r.searching);
    EXPECT_EQ(r.manifold, 3);
    EXPECT_DOUBLE_EQ(r.counts[0], 1500);
    EXPECT_DOUBLE_EQ(r.counts[7], 0);
    EXPECT_DOUBLE_EQ(r.V_laser, 4.98);
    EXPECT_DOUBLE_EQ(r.analog[3], 4.0);
    // The sizes come from the table entry of the model in the header, not from the data. The last
    // case below shows it: with an unknown header they are missing.
    EXPECT_DOUBLE_EQ(r.sizes[0], 0.1);

    // The last row has 22 fields where DATA has 23. A block that falls short is refused as a
    // whole, not filled up with missing values.
    struct Bad {
        const char *what;
        std::string text;
    } bad[] = {
        {"empty", ""},
        {"blank", "   \r\n  "},
        {"one line", "LASAIR 1001"},
        {"a header and nothing after it", "LASAIR 1001\r\n   "},
        {"a field short", "LASAIR 1001\r\n0001 120000 60 0.1 0 0 1 3 0 1 2 3 4 5 6 7 8 4.9 0.1 1 2 3"},
    };
    for (const Bad &b : bad)
        EXPECT_FALSE(LASAIR_parse_block(b.text.c_str(), &r)) << b.what;

    // A count that is no number, and a header without a model.
    std::string odd = DATA;
    // The first "1500" in DATA is the first count. Replacing it keeps the number of fields, so the
    // block is accepted and just that value becomes missing.
    odd.replace(odd.find("1500"), 4, "x");
    ASSERT_TRUE(LASAIR_parse_block(block("unknown", odd).c_str(), &r));
    EXPECT_TRUE(UTIL_is_missing(r.counts[0]));
    EXPECT_TRUE(UTIL_is_missing(r.sizes[0]));
}

// Litres are turned into cubic centimetres by 1000: 1500 counts in 2.83168466 litres are 1500 /
// 2831.68466, about 0.53 per cubic centimetre. A count of 0 is a valid result, not a missing one.
TEST(LasairConcentration, CountsPerCubicCentimetre)
{
    struct Case {
        double count, litres, want; // want < 0: missing
    } cases[] = {
        {1500, 2.83168466, 1500 / 2831.68466},
        {0, 2.83168466, 0},
        {MISSING_VALUE, 2.83168466, -1},
        {100, 0, -1},             // a volume of 0 gives no concentration, not infinity
        {100, -1, -1},
        {100, MISSING_VALUE, -1}, // nor a missing one ~1e95
    };
    for (const Case &c : cases) {
        double v = LASAIR_concentration(c.count, c.litres);
        if (c.want < 0) {
            EXPECT_TRUE(UTIL_is_missing(v)) << c.count << " / " << c.litres;
        } else {
            EXPECT_NEAR(v, c.want, 1e-12);
        }
    }
}

} // namespace
