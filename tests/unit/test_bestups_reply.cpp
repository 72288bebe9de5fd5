/* The UPS's status page: the conversions, the tags found line by line, the flags. */
#include "bestups_reply.h"

#include <gtest/gtest.h>

namespace {

constexpr double M = MISSING_VALUE;

TEST(BestUpsConvert, Runtime)
{
    const struct { const char *text; double s; } cases[] = {
        {" 12m", 720}, {"2h", 7200}, {" 300", 300}, {"45s", 45}, {"7 m", 7}, {"", M}, {" x", M},
        {"m", M}, {"-5m", M}, {"99999999999999999999999", M},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BUPS_convert_runtime(c.text), c.s) << '"' << c.text << '"';
}

TEST(BestUpsConvert, WordsAndNumbers)
{
    EXPECT_TRUE(BUPS_convert_yesno(" Yes"));
    EXPECT_TRUE(BUPS_convert_yesno("Ready"));
    EXPECT_FALSE(BUPS_convert_yesno(" No"));
    EXPECT_FALSE(BUPS_convert_yesno(" yes"));
    EXPECT_TRUE(BUPS_convert_onoff("  On"));
    EXPECT_FALSE(BUPS_convert_onoff(" Off"));
    EXPECT_FALSE(BUPS_convert_onoff("on"));
    EXPECT_EQ(BUPS_convert_double(" 230.1 V"), 230.1);
    EXPECT_EQ(BUPS_convert_double(" none"), M);
}

TEST(BestUpsPage, EachTagFromTheFirstLineThatGivesIt)
{
    NET_BESTUPS_Parameters p;
    BUPS_reset(&p, 5.0);
    EXPECT_EQ(p.start_time, 5.0);
    EXPECT_EQ(p.V_in, M);
    EXPECT_TRUE(p.ready);
    EXPECT_FALSE(p.inverter);
    unsigned found = 0;
    EXPECT_EQ(BUPS_scan_line("V In 230.1 V Out 229.8 I Out 1.2", &p, &found), 3);
    /* A tag at the very end of a line gives nothing there... */
    EXPECT_EQ(BUPS_scan_line("V Batt 27.1 Freq", &p, &found), 1);
    EXPECT_EQ(p.freq, M);
    /* ...and is taken from a later line; a value already found is kept. */
    EXPECT_EQ(BUPS_scan_line("Freq 50.0 V In 100", &p, &found), 1);
    EXPECT_EQ(p.freq, 50.0);
    EXPECT_EQ(p.V_in, 230.1);
    EXPECT_EQ(BUPS_scan_line("RunTime 12m Ready: No Inverter: On Charger: On", &p, &found), 4);
    EXPECT_EQ(p.runtime, 720);
    EXPECT_EQ(BUPS_flags(&p), BUPS_FLAG_NOT_READY | BUPS_FLAG_INVERTER_ON | BUPS_FLAG_CHARGER_ON);
    EXPECT_EQ(BUPS_scan_line("no tags here", &p, &found), 0);
    EXPECT_EQ(p.V_out, 229.8);
    EXPECT_EQ(p.I_out, 1.2);
    EXPECT_EQ(p.V_batt, 27.1);
    EXPECT_EQ(p.temp, M);
    BUPS_reset(&p, 6.0);
    EXPECT_EQ(BUPS_flags(&p), 0);
}

} // namespace
