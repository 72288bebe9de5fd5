// Pruning descriptors that were closed behind a select loop's back.
#include "consts.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/select.h>
#include <unistd.h>

// Closes descriptors that are still in the select sets, then checks that UTIL_trim_select_badfd
// removes them, returns how many it removed and lowers maxfd to the highest one left.
TEST(UtilSelect, TrimDropsClosedDescriptorsFromBothSets)
{
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    fd_set rset, wset;
    FD_ZERO(&rset);
    FD_ZERO(&wset);
    FD_SET(a[0], &rset);
    FD_SET(b[0], &rset);
    FD_SET(b[1], &wset);
    int maxfd = std::max(a[0], std::max(b[0], b[1]));
    close(b[0]);
    close(b[1]);

    struct timeval tv = {0, 0};
    // select overwrites its sets, so it works on copies.
    fd_set r = rset, w = wset;
    ASSERT_EQ(select(maxfd + 1, &r, &w, nullptr, &tv), -1);
    ASSERT_EQ(errno, EBADF);

    EXPECT_EQ(UTIL_trim_select_badfd(&rset, &wset, &maxfd), 2);
    EXPECT_EQ(maxfd, a[0]);
    EXPECT_TRUE(FD_ISSET(a[0], &rset));
    EXPECT_FALSE(FD_ISSET(b[0], &rset));
    EXPECT_FALSE(FD_ISSET(b[1], &wset));
    r = rset;
    w = wset;
    // The other end, a[1], is still open and nothing was written, so a[0] is not readable and
    // select returns 0.
    EXPECT_EQ(select(maxfd + 1, &r, &w, nullptr, &tv), 0);

    close(a[0]);
    EXPECT_EQ(UTIL_trim_select_badfd(&rset, nullptr, &maxfd), 1);
    // With no descriptor left, maxfd + 1 is 0.
    EXPECT_EQ(maxfd, -1);
    close(a[1]);
}

TEST(UtilSelect, TrimWithNothingToDo)
{
    int maxfd = -1;
    EXPECT_EQ(UTIL_trim_select_badfd(nullptr, nullptr, &maxfd), 0);
    EXPECT_EQ(maxfd, -1);
    EXPECT_EQ(UTIL_trim_select_badfd(nullptr, nullptr, nullptr), 0);
}
