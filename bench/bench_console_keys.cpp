// Console key benchmark: the whole console on an 80x24 pseudo-terminal against the real
// message server. Prints the bytes an idle console sends its terminal in 5 s, and the time
// from a key typed just after an idle pass to the console's first answer on the terminal
// (median and worst of 50 keys; a console that let the key wait for its 0.2 s pause would
// answer after up to 200 ms). Then the same while 100 programs publish 100,000 new channel
// names between them (1,000 each, 64 to a message, evenly over 3 s), and how long after the
// last of them an operator message shows, which the console takes after every name before it.
// Prints figures; passes or fails nothing.
#include "bench_clock.h"
#include "bench_link.h"

#include "libkiv.h"
#include "net_ds/io.h"
#include "net_ds/messaging.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pty.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// The console's answer to `key`, typed once the terminal has been quiet for a moment:
// milliseconds from the key to the first byte, or -1 when none came within a second.
double key_answer(Terminal &term, const std::string &key)
{
    term.read_for(1.0, true); // a pass's redraw: its pause begins
    auto t0 = Clock::now();
    term.type(key);
    if (!term.read_for(1.0, true))
        return -1;
    return std::chrono::duration<double>(term.first - t0).count() * 1000;
}

void print_answers(const char *what, std::vector<double> ms)
{
    std::erase(ms, -1.0);
    std::sort(ms.begin(), ms.end());
    if (!ms.empty())
        printf("%s: median %.2f ms, worst %.2f ms (%zu keys)\n", what, ms[ms.size() / 2],
               ms.back(), ms.size());
}

// 100 programs that publish 1,000 new channel names each, then an operator message.
struct NameFlood {
    static constexpr int SOURCES = 100, PER_SOURCE = 1000;
    KIVMSG_link links[SOURCES] = {};
    Clock::time_point last_sent;
    std::thread thread;

    bool open()
    {
        for (int s = 0; s < SOURCES; s++)
            if (!open_link(links[s], "FLOOD" + std::to_string(s)))
                return false;
        return true;
    }
    void run(double seconds)
    {
        const int per_message = 64;
        const int messages = SOURCES * ((PER_SOURCE + per_message - 1) / per_message);
        auto t0 = Clock::now();
        int sent = 0;
        for (int s = 0; s < SOURCES; s++)
            for (int first = 0; first < PER_SOURCE; first += per_message, sent++) {
                NET_IO_MultiReal m = {};
                for (int i = first; i < first + per_message && i < PER_SOURCE; i++) {
                    snprintf(m.chans[m.n].name, sizeof m.chans[m.n].name, "%c%02d_%04d",
                             'A' + (i * 7919 + s) % 26, s, i);
                    m.chans[m.n++].val = i;
                }
                KIVMSG_queue_message(&links[s], MSG_IO_INSTANT, 1, nullptr, &m, sizeof m,
                                     "NET_IO_MultiReal");
                while (seconds_since(t0) < seconds * sent / messages)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        NETDS_MESSAGE_OneMessage done = {};
        snprintf(done.contents, sizeof done.contents, "flood-done");
        KIVMSG_queue_message(&links[0], MSG_MESSAGING_MESSAGE, 1, nullptr, &done, sizeof done,
                             "NETDS_MESSAGE_OneMessage");
        last_sent = Clock::now();
    }
    ~NameFlood()
    {
        if (thread.joinable())
            thread.join();
        for (KIVMSG_link &l : links)
            KIVMSG_disconnect(&l);
    }
};

// Keys during the flood: CTRL-H shows and hides the help window, which nothing else draws
// meanwhile (the channels' window stays hidden).
void flood_figures(Terminal &term)
{
    NameFlood flood;
    if (!flood.open()) {
        fprintf(stderr, "the flood's links did not connect\n");
        return;
    }
    term.type("\033[15~"); // F5 again: the debug window, which shows every message, goes
    term.read_for(1.0, true);
    term.seen.clear();
    std::atomic<bool> flooding{true};
    flood.thread = std::thread([&] {
        flood.run(3.0);
        flooding = false;
    });
    std::vector<double> ms;
    while (flooding)
        ms.push_back(key_answer(term, "\b"));
    flood.thread.join();
    print_answers("key to first answer during the flood", ms);
    // The marker may have come with the last key's answer: then within that key's time.
    bool shown = term.wait_text("flood-done", 60);
    printf("100000 new names taken: the marker after them shows %.1f ms after it was sent%s\n",
           std::chrono::duration<double>(Clock::now() - flood.last_sent).count() * 1000,
           shown ? "" : " (not shown within 60 s)");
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

    LIBKIV_init("bench_console_keys");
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
        for (int i = 0; i < 50; i++)
            ms.push_back(key_answer(term, std::string(1, char('a' + i % 26))));
        print_answers("key to first answer", ms);
        flood_figures(term);
    }
    end(console);
    end(msgd);
    std::system(("rm -rf '" + dir + "'").c_str());
    return rc;
}
