// The harness itself: programs start in the station's environment, their output is captured,
// exit codes and signals are reported, and a stopped station leaves nothing running.
#include "harness.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace kiv2test;

TEST(Harness, ProgramSeesStationEnvironmentAndExitCode)
{
    Station st;
    Process &p = st.start("/bin/sh", {"-c", "echo \"$KIV $KIV2_RUNDIR\"; echo oops >&2; exit 3"});
    EXPECT_EQ(p.wait_exit(), 3);
    EXPECT_EQ(p.out_text(), st.root() + " " + st.rundir() + "\n");
    EXPECT_EQ(p.err_text(), "oops\n");
}

TEST(Harness, StopEndsProgramThatIgnoresTerm)
{
    Station st;
    Process &p = st.start("/bin/sh", {"-c", "trap '' TERM; echo ready; while :; do sleep 1; done"});
    ASSERT_TRUE(wait_until([&] { return p.out_text() == "ready\n"; }));
    p.stop(0.5);
    EXPECT_FALSE(p.running());
}

TEST(Harness, SignalIsReportedAsExitCode)
{
    Station st;
    Process &p = st.start("/bin/sh", {"-c", "kill -INT $$; sleep 5"});
    EXPECT_EQ(p.wait_exit(), 128 + SIGINT);
}
