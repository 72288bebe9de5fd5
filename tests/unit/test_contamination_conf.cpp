// Reading a contamination entry: the defaults, the fallbacks between keys, the sectors and the
// times counted from the start, and values that cannot be read (reported, default kept).
#include "builtins/contamination_prv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A tree from configuration text and the record read from its "Control;Contam" entry.
class Entry {
public:
    // Builds the tree from the text, then runs the reader under test once, so a test only has to
    // look at pd, ok and err. A text that does not load is reported with the parser's own message,
    // but the constructor still goes on to the read.
    explicit Entry(const std::string &text)
    {
        root_ = CONF_alloc();
        // The stream reads straight from the string's bytes, so it is opened, loaded and closed
        // while the caller's text still exists. fmemopen takes a non-const pointer, hence the
        // cast; mode "r" does not write through it.
        FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        EXPECT_TRUE(CONF_load(root_, fp)) << CONF_error();
        fclose(fp);
        // The record starts as zeros, so each -1 or default name a test finds there was put in by
        // the reader and is not left over from the allocation.
        pd = static_cast<CONTAMINATION_prv_data *>(calloc(1, sizeof *pd));
        // The capture spans only the reader's call. What CONF_load might print stays out of err,
        // and a test can demand that err is empty.
        testing::internal::CaptureStderr();
        ok = CONTAMINATION_read_conf(pd, root_, CONF_lookup_tree(root_, "Control;Contam"), NOW);
        err = testing::internal::GetCapturedStderr();
    }
    ~Entry()
    {
        // What the record points to goes before the record itself. cnc_tag_src is still null when
        // the entry names no tag, which free accepts.
        AVG_fixed_delete(&pd->cnc_avg);
        free(pd->bypass_mask);
        free(pd->cnc_tag_src);
        LL_clear(&pd->contam_sectors);
        free(pd);
        CONF_free(root_);
    }
    // Walks the list from head to tail and gives (min, max) pairs, so a comparison checks the
    // order of the sectors as well as their bounds.
    std::vector<std::pair<double, double>> sectors() const
    {
        std::vector<std::pair<double, double>> out;
        for (LL_NODE *n = pd->contam_sectors.head; n; n = n->next) {
            auto *s = static_cast<const CONTAMINATION_sector *>(n->data);
            out.push_back({s->min, s->max});
        }
        return out;
    }

    // A fixed current time handed to the reader. It is a whole number that a double holds exactly,
    // so sums such as NOW + 60 can be compared with EXPECT_EQ.
    static constexpr double NOW = 1.8e9;
    CONTAMINATION_prv_data *pd;
    BOOL ok;
    std::string err;

private:
    CONF_node *root_;
};

// Only Type is given. Where the test expects -1 the exact mark matters; for flush_time and the
// cleanup times any value not above zero passes as "not set".
TEST(ContaminationConf, DefaultsOfAnEmptyEntry)
{
    Entry e("[Control;Contam]\nType = CONTAMINATION\n");
    ASSERT_TRUE(e.ok);
    // A key that is absent is no error: nothing may be reported for it.
    EXPECT_EQ(e.err, "");
    const CONTAMINATION_prv_data &p = *e.pd;
    EXPECT_EQ(p.spinup, -1);
    EXPECT_LE(p.flush_time, 0);
    EXPECT_STREQ(p.bypass_mask, "AnalyzerBypass");
    EXPECT_FALSE(p.bypass_on_contam);
    EXPECT_FALSE(p.bypass_filters_on_contam);
    EXPECT_STREQ(p.chan_dp_neph_imp, "Pd_P11");
    EXPECT_EQ(p.max_dp_neph_imp, -1);
    EXPECT_STREQ(p.chan_wind_s, "WSRaw");
    EXPECT_EQ(p.min_wind_s, -1);
    EXPECT_LE(p.wind_s.cleanup_time, 0);
    EXPECT_STREQ(p.chan_wind_d, "WDRaw");
    EXPECT_LE(p.sector.cleanup_time, 0);
    EXPECT_EQ(p.contam_sectors.count, 0u);
    EXPECT_FALSE(p.cnc_enable);
    EXPECT_EQ(p.cnc_tag_src, nullptr);
    EXPECT_EQ(p.cnc_dirty, -1);
    EXPECT_EQ(p.cnc_clean, -1);
    EXPECT_EQ(p.cnc_risk, -1);
    EXPECT_EQ(p.cnc_startup, -1);
    EXPECT_EQ(p.cnc_firstavg, -1);
    // Without CNC;StartupTime there is no start-up to wait for, so it counts as done from the
    // beginning.
    EXPECT_TRUE(p.cnc_startup_done);
    EXPECT_LE(p.cnc.cleanup_time, 0);
}

TEST(ContaminationConf, EveryKeyAndItsFallback)
{
    Entry e("[Global]\nSpinupTime = 1:00\n"
            "[Control;Contam]\nType = CONTAMINATION\nFlushTime = 2:00\nBypass = \n"
            "BypassOnContam = TRUE\nBypassFiltersOnContam = 1\n"
            "dP_NephImpactor;Chan = ImpDP\ndP_NephImpactor;Max = 12.5\n"
            "Sector;CleanupTime = 30\nSector;WindSpeed;Min = 0.5\n"
            "Sector;WindDirection;CleanupTime = 1:00:00\nSector;WindDirection;Chan = WD2\n"
            "CNC;Samples = 60\nCNC;Tag = cnc\nCNC;Dirty = 2e4\nCNC;Clean = 100\nCNC;Risk = 3\n"
            "CNC;StartupTime = 10:00\nCNC;FirstAvg = 5:00\nCNC;CleanupTime = 45\n");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.err, "");
    const CONTAMINATION_prv_data &p = *e.pd;
    // 1:00 is one minute, so 60 s after NOW. The entry has no SpinupTime of its own, so the value
    // comes from the Global section.
    EXPECT_EQ(p.spinup, Entry::NOW + 60) << "the root's Global;SpinupTime";
    EXPECT_EQ(p.flush_time, 120);
    EXPECT_STREQ(p.bypass_mask, "AnalyzerBypass") << "an empty Bypass is the default";
    EXPECT_TRUE(p.bypass_on_contam);
    EXPECT_TRUE(p.bypass_filters_on_contam);
    EXPECT_STREQ(p.chan_dp_neph_imp, "ImpDP");
    EXPECT_EQ(p.max_dp_neph_imp, 12.5);
    EXPECT_EQ(p.min_wind_s, 0.5);
    EXPECT_EQ(p.wind_s.cleanup_time, 30) << "Sector;CleanupTime";
    // The direction's own 1:00:00 gives 3600 s and wins over the shared Sector;CleanupTime of 30,
    // which the wind speed above falls back to.
    EXPECT_EQ(p.sector.cleanup_time, 3600) << "its own key first";
    EXPECT_STREQ(p.chan_wind_d, "WD2");
    EXPECT_TRUE(p.cnc_enable);
    // CNC;Samples does two things: it switches the counter check on and sets the length of its
    // average.
    EXPECT_EQ(p.cnc_avg.size, 60u);
    EXPECT_STREQ(p.cnc_tag_src, "cnc");
    EXPECT_EQ(p.cnc_dirty, 2e4);
    EXPECT_EQ(p.cnc_clean, 100);
    EXPECT_EQ(p.cnc_risk, 3);
    EXPECT_EQ(p.cnc_startup, Entry::NOW + 600);
    // StartupTime 10:00 is 600 s and FirstAvg 5:00 is 300 s, so the first average is due at NOW +
    // 600 + 300.
    EXPECT_EQ(p.cnc_firstavg, Entry::NOW + 900) << "counted from the end of the start-up";
    EXPECT_FALSE(p.cnc_startup_done);
    EXPECT_EQ(p.cnc.cleanup_time, 45);
    EXPECT_EQ(p.contam_sectors.count, 0u) << "Chan and CleanupTime are no sectors";
}

// Both spin-up keys are present, and the entry's 5 s beats the global 60 s. With no
// CNC;StartupTime, FirstAvg has no start-up to follow and counts from NOW.
TEST(ContaminationConf, TheEntrysSpinUpBeforeTheStationsAndFirstAvgFromTheStart)
{
    Entry e("[Global]\nSpinupTime = 1:00\n[Control;Contam]\nSpinupTime = 5\nCNC;FirstAvg = 20\n");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.pd->spinup, Entry::NOW + 5);
    EXPECT_EQ(e.pd->cnc_startup, -1);
    EXPECT_EQ(e.pd->cnc_firstavg, Entry::NOW + 20);
}

// A sector through north is stored as two list entries, the part up to 360 first: 350;10 gives 350
// to 360 and 0 to 10. An upper bound beyond 360 wraps the same way, so 300-400 gives 300 to 360
// and 0 to 40. Both ';' and '-' separate bounds.
TEST(ContaminationConf, SectorsInTheirOrderThroughNorthInTwoHalves)
{
    Entry e("[Control;Contam]\nSector;WindDirection;Town = 350;10\n"
            "Sector;WindDirection;Road = 80-100\nSector;WindDirection;Sea = 300-400\n"
            "Sector;WindDirection;Same = 20;20\nSector;WindDirection;Neg = -10;20\n"
            "Sector;WindDirection;Word = west;east\n");
    // The three bad sectors are dropped one by one; they neither fail the read nor disturb the
    // good ones.
    ASSERT_TRUE(e.ok);
    using S = std::vector<std::pair<double, double>>;
    EXPECT_EQ(e.sectors(), (S{{350, 360}, {0, 10}, {80, 100}, {300, 360}, {0, 40}}));
    for (const char *report : {"Control;Contam: sector Same \"20;20\": the bounds are equal; ignored",
                               // '-' separates the bounds: no bound can be negative
                               "sector Neg \"-10;20\": two numbers are needed",
                               "sector Word \"west;east\": two numbers are needed"})
        EXPECT_NE(e.err.find(report), std::string::npos) << report << "\n" << e.err;
}

// Each bad value costs only its own key, and the read still succeeds. An unreadable CNC;Samples
// leaves the counter check off, since nothing else turns it on.
TEST(ContaminationConf, UnreadableValuesAreReportedAndTheDefaultKept)
{
    Entry e("[Control;Contam]\nFlushTime = soon\ndP_NephImpactor;Max = high\n"
            "CNC;Samples = 2.5\nSector;WindSpeed;Chan = " + std::string(40, 'w') + "\n");
    ASSERT_TRUE(e.ok);
    EXPECT_LE(e.pd->flush_time, 0);
    EXPECT_EQ(e.pd->max_dp_neph_imp, -1);
    EXPECT_FALSE(e.pd->cnc_enable);
    // A channel name that is too long is cut and reported rather than replaced by the default: 31
    // of the 40 characters remain.
    EXPECT_EQ(std::string(e.pd->chan_wind_s), std::string(31, 'w'));
    for (const char *report : {"FlushTime \"soon\" is no duration; ignored",
                               "dP_NephImpactor;Max \"high\" is no number; ignored",
                               "CNC;Samples \"2.5\" is no count from 0 to 1000000; ignored",
                               "Sector;WindSpeed;Chan \"wwww"})
        EXPECT_NE(e.err.find(report), std::string::npos) << report << "\n" << e.err;
}

} // namespace
