// The build's layout as a technician meets it: build/bin holds the station's programs only,
// so it can be copied or put on PATH as it is; the helpers that tests run live apart. And the
// source tree's: every client's code in the folder of its program or family.
#include "harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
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

TEST(SourceTree, ClientsHoldOneFolderPerProgramOrFamily)
{
    const std::string clients = KIV2_SOURCE_DIR "/clients";
    std::vector<std::string> names = list_dir(clients);
    ASSERT_FALSE(names.empty()) << clients;
    for (const std::string &name : names) {
        if (name[0] == '.') // an editor's or tool's hidden file is no part of the tree
            continue;
        struct stat sb;
        ASSERT_EQ(stat((clients + "/" + name).c_str(), &sb), 0) << name;
        EXPECT_TRUE(S_ISDIR(sb.st_mode) || name == "CMakeLists.txt")
            << clients << "/" << name << " lies outside the folder of its program or family";
    }
}
