// Paths handed to the servers are anchored under the installation root.
#include "consts.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// Checks how UTIL_make_relative builds a path in the caller's buffer. An absolute path is copied
// as it is, and a relative one is joined to KIV, or to the working directory when KIV is unset.
// The environment outlives a test, so each one sets KIV before relying on it.
TEST(UtilPath, MakeRelative)
{
    char out[256];
    setenv("KIV", "/opt/station", 1);
    EXPECT_TRUE(UTIL_make_relative("/dev/ttyUSB1", out, sizeof out));
    EXPECT_STREQ(out, "/dev/ttyUSB1");
    EXPECT_TRUE(UTIL_make_relative("var/run/gps_repeat", out, sizeof out));
    EXPECT_STREQ(out, "/opt/station/var/run/gps_repeat");

    unsetenv("KIV");
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_TRUE(UTIL_make_relative("pty0", out, sizeof out));
    EXPECT_EQ(std::string(out), std::string(cwd) + "/pty0");
}

TEST(UtilPath, MakeRelativeRefusesWhatDoesNotFit)
{
    // The root and its slash already take 13 of the 16 bytes. A refused path leaves an empty
    // string, not a shortened path.
    char out[16];
    setenv("KIV", "/opt/station", 1);
    EXPECT_FALSE(UTIL_make_relative("a/long/relative/path", out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(UTIL_make_relative("/a/long/absolute/path", out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(UTIL_make_relative("", out, sizeof out));
    EXPECT_FALSE(UTIL_make_relative(nullptr, out, sizeof out));
    EXPECT_FALSE(UTIL_make_relative("x", nullptr, 4));
}
