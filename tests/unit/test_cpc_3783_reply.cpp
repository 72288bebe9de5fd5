/* The model 3783 counter's records, liquid answer, clock command and N. */
#include "cpc_3783_reply.h"
#include "cnc_common.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the readers of data records, status records and the liquid answer, then the clock command
// and the concentration. A record is told by its first character and needs its full number of
// fields; a refused one leaves the caller's values as they were. The concentration divides the
// count by live time and flow, and gives MISSING_VALUE when count or time is unusable.
TEST(Cpc3783Records, DataRecord)
{
    CPC3783_data d{};
    ASSERT_TRUE(CPC3783_parse_data("DATA,0,0,1F010,123.4,0,1,200,800,0,1200", &d))
        << "only the first character of field 0 counts";
    // The flags are hexadecimal and cut to 16 bits: 1F010 becomes F010.
    EXPECT_EQ(d.flags, 0xF010);
    EXPECT_EQ(d.display_concentration, 123.4);
    EXPECT_EQ(d.live_time, 1);
    EXPECT_EQ(d.counts, 200);
    EXPECT_EQ(d.V_photo, 800);
    EXPECT_EQ(d.V_pulse, 1200);
    CPC3783_data kept{7, 1, 2, 3, 4, 5};
    // The first line has enough fields but the wrong kind; the second has the right kind but ten
    // fields instead of eleven.
    for (const char *bad : std::initializer_list<const char *>{"S,0,0,0010,1,0,1,200,800,0,1200", "D,0,0,0010,1,0,1,200,800,0",
                            "", nullptr})
        EXPECT_FALSE(CPC3783_parse_data(bad, &kept)) << (bad ? bad : "(null)");
    EXPECT_EQ(kept.flags, 7);
}

TEST(Cpc3783Records, StatusRecord)
{
    CPC3783_status s{};
    ASSERT_TRUE(CPC3783_parse_status("S,1013,400,10,60,40,25,24", &s));
    EXPECT_EQ(s.P_absolute, 1013);
    EXPECT_EQ(s.P_vacuum, 400);
    EXPECT_EQ(s.T_condenser, 10);
    EXPECT_EQ(s.T_growth, 60);
    EXPECT_EQ(s.T_optics, 40);
    EXPECT_EQ(s.T_water, 25);
    EXPECT_EQ(s.T_inlet, 24);
    CPC3783_status kept{1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(CPC3783_parse_status("S,1013,400,10,60,40,25", &kept));
    EXPECT_FALSE(CPC3783_parse_status("D,1013,400,10,60,40,25,24", &kept));
    EXPECT_EQ(kept.T_inlet, 7);
}

TEST(Cpc3783Liquid, StateInAnyCaseAndLevel)
{
    // The state is compared as a whole word, so "FULLY" parses but does not count as full.
    struct Case {
        const char *line;
        bool parses, full;
        int level;
    } cases[] = {
        {"FULL,10", true, true, 10}, {"full,3", true, true, 3}, {"LOW,5", true, false, 5},
        {"LOW", false, false, 0},    {"FULLY,1", true, false, 1},
    };
    for (const Case &c : cases) {
        // The preset 2 reads as true, so a LOW line whose state was never written would fail the
        // check.
        BOOL full = 2;
        int level = -1;
        ASSERT_EQ(bool(CPC3783_parse_liquid(c.line, &full, &level)), c.parses) << c.line;
        if (c.parses) {
            EXPECT_EQ(bool(full), c.full) << c.line;
            EXPECT_EQ(level, c.level) << c.line;
        }
    }
    BOOL full = FALSE;
    // Without a level pointer the level may be absent; with one, "LOW" alone is refused above.
    EXPECT_TRUE(CPC3783_parse_liquid("Full", &full, nullptr)) << "the start reads the state only";
    EXPECT_TRUE(full);
}

TEST(Cpc3783Clock, UtcFieldsWithoutLeadingZeros)
{
    char out[64];
    CPC3783_clock_command(1347433509, out, sizeof out); // 2012-09-12 07:05:09 UTC
    EXPECT_EQ(std::string(out), "SR,2012,9,12,7,5,9\r");
}

TEST(Cpc3783Concentration, CountOverLiveTime)
{
    const double M = MISSING_VALUE;
    // No flow is configured, so the built-in one applies: 200 / (1 s * 2 cm^3/s) is about 100.
    EXPECT_NEAR(CPC3783_concentration(200, 1, FALSE, 0), 100, 1e-4);
    // The configured flow is used here: 200 / (2 * 10) = 10.
    EXPECT_DOUBLE_EQ(CPC3783_concentration(200, 2, TRUE, 10), 10);
    EXPECT_EQ(CPC3783_concentration(200, 0, FALSE, 0), M);
    EXPECT_EQ(CPC3783_concentration(200, M, FALSE, 0), M);
    EXPECT_EQ(CPC3783_concentration(M, 1, FALSE, 0), M);
}

} // namespace
