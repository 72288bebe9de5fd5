// Stop signals, exit handlers and the start-up report, with real signals. Each case runs in
// its own child process (death-test style), since a stop, once signalled, stays signalled.
#include "consts.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

double monotonic()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

/* Waits, with a generous bound, for the stop flag after a signal was sent. */
bool stop_seen()
{
    for (int i = 0; i < 5000 && !UTIL_exit_poll(); ++i)
        usleep(1000);
    return UTIL_exit_poll();
}

class UtilSignal : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

TEST_F(UtilSignal, StopSignalsSetTheFlag)
{
    for (int sig : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                if (!UTIL_exit_signal_poll_setup() || UTIL_exit_poll())
                    _exit(2);
                kill(getpid(), sig);
                _exit(stop_seen() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << strsignal(sig);
    }
}

// The terminal's hang-up and quit key stop the terminal programs, which set up with hup.
TEST_F(UtilSignal, HangupAndQuitStopOnlyWithTheHupSetup)
{
    for (int sig : {SIGHUP, SIGQUIT}) {
        EXPECT_EXIT(
            {
                UTIL_exit_signal_poll_setup_hup();
                kill(getpid(), sig);
                _exit(stop_seen() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << strsignal(sig);
        EXPECT_EXIT(
            {
                struct rlimit no_core; // SIGQUIT's default writes a core file
                no_core.rlim_cur = no_core.rlim_max = 0;
                setrlimit(RLIMIT_CORE, &no_core);
                UTIL_exit_signal_poll_setup();
                kill(getpid(), sig);
                _exit(3);
            },
            ::testing::KilledBySignal(sig), "")
            << strsignal(sig);
    }
}

TEST_F(UtilSignal, SleepEndsOnAStopFromAnotherThread)
{
    EXPECT_EXIT(
        {
            UTIL_exit_signal_poll_setup();
            std::thread sender([] {
                usleep(200000);
                kill(getpid(), SIGTERM);
            });
            // Only the sender thread can take the signal: the wake-up must cross threads.
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
            double start = monotonic();
            UTIL_fsleep(120.0);
            double slept = monotonic() - start;
            sender.join();
            // Once stopped, a sleep returns at once.
            double again = monotonic();
            UTIL_fsleep(120.0);
            double slept_again = monotonic() - again;
            _exit(UTIL_exit_poll() && slept < 60.0 && slept_again < 30.0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UtilSignal, BrokenPipeGivesAnErrorNotAnEnd)
{
    EXPECT_EXIT(
        {
            UTIL_exit_signal_poll_setup();
            int fds[2];
            if (pipe(fds) != 0)
                _exit(2);
            close(fds[0]);
            ssize_t n = write(fds[1], "x", 1);
            _exit(n == -1 && errno == EPIPE && !UTIL_exit_poll() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UtilSignal, ProgramsStartedWithExecGetTheDefaultActions)
{
    EXPECT_EXIT(
        {
            UTIL_exit_signal_poll_setup_hup();
            pid_t pid = fork();
            if (pid == 0) {
                execl("/bin/sh", "sh", "-c", "kill -PIPE $$; sleep 5", (char *)nullptr);
                _exit(4);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            _exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UtilSignal, ExitHandlerMaskBlocksTheStopSignals)
{
    EXPECT_EXIT(
        {
            UTIL_exit_signal_poll_setup_hup();
            UTIL_atexit_set_signal_mask();
            sigset_t current;
            pthread_sigmask(SIG_BLOCK, nullptr, &current);
            bool blocked = sigismember(&current, SIGINT) && sigismember(&current, SIGTERM) &&
                           sigismember(&current, SIGHUP) && sigismember(&current, SIGQUIT);
            // A signal during clean-up waits instead of interrupting it.
            raise(SIGTERM);
            _exit(blocked && !UTIL_exit_poll() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UtilSignal, StartupReportGoesToStderrWithTheTitle)
{
    EXPECT_EXIT(
        {
            LIBKIV_init("TESTPROG");
            UTIL_startupokay();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^TESTPROG: start-up complete\n$");
}
