// The curses programs end when their terminal goes away without a hang-up signal (the far end
// of a pseudo-terminal closed while it is not their controlling terminal): left running, they
// would find the dead terminal "ready" at every pass and spin.
#include "bus_probe.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

using namespace kiv2test;

namespace {

// The controlling side of a new pseudo-terminal and the path of its terminal side.
struct Pty {
    int master = -1;
    std::string terminal;

    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // Close-on-exec: a program holding this end would keep its own terminal alive.
        if (master < 0 || fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        const char *name = ptsname(master);
        if (name)
            terminal = name;
    }
    ~Pty() { close_master(); }
    void close_master()
    {
        if (master >= 0)
            close(master);
        master = -1;
    }
    // Reads what the program drew until `want` bytes came, so it surely runs its main loop.
    size_t drain(size_t want, double timeout)
    {
        size_t got = 0;
        char buf[4096];
        wait_until(
            [&] {
                struct pollfd p = {master, POLLIN, 0};
                while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
                    ssize_t n = read(master, buf, sizeof buf);
                    if (n <= 0)
                        break;
                    got += size_t(n);
                }
                return got >= want;
            },
            timeout);
        return got;
    }
};

struct Program {
    const char *name;
};

class TerminalLoss : public ::testing::TestWithParam<Program> {};

TEST_P(TerminalLoss, ProgramEndsWhenItsTerminalCloses)
{
    Station st;
    start_msgd(st);
    Pty pty;
    ASSERT_FALSE(pty.terminal.empty());
    st.set_env("TERM", "xterm");
    // The eavesdropper starts kiv2.seriald from PATH.
    st.set_env("PATH", std::string(KIV2_BIN_DIR) + ":" + getenv("PATH"));
    // The shell opens the terminal as stdin and stdout; not being a session leader, it never
    // makes it the controlling terminal, so closing the far end sends no hang-up.
    Process &p = st.start("/bin/sh", {"-c", "exec \"$0\" <\"$1\" >\"$1\"", bin_path(GetParam().name),
                                      pty.terminal});
    ASSERT_GE(pty.drain(100, 20.0), 100u) << p.err_text();
    ASSERT_TRUE(p.running());
    pty.close_master();
    EXPECT_EQ(p.wait_exit(20.0), 0) << p.err_text();
}

INSTANTIATE_TEST_SUITE_P(CursesPrograms, TerminalLoss,
                         ::testing::Values(Program{"kiv2.cursclient"}, Program{"kiv2.eavesdropper"}),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             return n.substr(n.find('.') + 1);
                         });

} // namespace
