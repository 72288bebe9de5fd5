// The library clock: shifted and sped-up clocks, sleeps and the idle yield.
#include "consts.h"

#include <cstdlib>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

TEST(UtilTime, FollowsTheRealClock)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    EXPECT_NEAR(UTIL_ftime(), tv.tv_sec + tv.tv_usec * 1e-6, 0.5);
}

TEST(UtilTime, YieldLoopStaysIdle)
{
    struct rusage before, after;
    getrusage(RUSAGE_THREAD, &before);
    for (int i = 0; i < 50; ++i)
        UTIL_sched_yield();
    getrusage(RUSAGE_THREAD, &after);
    double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                 (after.ru_utime.tv_usec - before.ru_utime.tv_usec) * 1e-6 +
                 (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                 (after.ru_stime.tv_usec - before.ru_stime.tv_usec) * 1e-6;
    // Fifty yields wait about half a second; spinning would burn nearly all of it.
    EXPECT_LT(cpu, 0.1);
}

namespace {

double env_or(const char *name, double fallback)
{
    const char *text = getenv(name);
    return text ? atof(text) : fallback;
}

double monotonic()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double real_now()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec + tv.tv_usec * 1e-6;
}

/* Runs UtilTimeChild.ShiftedClock in a fresh process with the clock variables set. */
int run_clock_child(const std::vector<std::pair<std::string, std::string>> &vars)
{
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto &v : vars)
            setenv(v.first.c_str(), v.second.c_str(), 1);
        setenv("KIV2_TEST_CLOCK_CHILD", "1", 1);
        execl("/proc/self/exe", "test_util_time", "--gtest_filter=UtilTimeChild.ShiftedClock",
              (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// Runs only inside the child started by the ShiftedClock cases below, with the variables set.
TEST(UtilTimeChild, ShiftedClock)
{
    if (!getenv("KIV2_TEST_CLOCK_CHILD"))
        GTEST_SKIP() << "runs only in the child process of UtilTime.ShiftedClock*";
    double offset = env_or("KIV2_TIME_OFFSET", 0.0);
    double rate = env_or("KIV2_TIME_RATE", 1.0);
    double anchor = env_or("KIV2_TIME_ANCHOR", 0.0);

    double real = real_now();
    double expected = anchor + offset + (real - anchor) * rate;
    EXPECT_NEAR(UTIL_ftime(), expected, 0.5 * rate);
    EXPECT_DOUBLE_EQ(UTIL_real_duration(10.0), 10.0 / rate);

    // The variables are read once: changing them now does not move the clock.
    setenv("KIV2_TIME_OFFSET", "0", 1);
    setenv("KIV2_TIME_RATE", "1", 1);
    EXPECT_NEAR(UTIL_ftime(), anchor + offset + (real_now() - anchor) * rate, 0.5 * rate);

    // A sleep lasts clock seconds: 10 clock seconds pass in 10 / rate real seconds.
    double clock_sleep = rate >= 10.0 ? 10.0 : 0.5;
    double start = monotonic();
    FTIME clock_start = UTIL_ftime();
    UTIL_fsleep(clock_sleep);
    double slept = monotonic() - start;
    EXPECT_GE(UTIL_ftime() - clock_start, clock_sleep * 0.99);
    EXPECT_GE(slept, clock_sleep / rate * 0.99);
    if (rate >= 10.0) {
        EXPECT_LT(slept, 5.0) << "the sleep ignored the clock rate";
    }
}

TEST(UtilTime, ShiftedAndFasterClockInAChildProcess)
{
    char anchor[32];
    snprintf(anchor, sizeof anchor, "%.3f", real_now() - 100.0);
    EXPECT_EQ(run_clock_child({{"KIV2_TIME_OFFSET", "3600.5"},
                               {"KIV2_TIME_RATE", "100"},
                               {"KIV2_TIME_ANCHOR", anchor}}),
              0);
}

TEST(UtilTime, ShiftedClockAloneInAChildProcess)
{
    EXPECT_EQ(run_clock_child({{"KIV2_TIME_OFFSET", "-86400.25"}}), 0);
}

TEST(UtilTime, WakeBeforeYieldIsNotLost)
{
    // A wake-up that arrives while the thread is busy must end its next yield at once;
    // a lost one would cost the whole bounded wait on every pass.
    UTIL_sched_yield();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        UTIL_wake_yielders();
        UTIL_sched_yield();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0);
}

// A sleep that input ends: what a curses program's idle pause waits on (its terminal).
class UtilSleepFd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
    void TearDown() override
    {
        for (int fd : fds_)
            if (fd >= 0)
                close(fd);
    }
    void close_writer()
    {
        close(fds_[1]);
        fds_[1] = -1;
    }
    int fds_[2] = {-1, -1};
};

TEST_F(UtilSleepFd, InputEndsTheSleep)
{
    // Written while the sleep runs, from another thread: TRUE tells that input ended it,
    // not the two minutes.
    std::thread writer([&] {
        usleep(100000);
        EXPECT_EQ(write(fds_[1], "k", 1), 1);
    });
    EXPECT_TRUE(UTIL_fsleep_fd(120.0, fds_[0]));
    writer.join();
    // Input not yet read ends the next sleep at once.
    EXPECT_TRUE(UTIL_fsleep_fd(120.0, fds_[0]));
}

TEST_F(UtilSleepFd, WithoutInputItSleepsItsTime)
{
    struct {
        const char *what;
        bool hang_up;
    } cases[] = {{"nothing to read", false}, {"the writer gone", true}};
    for (const auto &c : cases) {
        if (c.hang_up)
            close_writer(); // a hung-up descriptor stays "ready": no spin, no early end
        double start = monotonic();
        EXPECT_FALSE(UTIL_fsleep_fd(0.3, fds_[0])) << c.what;
        EXPECT_GE(monotonic() - start, 0.29) << c.what;
    }
    EXPECT_FALSE(UTIL_fsleep_fd(0.0, fds_[0]));
}
