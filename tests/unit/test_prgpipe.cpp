// PRGPIPE with real children on three pipes: lines both ways, stderr, children that die with
// output waiting, never read their input or flood their output, programs that cannot run,
// no descriptor leaking into children, SIGPIPE, ending children, and both KIVFILE services.
#include "prgpipe.h"
#include "kivfile_dispatch_loop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The struct starts zeroed, and a failed query is recorded with EXPECT because ASSERT cannot be
// used in a function that returns a value.
KIVFILE_status status_of(int h)
{
    KIVFILE_status st{};
    EXPECT_TRUE(KIVFILE_get_status(h, &st));
    return st;
}

// The next line of `h` once one is waiting; "<timeout>" or "<error N>" otherwise.
std::string next_line(int h)
{
    // Looks for the line end without taking anything, so the read below finds a whole line and
    // need not deal with a partial one.
    if (!wait_for([&] { return KIVFILE_read_offsetof(h, "\n") >= 0; }))
        return "<timeout>";
    std::vector<char> buf(4096);
    int n = KIVFILE_readuntil_int(h, buf.data(), buf.size(), "\n", 1);
    // The errno goes into the text so that a failed comparison prints it.
    return n < 0 ? "<error " + std::to_string(errno) + ">" : std::string(buf.data(), (size_t)n);
}

// Every line `h` holds now, without waiting.
std::vector<std::string> lines_now(int h)
{
    std::vector<std::string> lines;
    std::vector<char> buf(4096);
    while (KIVFILE_read_offsetof(h, "\n") >= 0) {
        int n = KIVFILE_readuntil_int(h, buf.data(), buf.size(), "\n", 1);
        // Leaving on an error keeps the loop from spinning on a line that cannot be taken.
        if (n < 0)
            break;
        lines.emplace_back(buf.data(), (size_t)n);
    }
    return lines;
}

// ECHILD means that there is nothing left to reap under this pid. A running child makes waitpid
// return 0, and a zombie returns its pid and is reaped by this very call. With -1 the question
// covers every child of the test program.
bool not_our_child(pid_t pid)
{
    return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// KIVFILE handles are passed here directly as descriptors. A number that was closed and then given
// out again counts as open, so tests ask before opening anything else.
bool descriptor_closed(int fd)
{
    return fcntl(fd, F_GETFD) < 0 && errno == EBADF;
}

// A child started through PRGPIPE on the service the fixture chooses, ended at the end.
class Child : public ::testing::Test {
protected:
    // Tests that end the child themselves clear started_, so that it is not ended a second time
    // here.
    void TearDown() override
    {
        if (started_)
            PRGPIPE_killchild(&lnk_);
    }
    virtual BOOL multi() const { return FALSE; }
    void start(const char *prog, std::vector<const char *> args = {})
    {
        // The list ends with a null pointer, which createchild needs to find its end.
        args.push_back(nullptr);
        started_ = PRGPIPE_createchild(prog, &lnk_, multi(), args.data());
        // A failed ASSERT leaves only this helper; the test body goes on, and TearDown goes by
        // started_.
        ASSERT_TRUE(started_) << prog;
    }
    void sh(const char *script) { start("sh", {"-c", script}); }
    bool wait_dead() { return wait_for([&] { return PRGPIPE_test_dead(&lnk_); }); }

    PRGPIPE_link lnk_{-1, -1, -1, -1};
    bool started_ = false;
};

TEST_F(Child, LinesGoOutAndComeBack)
{
    start("cat");
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(KIVFILE_printf(lnk_.write_stdin, "line %d\n", i), 0);
    // The lines may still sit in the handle's buffer; the flush pushes them towards the child.
    EXPECT_TRUE(KIVFILE_flush(lnk_.write_stdin));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(next_line(lnk_.read_stdout), "line " + std::to_string(i));
    // Byte by byte with a flush after each, as the CCN writes its requests.
    for (char c : std::string("one at a time\n")) {
        EXPECT_EQ(KIVFILE_write(lnk_.write_stdin, &c, 1), 1);
        EXPECT_TRUE(KIVFILE_flush(lnk_.write_stdin));
    }
    EXPECT_EQ(next_line(lnk_.read_stdout), "one at a time");
    EXPECT_FALSE(PRGPIPE_test_dead(&lnk_));
    // Copied first, because killchild sets the link's fields to -1.
    pid_t pid = lnk_.child_pid;
    EXPECT_TRUE(PRGPIPE_killchild(&lnk_));
    started_ = false;
    EXPECT_TRUE(not_our_child(pid)); // reaped
    EXPECT_EQ(lnk_.write_stdin, -1);
    EXPECT_EQ(lnk_.read_stdout, -1);
    EXPECT_EQ(lnk_.child_pid, -1);
}

TEST_F(Child, StderrIsItsOwnHandle)
{
    // Nothing orders the two streams against each other, so each is checked only within itself.
    sh("echo out; echo -broken >&2; echo fine >&2");
    EXPECT_EQ(next_line(lnk_.read_stdout), "out");
    EXPECT_EQ(next_line(lnk_.read_stderr), "-broken");
    EXPECT_EQ(next_line(lnk_.read_stderr), "fine");
}

TEST_F(Child, ArgumentsFollowTheProgramName)
{
    // Argument zero is the program itself; the list holds only what follows.
    sh("echo \"$0\"; printf '%s|\\n' \"$@\"");
    EXPECT_EQ(next_line(lnk_.read_stdout), "sh");
    // The link is about to be reused, and starting over it would lose the first child's handles
    // and pid.
    PRGPIPE_killchild(&lnk_);
    // printf repeats its format for each argument: the blank in "a b" does not split it, and the
    // empty argument shows up as a lone "|".
    start("printf", {"%s|\\n", "a b", "", "c"});
    EXPECT_EQ(next_line(lnk_.read_stdout), "a b|");
    EXPECT_EQ(next_line(lnk_.read_stdout), "|");
    EXPECT_EQ(next_line(lnk_.read_stdout), "c|");
}

TEST_F(Child, ProgramIsFoundOnPath)
{
    // The pid in the name keeps test programs running side by side out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("prgpipe-path-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "kiv2.pathtest") << "#!/bin/sh\necho found on the path\n";
    fs::permissions(dir / "kiv2.pathtest", fs::perms::owner_all);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    // PATH is changed in the test program itself, as that is where the lookup starts, and is put
    // back as soon as the child runs.
    setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    start("kiv2.pathtest");
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(next_line(lnk_.read_stdout), "found on the path");
    fs::remove_all(dir);
}

TEST_F(Child, EveryLineOfADeadChildIsStillThere)
{
    // More than a pipe holds, so the service must read while the child runs; the rest is
    // taken when its death is noticed. Lines after death come without any further wait.
    sh("i=0; while [ $i -lt 40000 ]; do echo \"line $i\"; i=$((i+1)); done;"
       "echo last words >&2; printf 'no line end'");
    std::vector<std::string> got;
    // Lines are taken while the child runs, because a full buffer would stall it and its death
    // would never come.
    while (!PRGPIPE_test_dead(&lnk_)) {
        for (std::string &l : lines_now(lnk_.read_stdout))
            got.push_back(std::move(l));
        UTIL_sched_yield();
    }
    EXPECT_EQ(lnk_.child_pid, -1);
    // One more sweep: lines may have arrived between the last read and the moment the death was
    // noticed.
    for (std::string &l : lines_now(lnk_.read_stdout))
        got.push_back(std::move(l));
    // 40000 numbered lines plus the last text, which counts as a line although no line end follows
    // it.
    ASSERT_EQ(got.size(), 40001u);
    for (int i = 0; i < 40000; ++i)
        ASSERT_EQ(got[i], "line " + std::to_string(i));
    EXPECT_EQ(got[40000], "no line end");
    EXPECT_EQ(lines_now(lnk_.read_stderr), std::vector<std::string>{"last words"});
    EXPECT_TRUE(PRGPIPE_test_dead(&lnk_)); // still dead, nothing to reap twice
}

TEST_F(Child, ChildThatNeverReadsItsInputNeverBlocksTheProgram)
{
    start("sleep", {"60"});
    testing::internal::CaptureStderr();
    std::string line(199, 'q');
    line += '\n';
    int refused = 0;
    // Lines of 200 bytes, 4 MB at most: without a limit on the buffer the loop still ends, and
    // refused stays 0.
    for (int i = 0; i < 20000 && refused == 0; ++i)
        if (KIVFILE_write(lnk_.write_stdin, line.data(), line.size()) < 0)
            refused = errno;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(KIVFILE_write(lnk_.write_stdin, line.data(), line.size()), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused, ENOBUFS);
    // The write that ended the first loop plus the 100 after it.
    EXPECT_EQ(status_of(lnk_.write_stdin).dropped_writes, 101u);
    EXPECT_NE(err.find("not read fast enough"), std::string::npos) << err;
    // The first and last places of the text are the same, so 101 dropped writes gave one warning.
    EXPECT_EQ(err.find("not read fast enough"), err.rfind("not read fast enough")) << err;
    EXPECT_TRUE(PRGPIPE_killchild(&lnk_));
    started_ = false;
}

TEST_F(Child, FloodOfOutputStaysBoundedAndArrivesWhole)
{
    start("seq", {"1", "400000"}); // about 2.7 MB
    std::vector<char> buf(64);
    for (int i = 1; i <= 400000; ++i) {
        // Checked before each line, since the reader is slower than seq and the buffer would grow
        // if reading from the pipe did not pause when it is full.
        ASSERT_LE(status_of(lnk_.read_stdout).in_buffered, KIVFILE_MAX_INPUT);
        ASSERT_TRUE(wait_for([&] { return KIVFILE_read_offsetof(lnk_.read_stdout, "\n") >= 0; })) << i;
        int n = KIVFILE_readuntil_int(lnk_.read_stdout, buf.data(), buf.size(), "\n", 1);
        ASSERT_EQ(std::string(buf.data(), n > 0 ? (size_t)n : 0), std::to_string(i));
    }
    EXPECT_TRUE(wait_dead());
}

TEST_F(Child, LineLongerThanTheBufferIsDroppedWholeAndCounted)
{
    // tr turns 1500000 zero bytes into one line of x, set between two short lines that must both
    // survive.
    sh("echo before; head -c 1500000 /dev/zero | tr '\\0' x; echo; echo after");
    std::vector<std::string> got;
    int refusals = 0;
    // Larger than KIVFILE_MAX_BUFFER, so that a refusal cannot be due to a short buffer on the
    // caller's side.
    std::vector<char> buf(KIVFILE_MAX_BUFFER + 1);
    // Each poll takes at most one line. A result of 0 means nothing is ready yet, and EMSGSIZE
    // reports the dropped line, after which reading goes on.
    ASSERT_TRUE(wait_for([&] {
        int n = KIVFILE_readuntil_int(lnk_.read_stdout, buf.data(), buf.size(), "\n", 1);
        if (n > 0)
            got.emplace_back(buf.data(), (size_t)n);
        if (n < 0 && errno == EMSGSIZE)
            ++refusals;
        return got.size() == 2;
    }));
    EXPECT_EQ(got, (std::vector<std::string>{"before", "after"}));
    // The long line is refused once as a whole, not once for each piece that arrives.
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(status_of(lnk_.read_stdout).overlong_lines, 1u);
}

TEST_F(Child, ReadsOfASilentChildReturnAtOnce)
{
    start("sleep", {"60"});
    char buf[64];
    for (int i = 0; i < 100; ++i) {
        // 0 tells "no line yet" and is not an error; the search for a line end answers -1 for the
        // same state.
        EXPECT_EQ(KIVFILE_readuntil_int(lnk_.read_stdout, buf, sizeof buf, "\n", 1), 0);
        EXPECT_EQ(KIVFILE_read_offsetof(lnk_.read_stderr, "\n"), -1);
    }
    EXPECT_FALSE(PRGPIPE_test_dead(&lnk_));
}

TEST_F(Child, NoDescriptorOfTheProgramLeaksIntoTheChild)
{
    int inherited = open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(inherited, 0);
    // Another child's pipes are open as well. If they leaked into the shell, its copy of cat's
    // input would keep cat from ever seeing the end of its input.
    PRGPIPE_link other;
    ASSERT_TRUE(PRGPIPE_createchild("cat", &other, FALSE, nullptr));
    // The shell lists its own open descriptors below 256; only the three standard ones may appear.
    sh("i=0; while [ $i -lt 256 ]; do [ -e /proc/$$/fd/$i ] && echo $i; i=$((i+1)); done");
    std::vector<std::string> open_fds;
    while (!PRGPIPE_test_dead(&lnk_))
        UTIL_sched_yield();
    open_fds = lines_now(lnk_.read_stdout);
    EXPECT_EQ(open_fds, (std::vector<std::string>{"0", "1", "2"}));
    PRGPIPE_killchild(&other);
    close(inherited);
}

TEST_F(Child, WritingToADeadChildIsAnErrorNotSigpipe)
{
    // signal returns the former action, so this sets the default and also proves that it was in
    // force. Were SIGPIPE ignored, the test would pass without showing anything; with the default,
    // one stray signal ends the test program.
    ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL) << "the test needs SIGPIPE's default action";
    start("true");
    ASSERT_TRUE(wait_dead());
    // The text only goes into the buffer, so this write succeeds although nobody can read it.
    EXPECT_GT(KIVFILE_printf(lnk_.write_stdin, "anyone there?\n"), 0);
    // The error appears once the service has tried the pipe, so the flush is repeated until the
    // status shows EPIPE.
    ASSERT_TRUE(wait_for([&] {
        KIVFILE_flush(lnk_.write_stdin);
        return status_of(lnk_.write_stdin).error == EPIPE;
    }));
    // The error stays with the handle: flushes and writes after it fail too.
    EXPECT_FALSE(KIVFILE_flush(lnk_.write_stdin));
    EXPECT_EQ(KIVFILE_printf(lnk_.write_stdin, "still?\n"), -1);
}

TEST_F(Child, KillchildAfterDeathOnlyClosesTheHandles)
{
    start("true");
    ASSERT_TRUE(wait_dead());
    int out = lnk_.read_stdout;
    EXPECT_TRUE(PRGPIPE_killchild(&lnk_));
    started_ = false;
    // The close may come a little after killchild returns, so it is waited for.
    EXPECT_TRUE(wait_for([&] { return descriptor_closed(out); }));
}

TEST(PrgpipeStart, ProgramThatCannotRunFailsClearly)
{
    fs::path plain = fs::temp_directory_path() / ("prgpipe-noexec-" + std::to_string(getpid()));
    std::ofstream(plain) << "not a program\n";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    const std::string plain_path = plain.string();
    // Four ways to fail: not on PATH, no such directory, a file without execute permission, and an
    // empty name.
    for (const char *prog : {"kiv2.no-such-program", "/no/such/dir/prog", plain_path.c_str(), ""}) {
        // Filled with 7 so that the -1 values below can only come from the failed start.
        PRGPIPE_link lnk{7, 7, 7, 7};
        testing::internal::CaptureStderr();
        EXPECT_FALSE(PRGPIPE_createchild(prog, &lnk, FALSE, nullptr)) << prog;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Unable to start"), std::string::npos) << err;
        EXPECT_EQ(lnk.write_stdin, -1);
        EXPECT_EQ(lnk.read_stdout, -1);
        EXPECT_EQ(lnk.read_stderr, -1);
        EXPECT_EQ(lnk.child_pid, -1);
    }
    EXPECT_TRUE(not_our_child(-1)) << "no child, not even a zombie, is left";
    fs::remove(plain);
}

TEST(PrgpipeStart, MultiServiceNeedsMultiMode)
{
    PRGPIPE_link lnk;
    testing::internal::CaptureStderr();
    // KIVFILE_multi_init has not been called in this test, so the multi service cannot take the
    // handles and the start must fail without leaving a child.
    EXPECT_FALSE(PRGPIPE_createchild("cat", &lnk, TRUE, nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to start cat"), std::string::npos);
    EXPECT_TRUE(not_our_child(-1));
}

// The same children with their handles served by the caller's dispatch loop.
class MultiChild : public Child {
protected:
    void SetUp() override
    {
        // The service must exist before the loop that serves it; a failure here skips the test
        // body.
        ASSERT_TRUE(KIVFILE_multi_init());
        loop_ = std::make_unique<dispatch_loop>();
    }
    void TearDown() override
    {
        // Taken down in the reverse order: the loop stops, the child's handles are closed, and
        // only then is the service they belong to destroyed.
        loop_.reset();
        Child::TearDown();
        KIVFILE_multi_destroy();
    }
    BOOL multi() const override { return TRUE; }
    std::unique_ptr<dispatch_loop> loop_;
};

TEST_F(MultiChild, LinesGoOutAndComeBack)
{
    start("cat");
    EXPECT_GT(KIVFILE_printf(lnk_.write_stdin, "MSG_LOG_FLUSH,,,0x00000000\n"), 0);
    EXPECT_EQ(next_line(lnk_.read_stdout), "MSG_LOG_FLUSH,,,0x00000000");
    // Shows that the line passed through the caller's loop.
    EXPECT_GT(loop_->selects(), 0u);
}

TEST_F(MultiChild, NoticingDeathTakesInWhatTheChildLeft)
{
    // With the caller's loop stopped nothing services the pipes, so every line read after
    // the death was taken in by noticing it.
    loop_.reset();
    // 2000 lines are 18890 bytes, which fit in a Linux pipe of 64 KB, so the child can finish
    // although nobody reads.
    sh("i=0; while [ $i -lt 2000 ]; do echo \"line $i\"; i=$((i+1)); done; echo oops >&2");
    ASSERT_TRUE(wait_dead());
    std::vector<std::string> got = lines_now(lnk_.read_stdout);
    ASSERT_EQ(got.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(got[i], "line " + std::to_string(i));
    EXPECT_EQ(lines_now(lnk_.read_stderr), std::vector<std::string>{"oops"});
    // Closed handles go back to the loop, which closes their descriptors.
    loop_ = std::make_unique<dispatch_loop>();
    // Kept for the check below, as killchild overwrites the link's handles.
    int fds[] = {lnk_.write_stdin, lnk_.read_stdout, lnk_.read_stderr};
    EXPECT_TRUE(PRGPIPE_killchild(&lnk_));
    started_ = false;
    for (int fd : fds)
        EXPECT_TRUE(wait_for([&] { return descriptor_closed(fd); })) << fd;
}

TEST_F(Child, HowItEndedIsTold)
{
    char how[96];
    EXPECT_STREQ(PRGPIPE_describe_end(&lnk_, how, sizeof how), "ended in a way not known");
    const struct {
        const char *script, *told;
    } cases[] = {{"exit 3", "exited with status 3"},
                 {"kill -9 $$", "killed by signal 9 (Killed)"},
                 {"kill -TERM $$", "killed by signal 15 (Terminated)"}};
    for (const auto &c : cases) {
        // For each script the order matters: the death is noticed, the ending is told, and only
        // then is the link cleared for the next child.
        sh(c.script);
        ASSERT_TRUE(wait_dead()) << c.script;
        EXPECT_STREQ(PRGPIPE_describe_end(&lnk_, how, sizeof how), c.told);
        EXPECT_TRUE(PRGPIPE_killchild(&lnk_));
    }
    // Cleared after the loop, so that a failed ASSERT inside it leaves the current child to
    // TearDown.
    started_ = false;
}

// Gone, or a zombie: what a child started is reparented away from this program, and its
// zombie may never be reaped.
bool ended(pid_t pid)
{
    // Signal 0 is not delivered; it only asks whether the pid exists.
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold blanks or parentheses, so the
    // state letter is looked for after the last one: "12 (sleep) Z" has it two places on.
    size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// Children that ignore SIGTERM and SIGINT, as do the sleeps they started: all of them end in
// one grace and one SIGKILL of their groups, and so does what a child left behind when it
// ended before.
TEST(PrgpipeGroup, ChildrenEndTogetherWithWhatTheyStarted)
{
    // An ignored signal stays ignored across exec, so the background sleep inherits it. The shell
    // prints that sleep's pid for the test and then loops to stay alive.
    const char *stubborn = "trap '' TERM INT; sleep 100000 & echo $!; while :; do sleep 1; done";
    // This shell exits at once and leaves its sleep behind in the group.
    const char *leaver = "trap '' TERM; sleep 100000 & echo $!; exit 0";
    std::vector<PRGPIPE_link> links(4);
    std::vector<pid_t> pids;
    for (size_t i = 0; i < links.size(); ++i) {
        const char *args[] = {"-c", i == 0 ? leaver : stubborn, nullptr};
        ASSERT_TRUE(PRGPIPE_createchild("sh", &links[i], FALSE, args));
        EXPECT_EQ(links[i].group, links[i].child_pid) << "it leads a group of its own";
        pids.push_back(links[i].child_pid);
        std::string bg = next_line(links[i].read_stdout);
        // "<timeout>" turns into 0 here, which the check below catches.
        pids.push_back(atoi(bg.c_str()));
        ASSERT_GT(pids.back(), 0) << bg;
    }
    ASSERT_TRUE(wait_for([&] { return PRGPIPE_test_dead(&links[0]); }));
    // The release closes the handles but keeps the group number, without which killchildren could
    // not reach the sleep.
    PRGPIPE_release(&links[0]);
    EXPECT_EQ(links[0].read_stdout, -1);
    EXPECT_GT(links[0].group, 0) << "its sleep ignores SIGTERM and is still there";

    std::vector<PRGPIPE_link *> all;
    for (PRGPIPE_link &l : links)
        all.push_back(&l);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(PRGPIPE_killchildren(all.data(), all.size()));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Four groups ended one after another would take about four graces.
    EXPECT_LT(took, 2 * PRGPIPE_GRACE) << "one grace for all, then SIGKILL";
    // SIGTERM is ignored throughout, so the whole grace has to pass before SIGKILL.
    EXPECT_GE(took, PRGPIPE_GRACE);
    for (pid_t pid : pids)
        EXPECT_TRUE(ended(pid)) << pid;
    for (const PRGPIPE_link &l : links) {
        EXPECT_EQ(l.child_pid, -1);
        EXPECT_EQ(l.group, -1);
        EXPECT_EQ(l.write_stdin, -1);
    }
}

// A process started without PRGPIPE, as the eavesdropper starts the serial server: every
// signal but SIGINT blocked, or every stop signal ignored.
pid_t fork_sleeper(bool ignore_stops)
{
    pid_t pid = fork();
    if (pid == 0) {
        sigset_t set;
        // The mask and ignored signals survive exec, so sleep runs with both. SIGKILL cannot be
        // blocked.
        sigfillset(&set);
        sigdelset(&set, SIGINT);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        if (ignore_stops)
            signal(SIGINT, SIG_IGN);
        execlp("sleep", "sleep", "60", (char *)nullptr);
        // Reached only if exec fails; _exit keeps the copy from running the test program's exit
        // handlers.
        _exit(255);
    }
    return pid;
}

TEST(PrgpipeKill, EndsAndReapsAProcessItWasHanded)
{
    // The first sleeper can be ended by SIGINT, the stubborn one only by SIGKILL.
    for (bool stubborn : {false, true}) {
        pid_t pid = fork_sleeper(stubborn);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(PRGPIPE_kill_child_proc(pid)) << stubborn;
        EXPECT_TRUE(not_our_child(pid)) << stubborn;
    }
}

TEST(PrgpipeKill, RefusesPidsThatAreNotOneOtherProcess)
{
    // To kill(), 0 is the caller's own group, -1 every process it may signal and -12345 a whole
    // group; the last pid is the test program itself.
    for (pid_t pid : {(pid_t)0, (pid_t)-1, (pid_t)-12345, getpid()}) {
        errno = 0;
        EXPECT_FALSE(PRGPIPE_kill_child_proc(pid)) << pid;
        EXPECT_EQ(errno, EINVAL) << pid;
    }
}

} // namespace
