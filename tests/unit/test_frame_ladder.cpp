// The frame's variations, run through FRAME_main in a child process on a station with a
// message server: a client's own start-up stages (their failure texts and codes, and their
// undoing at exit in reverse order), no port, no data file, no averaging control, no comms
// step, work of its own in the loop, and exit codes of its own.
#include "bus_probe.h"
#include "frame/frame.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace kiv2test;

namespace {

void say(const char *what)
{
    fprintf(stderr, "%s\n", what);
}

BOOL stage_ok(CONF_node *, CONF_node *)
{
    say("stage one up");
    return TRUE;
}
void stage_ok_cleanup(void)
{
    say("stage one undone");
}
BOOL stage_two(CONF_node *, CONF_node *)
{
    say("stage two up");
    return getenv("FAIL_STAGE_TWO") == nullptr;
}
void stage_two_cleanup(void)
{
    say("stage two undone");
}
void post_init(CONF_node *, CONF_node *, const char *)
{
    say("post_init");
}
void instrument_cleanup(void)
{
    say("instrument_cleanup");
}
// Ends the run by a stop signal after a few passes.
void loop_work(void)
{
    static int passes = 0;
    if (++passes == 3) {
        say("loop work");
        raise(SIGTERM);
    }
}

const FRAME_stage STAGES[] = {
    {stage_ok, stage_ok_cleanup, "Unable to bring up stage one", 9},
    {stage_two, stage_two_cleanup, "Unable to initialize IO system", 7},
};

const char *const GROUPS[] = {"io", nullptr};

const FRAME_client CONTROLLER = {
    .type = "controller",
    .post_init = post_init,
    .instrument_cleanup = instrument_cleanup,
    .short_pause = {FRAME_PAUSE_YIELD, 0, TRUE},
    .long_pause = {FRAME_PAUSE_YIELD, 0, TRUE},
    .options = FRAME_NO_PORT | FRAME_NO_AVG_CONTROL,
    .codes = {.link = 5},
    .groups = GROUPS,
    .loop_work = loop_work,
    .stages = STAGES,
    .n_stages = 2,
};

// Runs FRAME_main as "CTRL" in a child; gives its exit code and stderr.
int run_frame(Station &st, std::string &err)
{
    std::string err_path = st.path("logs/frame.err");
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(err_path.c_str(), "w", stderr))
            _exit(127);
        char name[] = "kiv2.controller", prefix[] = "CTRL";
        char *argv[] = {name, prefix, nullptr};
        exit(FRAME_main(2, argv, &CONTROLLER));
    }
    int status = 0;
    bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    err = read_file(err_path);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FrameLadder : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.write_config("[CTRL]\nDisplayName = Controller\n");
        st.export_env();
        unsetenv("FAIL_STAGE_TWO");
    }
    Station st;
};

TEST_F(FrameLadder, OwnStagesComeUpAfterTheLinkAndAreUndoneInReverseAtExit)
{
    start_msgd(st);
    std::string err;
    EXPECT_EQ(run_frame(st, err), 0);
    EXPECT_EQ(err, "stage one up\nstage two up\npost_init\nCTRL: start-up complete\nloop work\n"
                   "instrument_cleanup\nstage two undone\nstage one undone\n");
}

TEST_F(FrameLadder, AFailedStageEndsWithItsTextAndCodeAndUndoesWhatCameBefore)
{
    start_msgd(st);
    setenv("FAIL_STAGE_TWO", "1", 1);
    std::string err;
    EXPECT_EQ(run_frame(st, err), 7);
    EXPECT_TRUE(err.starts_with("stage one up\nstage two up\n"
                                "CTRL: Unable to initialize IO system (frame_ladder.cpp:"))
        << err;
    EXPECT_TRUE(err.ends_with(")\nstage one undone\n")) << err;
}

TEST_F(FrameLadder, AClientsOwnExitCodeForTheLinks)
{
    std::string err;
    EXPECT_EQ(run_frame(st, err), 5);
    EXPECT_NE(err.find("CTRL: Unable to initialize serial server and message links"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("stage one"), std::string::npos);
}

} // namespace
