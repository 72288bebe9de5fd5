// Console key benchmark: the whole console on an 80x24 pseudo-terminal against the real
// message server. Prints the bytes an idle console sends its terminal in 5 s, and the time
// from a key typed just after an idle pass to the console's first answer on the terminal
// (median and worst of 50 keys; a console that let the key wait for its 0.2 s pause would
// answer after up to 200 ms). Prints figures; passes or fails nothing.
#include "bench_clock.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pty.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kiv2bench;

// The terminal's side of the console: what it sent, read as it comes.
struct Terminal {
    int master = -1;
    std::string seen;
    Clock::time_point first; // when the last read_for got its first bytes

    // Reads for up to `seconds`; with `until_quiet`, stops at the first 20 ms without
    // output once something came. The bytes read.
    size_t read_for(double seconds, bool until_quiet = false)
    {
        size_t bytes = 0;
        auto t0 = Clock::now();
        for (double left; (left = seconds - seconds_since(t0)) > 0;) {
            int wait_ms = until_quiet && bytes ? 20 : std::max(1, int(left * 1000));
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, wait_ms) <= 0) {
                if (until_quiet && bytes)
                    break;
                continue;
            }
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            if (!bytes)
                first = Clock::now();
            bytes += size_t(n);
            seen.append(buf, size_t(n));
        }
        return bytes;
    }

    bool wait_text(const std::string &text, double seconds)
    {
        auto t0 = Clock::now();
        while (seen.find(text) == std::string::npos && seconds_since(t0) < seconds)
            read_for(0.05);
        return seen.find(text) != std::string::npos;
    }

    void type(const std::string &keys) { (void)!write(master, keys.data(), keys.size()); }
};

pid_t spawn_msgd(const std::string &dir)
{
    pid_t pid = fork();
    if (pid == 0) {
        freopen((dir + "/msgd.err").c_str(), "w", stderr);
        execl(KIV2_BIN_DIR "/kiv2.msgd", "kiv2.msgd", (char *)nullptr);
        _exit(127);
    }
    return pid;
}

pid_t spawn_console(Terminal &term)
{
    struct winsize ws = {24, 80, 0, 0};
    pid_t pid = forkpty(&term.master, nullptr, nullptr, &ws);
    if (pid == 0) {
        execl(KIV2_BIN_DIR "/kiv2.cursclient", "kiv2.cursclient", (char *)nullptr);
        _exit(127);
    }
    return pid;
}

void end(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main()
{
    char tmpl[] = "/tmp/kiv2-bench-keys-XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        return 1;
    }
    std::string dir = tmpl;
    for (const char *sub : {"/var", "/var/run", "/home"})
        mkdir((dir + sub).c_str(), 0755);
    setenv("KIV", dir.c_str(), 1);
    setenv("KIV2_RUNDIR", (dir + "/var/run").c_str(), 1);
    setenv("HOME", (dir + "/home").c_str(), 1);
    setenv("TERM", "xterm", 1);

    pid_t msgd = spawn_msgd(dir), console = -1;
    Terminal term;
    int rc = 1;
    // The server needs a moment before it listens: the console is tried until it stays.
    for (auto t0 = Clock::now(); seconds_since(t0) < 10 && rc; usleep(100000)) {
        term.seen.clear();
        console = spawn_console(term);
        if (term.wait_text("UTC: ", 2)) {
            rc = 0;
            break;
        }
        end(console);
        close(term.master);
        console = -1;
    }
    if (rc) {
        fprintf(stderr, "the console did not start (see %s/msgd.err)\n", dir.c_str());
    } else {
        term.read_for(1.0);
        printf("idle console: %zu bytes to the terminal in 5 s\n", term.read_for(5.0));
        term.type("\033[15~"); // F5: the debug window shows every key that arrives
        term.read_for(1.0);
        std::vector<double> ms;
        for (int i = 0; i < 50; i++) {
            term.read_for(1.0, true); // a pass's redraw: its pause begins
            auto t0 = Clock::now();
            term.type(std::string(1, char('a' + i % 26)));
            if (term.read_for(1.0, true))
                ms.push_back(std::chrono::duration<double>(term.first - t0).count() * 1000);
        }
        std::sort(ms.begin(), ms.end());
        if (!ms.empty())
            printf("key to first answer: median %.2f ms, worst %.2f ms (%zu keys)\n",
                   ms[ms.size() / 2], ms.back(), ms.size());
    }
    end(console);
    end(msgd);
    std::system(("rm -rf '" + dir + "'").c_str());
    return rc;
}
