// KIVFILE on real pipes: line reads that never block, bounded buffers on both sides, ends and
// errors through return values, and both services (library thread, caller's dispatch steps).
#include "kivfile.h"
#include "kivfile_dispatch_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

KIVFILE_status status_of(int h)
{
    KIVFILE_status st{};
    EXPECT_TRUE(KIVFILE_get_status(h, &st));
    return st;
}

void write_all(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        ASSERT_GT(n, 0) << strerror(errno);
        done += (size_t)n;
    }
}

// Takes the next line once one is waiting; "<timeout>" when none comes.
std::string next_line(int h, const char *term = "\n")
{
    if (!wait_for([&] { return KIVFILE_read_offsetof(h, term) >= 0; }))
        return "<timeout>";
    std::vector<char> buf(KIVFILE_MAX_BUFFER + 1);
    int n = KIVFILE_readuntil_int(h, buf.data(), buf.size(), term, 1);
    return n < 0 ? "<error " + std::to_string(errno) + ">" : std::string(buf.data(), (size_t)n);
}

// Reads the raw pipe end `fd` until write handle `h` has sent everything it holds.
std::string drain_raw(int fd, int h)
{
    std::string got;
    char buf[65536];
    struct pollfd p = {fd, POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        bool sent_all = status_of(h).out_buffered == 0;
        if (poll(&p, 1, sent_all ? 0 : 50) > 0) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, (size_t)n);
        } else if (sent_all) {
            break;
        }
    }
    return got;
}

bool descriptor_closed(int fd)
{
    return fcntl(fd, F_GETFD) < 0 && errno == EBADF;
}

// A pipe whose read end is a KIVFILE read handle; the test writes the raw end.
class ReadHandle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe2(fds_, O_CLOEXEC), 0);
        ASSERT_TRUE(KIVFILE_associate_fh(fds_[0], KIVFILE_READ | extra_mode()));
    }
    void TearDown() override
    {
        KIVFILE_close(fds_[0]);
        if (fds_[1] >= 0)
            close(fds_[1]);
    }
    virtual int extra_mode() const { return 0; }
    void send(const std::string &text) { write_all(fds_[1], text); }
    void end_input()
    {
        close(fds_[1]);
        fds_[1] = -1;
    }
    int h() const { return fds_[0]; }
    int fds_[2] = {-1, -1};
};

TEST_F(ReadHandle, TakesWholeLinesOneAtATimeAndNeverBlocks)
{
    char buf[64];
    EXPECT_EQ(KIVFILE_readuntil_int(h(), buf, sizeof buf, "\n", 1), 0);
    EXPECT_EQ(KIVFILE_read_offsetof(h(), "\n"), -1);
    send("alpha\nbeta\ngam");
    EXPECT_EQ(next_line(h()), "alpha");
    EXPECT_EQ(next_line(h()), "beta");
    // The unfinished line stays put and the call returns at once.
    ASSERT_TRUE(wait_for([&] { return status_of(h()).in_buffered == 3; }));
    EXPECT_EQ(KIVFILE_readuntil_int(h(), buf, sizeof buf, "\n", 1), 0);
    EXPECT_EQ(KIVFILE_read_offsetof(h(), "\n"), -1);
    send("ma\n");
    EXPECT_EQ(next_line(h()), "gamma");
}

struct LineCase {
    const char *name;
    std::vector<std::string> sends; // written one after the other
    const char *term;
    int strip;
    std::vector<std::string> lines; // what the reads give, in order
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class LineEnds : public ReadHandle, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineEnds, SplitsAsExpected)
{
    const LineCase &c = GetParam();
    for (const std::string &s : c.sends) {
        send(s);
        ASSERT_TRUE(wait_for([&] { return status_of(h()).in_buffered > 0; }));
    }
    for (const std::string &want : c.lines) {
        ASSERT_TRUE(wait_for([&] { return KIVFILE_read_offsetof(h(), c.term) >= 0; }));
        char buf[64];
        int n = KIVFILE_readuntil_int(h(), buf, sizeof buf, c.term, c.strip);
        ASSERT_EQ(n, (int)want.size());
        EXPECT_EQ(std::string(buf), want);
    }
    EXPECT_EQ(KIVFILE_read_offsetof(h(), c.term), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineEnds,
    ::testing::Values(LineCase{"EmptyLinesAreLines", {"\n\nx\n"}, "\n", 1, {"", "", "x"}},
                      LineCase{"LineEndKept", {"a\n\n"}, "\n", 0, {"a\n", "\n"}},
                      LineCase{"TwoByteEnd", {"a\r\nb\rc\r\n"}, "\r\n", 1, {"a", "b\rc"}},
                      LineCase{"EndSplitAcrossWrites", {"one\r", "\ntwo\r\n"}, "\r\n", 1, {"one", "two"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReadHandle, LineTooLongForCallersBufferIsRefusedNotCut)
{
    send("0123456789\nok\n");
    ASSERT_TRUE(wait_for([&] { return KIVFILE_read_offsetof(h(), "\n") == 10; }));
    char buf[5];
    errno = 0;
    EXPECT_EQ(KIVFILE_readuntil_int(h(), buf, sizeof buf, "\n", 1), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_STREQ(buf, "0123");
    EXPECT_EQ(status_of(h()).overlong_lines, 1u);
    // The refused line is gone whole; the next one is intact.
    EXPECT_EQ(KIVFILE_readuntil_int(h(), buf, sizeof buf, "\n", 1), 2);
    EXPECT_STREQ(buf, "ok");
}

// The longest line a handle takes is KIVFILE_MAX_BUFFER bytes without its end, whatever the
// end; one byte more is dropped whole and counted, and so is such a last line at the end.
TEST_F(ReadHandle, LongestLineIsTakenAndOneByteMoreIsDropped)
{
    const std::string longest(KIVFILE_MAX_BUFFER, 'a'), too_long(KIVFILE_MAX_BUFFER + 1, 'b');
    unsigned long dropped = 0;
    for (const char *term : {"\n", "\r\n"}) {
        SCOPED_TRACE(term[0] == '\r' ? "CR LF" : "LF");
        std::thread writer([&] { send(longest + term + too_long + term + "after" + term); });
        EXPECT_EQ(next_line(h(), term), longest);
        EXPECT_EQ(next_line(h(), term), "after");
        writer.join();
        EXPECT_EQ(status_of(h()).overlong_lines, ++dropped);
    }
    std::thread writer([&] { send(too_long); });
    writer.join();
    end_input();
    ASSERT_TRUE(wait_for([&] { return status_of(h()).eof; }));
    char buf[16];
    errno = 0;
    EXPECT_EQ(KIVFILE_readuntil_int(h(), buf, sizeof buf, "\n", 1), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(status_of(h()).overlong_lines, ++dropped);
}

TEST_F(ReadHandle, EndOfInputKeepsEveryLineThenReportsTheEnd)
{
    send("one\ntwo");
    end_input();
    ASSERT_TRUE(wait_for([&] { return status_of(h()).eof; }));
    EXPECT_EQ(next_line(h()), "one");
    EXPECT_EQ(KIVFILE_read_offsetof(h(), "\n"), 3); // the last line counts as whole now
    EXPECT_EQ(next_line(h()), "two");
    char buf[16];
    errno = 0;
    EXPECT_EQ(KIVFILE_readuntil_int(h(), buf, sizeof buf, "\n", 1), -1);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_EQ(KIVFILE_read_offsetof(h(), "\n"), -1);
}

TEST_F(ReadHandle, BufferStaysBoundedWhileNobodyReadsAndLosesNothing)
{
    const int lines = 120000; // about 2.6 MB, more than twice the bound
    std::atomic<bool> written{false};
    std::thread writer([&] {
        std::string chunk;
        for (int i = 0; i < lines; ++i)
            chunk += "line " + std::to_string(i) + " of the flood\n";
        for (size_t done = 0; done < chunk.size();) {
            ssize_t n = write(fds_[1], chunk.data() + done, chunk.size() - done);
            if (n <= 0)
                break;
            done += (size_t)n;
        }
        written = true;
    });
    // Whatever happens below, the writer is let through and joined.
    std::shared_ptr<void> join(nullptr, [&](void *) {
        while (!written) {
            KIVFILE_flush(h());
            UTIL_sched_yield();
        }
        writer.join();
    });
    ASSERT_TRUE(wait_for([&] { return status_of(h()).in_buffered == KIVFILE_MAX_INPUT; }));
    std::vector<char> buf(256);
    for (int i = 0; i < lines; ++i) {
        ASSERT_LE(status_of(h()).in_buffered, KIVFILE_MAX_INPUT);
        ASSERT_TRUE(wait_for([&] { return KIVFILE_read_offsetof(h(), "\n") >= 0; })) << i;
        int n = KIVFILE_readuntil_int(h(), buf.data(), buf.size(), "\n", 1);
        ASSERT_EQ(std::string(buf.data(), n > 0 ? (size_t)n : 0),
                  "line " + std::to_string(i) + " of the flood");
    }
    EXPECT_EQ(status_of(h()).overlong_lines, 0u);
}

TEST_F(ReadHandle, FlushDiscardsWhatWasBuffered)
{
    send("stale\nhalf");
    ASSERT_TRUE(wait_for([&] { return status_of(h()).in_buffered == 10; }));
    EXPECT_TRUE(KIVFILE_flush(h()));
    EXPECT_EQ(status_of(h()).in_buffered, 0u);
    EXPECT_EQ(KIVFILE_read_offsetof(h(), "\n"), -1);
    send("fresh\n");
    EXPECT_EQ(next_line(h()), "fresh");
}

// A pipe whose write end is a KIVFILE write handle; the test reads the raw end.
class WriteHandle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe2(fds_, O_CLOEXEC), 0);
        ASSERT_TRUE(KIVFILE_associate_fh(fds_[1], KIVFILE_WRITE));
    }
    void TearDown() override
    {
        KIVFILE_close(fds_[1]);
        if (fds_[0] >= 0)
            close(fds_[0]);
    }
    int h() const { return fds_[1]; }
    int fds_[2] = {-1, -1};
};

TEST_F(WriteHandle, QueuedTextGoesOut)
{
    EXPECT_EQ(KIVFILE_printf(h(), "%s=%d\n", "answer", 42), 10);
    EXPECT_EQ(KIVFILE_write(h(), "x", 1), 1);
    EXPECT_TRUE(KIVFILE_flush(h()));
    EXPECT_EQ(KIVFILE_write(h(), "\n", 1), 1);
    EXPECT_EQ(drain_raw(fds_[0], h()), "answer=42\nx\n");
    EXPECT_EQ(status_of(h()).out_buffered, 0u);
}

TEST_F(WriteHandle, WriteLargerThanTheBufferIsRefusedWhole)
{
    std::string huge(KIVFILE_MAX_BUFFER, 'x');
    huge += '\n';
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_EQ(KIVFILE_write(h(), huge.data(), huge.size()), -1);
    EXPECT_EQ(errno, ENOBUFS);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(KIVFILE_write(h(), "ok\n", 3), 3);
    EXPECT_EQ(drain_raw(fds_[0], h()), "ok\n");
    EXPECT_EQ(status_of(h()).dropped_bytes, huge.size());
}

// A quiet handle refuses the same way but leaves the report to its caller.
TEST_F(WriteHandle, QuietHandleRefusesWithoutAReport)
{
    ASSERT_TRUE(KIVFILE_set_quiet(h()));
    std::string huge(KIVFILE_MAX_BUFFER, 'x');
    huge += '\n';
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_EQ(KIVFILE_write(h(), huge.data(), huge.size()), -1);
    EXPECT_EQ(errno, ENOBUFS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(status_of(h()).dropped_writes, 1u);
    EXPECT_FALSE(KIVFILE_set_quiet(fds_[0])) << "not a handle";
}

// One line as the bridge writes it, in three pieces; TRUE when every piece was taken.
bool write_line_in_pieces(int h, const std::string &id, size_t fill)
{
    bool ok = KIVFILE_printf(h, "MSG,%s,", id.c_str()) > 0;
    ok = KIVFILE_printf(h, "%s", std::string(fill, 'a' + id.size() % 26).c_str()) > 0 && ok;
    return KIVFILE_printf(h, ",%s\n", id.c_str()) > 0 && ok;
}

TEST_F(WriteHandle, ReaderThatNeverReadsNeverBlocksAndGetsOnlyWholeLines)
{
    // The pipe is full before the handle writes anything (lines under PIPE_BUF go in whole),
    // so every byte the handle takes stays in its buffer.
    int i = 0;
    for (;; ++i) {
        std::string id = std::to_string(i);
        std::string line = "MSG," + id + "," + std::string(60, 'a' + id.size() % 26) + "," + id + "\n";
        if (write(fds_[1], line.data(), line.size()) < 0)
            break;
    }
    ASSERT_EQ(errno, EAGAIN);
    testing::internal::CaptureStderr();
    // Fill nearly all of the buffer; nothing blocks.
    for (; status_of(h()).out_buffered < KIVFILE_MAX_BUFFER - 200; ++i)
        ASSERT_TRUE(write_line_in_pieces(h(), std::to_string(i), 60)) << i;
    // This line's start still fits, its long middle does not: the write is refused and the
    // line's start, which has not gone out, is dropped with it.
    EXPECT_FALSE(write_line_in_pieces(h(), "cut", 300));
    for (int k = 0; k < 50; ++k)
        EXPECT_FALSE(write_line_in_pieces(h(), std::to_string(i + k), 60));
    std::string err = testing::internal::GetCapturedStderr();
    KIVFILE_status st = status_of(h());
    EXPECT_EQ(st.dropped_writes, 2u + 3 * 50);
    EXPECT_LE(st.out_buffered, KIVFILE_MAX_BUFFER);
    // Reported once, not once per refused write.
    size_t first = err.find("not read fast enough");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("not read fast enough", first + 1), std::string::npos) << err;

    // Once read, the peer finds whole lines only, and writing works again.
    std::string got = drain_raw(fds_[0], h());
    EXPECT_TRUE(write_line_in_pieces(h(), "after", 60));
    got += drain_raw(fds_[0], h());
    std::regex whole("MSG,(\\d+|after),([a-z])\\2{59},\\1");
    size_t start = 0, count = 0;
    for (size_t nl; (nl = got.find('\n', start)) != std::string::npos; start = nl + 1, ++count)
        ASSERT_TRUE(std::regex_match(got.substr(start, nl - start), whole)) << got.substr(start, nl - start);
    EXPECT_EQ(start, got.size()) << "unfinished line at the end";
    EXPECT_EQ(count, (size_t)i + 1);
    EXPECT_TRUE(got.ends_with(",after\n"));
}

TEST_F(WriteHandle, VanishedReaderGivesAnErrorNotSigpipe)
{
    close(fds_[0]);
    fds_[0] = -1;
    EXPECT_EQ(KIVFILE_write(h(), "lost\n", 5), 5);
    // Whichever side pushes first meets the closed pipe; the program lives on.
    ASSERT_TRUE(wait_for([&] {
        KIVFILE_flush(h());
        return status_of(h()).error == EPIPE;
    }));
    EXPECT_FALSE(KIVFILE_flush(h()));
    errno = 0;
    EXPECT_EQ(KIVFILE_write(h(), "more\n", 5), -1);
    EXPECT_EQ(errno, EPIPE);
}

TEST(KivfileHandles, RefusesWhatItCannotServe)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    int closed = dup(fds[0]);
    close(closed);
    struct {
        const char *name;
        int fd;
        int mode;
        int err;
    } cases[] = {
        {"negative", -1, KIVFILE_READ, EBADF},
        {"beyond select", FD_SETSIZE, KIVFILE_READ, EBADF},
        {"closed descriptor", closed, KIVFILE_READ, EBADF},
        {"no direction", fds[0], 0, EINVAL},
        {"unknown flag", fds[0], KIVFILE_READ | 0x40, EINVAL},
        {"multi before multi_init", fds[0], KIVFILE_READ | KIVFILE_MULTI, EINVAL},
    };
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_FALSE(KIVFILE_associate_fh(c.fd, c.mode)) << c.name;
        EXPECT_EQ(errno, c.err) << c.name;
    }
    ASSERT_TRUE(KIVFILE_associate_fh(fds[0], KIVFILE_READ));
    errno = 0;
    EXPECT_FALSE(KIVFILE_associate_fh(fds[0], KIVFILE_READ));
    EXPECT_EQ(errno, EBUSY);

    // Calls on what is no handle, or a handle of the other direction.
    char buf[8];
    EXPECT_EQ(KIVFILE_readuntil_int(fds[1], buf, sizeof buf, "\n", 1), -1);
    EXPECT_EQ(KIVFILE_write(fds[0], "x", 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(KIVFILE_readuntil_int(fds[0], buf, 0, "\n", 1), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(KIVFILE_readuntil_int(fds[0], buf, sizeof buf, "", 1), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(KIVFILE_close(fds[1]));

    // Closing hands the descriptor back to the service, which closes it.
    EXPECT_TRUE(KIVFILE_close(fds[0]));
    EXPECT_TRUE(wait_for([&] { return descriptor_closed(fds[0]); }));
    close(fds[1]);
}

TEST(KivfileExit, ProgramExitsWhileTheLibraryThreadServes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int fds[2];
            if (pipe(fds) != 0 || !KIVFILE_associate_fh(fds[0], KIVFILE_READ) || write(fds[1], "x\n", 2) != 2)
                _exit(2);
            wait_for([&] { return KIVFILE_read_offsetof(fds[0], "\n") >= 0; });
            exit(0); // the library thread is stopped and joined on the way out
        },
        ::testing::ExitedWithCode(0), "");
}

// The same handles served by the caller's own dispatch loop.
class MultiMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KIVFILE_multi_init());
        loop_ = std::make_unique<dispatch_loop>();
    }
    void TearDown() override
    {
        loop_.reset();
        KIVFILE_multi_destroy();
    }
    std::unique_ptr<dispatch_loop> loop_;
};

TEST_F(MultiMode, LinesGoOutAndComeBackThroughTheCallersLoop)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ASSERT_TRUE(KIVFILE_associate_fh(fds[1], KIVFILE_WRITE | KIVFILE_MULTI));
    ASSERT_TRUE(KIVFILE_associate_fh(fds[0], KIVFILE_READ | KIVFILE_MULTI));
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(KIVFILE_printf(fds[1], "ping %d\n", i), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(next_line(fds[0]), "ping " + std::to_string(i));
    // A line of half the bound takes many passes of the loop and still arrives whole.
    std::string big(KIVFILE_MAX_BUFFER / 2, 'b');
    EXPECT_EQ(KIVFILE_write(fds[1], (big + "\n").data(), big.size() + 1), (int)big.size() + 1);
    EXPECT_EQ(next_line(fds[0]), big);
    EXPECT_TRUE(KIVFILE_close(fds[1]));
    ASSERT_TRUE(wait_for([&] { return status_of(fds[0]).eof; }));
    EXPECT_TRUE(descriptor_closed(fds[1]));
    EXPECT_TRUE(KIVFILE_close(fds[0]));
    EXPECT_TRUE(wait_for([&] { return descriptor_closed(fds[0]); }));
}

TEST_F(MultiMode, LibraryThreadHandlesWorkBesideIt)
{
    int lib[2];
    ASSERT_EQ(pipe2(lib, O_CLOEXEC), 0);
    ASSERT_TRUE(KIVFILE_associate_fh(lib[0], KIVFILE_READ));
    write_all(lib[1], "by the library\n");
    EXPECT_EQ(next_line(lib[0]), "by the library");
    KIVFILE_close(lib[0]);
    close(lib[1]);
}

TEST_F(MultiMode, DestroyClosesItsHandlesAndStepsThenFail)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ASSERT_TRUE(KIVFILE_associate_fh(fds[0], KIVFILE_READ | KIVFILE_MULTI));
    EXPECT_FALSE(KIVFILE_multi_init()); // once only
    loop_.reset();
    KIVFILE_multi_destroy();
    EXPECT_TRUE(descriptor_closed(fds[0]));
    fd_set r, w;
    FD_ZERO(&r);
    FD_ZERO(&w);
    int maxfd = -1;
    EXPECT_FALSE(KIVFILE_dispatch_pre_select(&r, &w, &maxfd));
    EXPECT_FALSE(KIVFILE_dispatch_loop_continue(&r, &w, &maxfd));
    close(fds[1]);
    ASSERT_TRUE(KIVFILE_multi_init()); // for TearDown
    loop_ = std::make_unique<dispatch_loop>();
}

TEST_F(MultiMode, StepsAcceptNoDescriptorAndAddTheirOwn)
{
    loop_.reset();
    fd_set r, w;
    FD_ZERO(&r);
    FD_ZERO(&w);
    int maxfd = -1;
    pthread_t self = pthread_self();
    ASSERT_TRUE(KIVFILE_dispatch_init(&r, &w, &maxfd, &self));
    // The wake-up pipe is always watched, so the loop waits instead of spinning.
    EXPECT_GE(maxfd, 0);
    EXPECT_TRUE(FD_ISSET(maxfd, &r));
    loop_ = std::make_unique<dispatch_loop>();
}

} // namespace
