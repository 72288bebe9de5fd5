// The build's layout as a technician meets it: build/bin holds the station's programs only,
// so it can be copied or put on PATH as it is; the helpers that tests run live apart.
#include "harness.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kiv2test;

TEST(BuildTree, BinHoldsOnlyTheKiv2Programs)
{
    std::vector<std::string> names = list_dir(KIV2_BIN_DIR);
    ASSERT_FALSE(names.empty());
    for (const std::string &name : names)
        EXPECT_EQ(name.rfind("kiv2.", 0), 0u) << KIV2_BIN_DIR "/" << name;
}

TEST(BuildTree, TestHelpersLiveInTheTestFolder)
{
    std::string cursdemo = test_bin_path("cursdemo");
    EXPECT_EQ(access(cursdemo.c_str(), X_OK), 0) << cursdemo;
    EXPECT_FALSE(file_exists(std::string(KIV2_BIN_DIR) + "/cursdemo"));
}
