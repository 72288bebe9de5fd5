// What the optical counters share: the built tables of bin variables with the list of record
// "a", the map callback of values that are -1 until reported, and totals over bins.
#include "opc_common.h"

#include "sfmt.h"
#include "util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const LOG_map_defn FIXED[] = {
    {"F1", "%04X", "FFFF", LVT_WORD, nullptr, nullptr, nullptr, nullptr, "System flags"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

TEST(OpcBinTable, TwoBinsThenTheFixedRows)
{
    AVG_shifting avg[2];
    double D[2];
    OPC_bin_table t;
    t.build(2, avg, D, "*@05.2f", "*@02.2f", "Count for bin %d (cm-3)", "Size of bin %d (um)",
            FIXED, "F1;F2;N");
    EXPECT_STREQ(t.a_list(), "F1;F2;N;Nb1;Nb1s;Nb2;Nb2s");
    const LOG_map_defn *rows = t.table();
    const char *names[] = {"Nb1", "Nb2", "Nb1s", "Nb2s", "F1"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(rows[i].name, names[i]) << i;
    EXPECT_EQ(rows[5].type, LVT_END);
    EXPECT_EQ(rows[1].data, &avg[1]);
    EXPECT_EQ(rows[1].type, LVT_AVG_SHIFTING);
    EXPECT_EQ(rows[3].data, &D[1]);
    EXPECT_EQ(rows[3].type, LVT_DOUBLE);
    EXPECT_STREQ(rows[1].desc, "Count for bin 2 (cm-3)");
    EXPECT_STREQ(rows[2].desc, "Size of bin 1 (um)");

    // 31 bins: the list ends in the last pair, and a rebuild starts afresh.
    AVG_shifting avg31[31];
    double D31[31];
    t.build(31, avg31, D31, "*@05.2f", "*@02.2f", "c %d", "s %d", FIXED, "F1;F2;N");
    std::string list = t.a_list();
    EXPECT_EQ(list.substr(list.size() - 11), ";Nb31;Nb31s");
    EXPECT_STREQ(t.table()[61].name, "Nb31s");
    EXPECT_STREQ(t.table()[0].name, "Nb1");
}

TEST(OpcCommon, MinusOneIsNoValueAndTotalsSkipMissing)
{
    LOG_record_var_defn_s var = {"ZLoc", "%02d", "99", "Location", LVT_FUNCTION, nullptr, nullptr};
    SFMT_buffer out;
    SFMT_init(&out);
    int v = -1;
    EXPECT_FALSE(OPC_minus1mvc(&v, &var, &out));
    v = 7;
    EXPECT_TRUE(OPC_minus1mvc(&v, &var, &out));
    EXPECT_STREQ(SFMT_get_buffer(&out), "07");
    SFMT_destroy(&out);

    double none[3] = {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
    EXPECT_TRUE(UTIL_is_missing(OPC_sum_present(none, 3)));
    double some[3] = {1.5, MISSING_VALUE, 2.0};
    EXPECT_DOUBLE_EQ(OPC_sum_present(some, 3), 3.5);
    double zero[1] = {0.0};
    EXPECT_DOUBLE_EQ(OPC_sum_present(zero, 1), 0.0);
}

// The period's means of the bins: a bin without samples has none and stays out of the total;
// a clear starts a new period for the flow and every bin.
TEST(OpcCommon, BinMeansAndTheirTotalOverAPeriod)
{
    AVG_shifting q, bins[3];
    OPC_init_avgs(&q, bins, 3);
    double means[3];
    EXPECT_TRUE(UTIL_is_missing(OPC_bin_means(bins, 3, means)));
    for (double m : means)
        EXPECT_TRUE(UTIL_is_missing(m));

    AVG_shift_add(&q, 1.2);
    AVG_shift_add(&bins[0], 2.0);
    AVG_shift_add(&bins[0], 4.0);
    AVG_shift_add(&bins[2], 0.5);
    EXPECT_DOUBLE_EQ(OPC_bin_means(bins, 3, means), 3.5);
    EXPECT_DOUBLE_EQ(means[0], 3.0);
    EXPECT_TRUE(UTIL_is_missing(means[1]));
    EXPECT_DOUBLE_EQ(means[2], 0.5);

    OPC_clear_avgs(&q, bins, 3);
    EXPECT_TRUE(UTIL_is_missing(AVG_shift_avg(&q)));
    EXPECT_TRUE(UTIL_is_missing(OPC_bin_means(bins, 3, means)));
    OPC_delete_avgs(&q, bins, 3);
}

} // namespace
