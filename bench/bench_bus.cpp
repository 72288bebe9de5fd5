// Bus benchmark: throughput from one sender to 1 and 10 receivers for a small (40 bytes) and
// the largest common (8204 bytes) structure, round-trip latency, each beside a plain
// Unix-socket hub that forwards fixed-size records the same way; and the idle CPU of the
// server. Prints figures; passes or fails nothing.
#include "bench_clock.h"
#include "bench_link.h"
#include "bus_hub.h"

#include "kivmsg.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kiv2bench;

// The message server of the run, in a directory of its own.
struct Server {
    // Stays -1 until fork and is -1 again if fork fails; the destructor signals only a positive
    // pid, because kill with -1 would address every process it may reach.
    pid_t pid = -1;
    std::string dir;

    // Forks the server and reports true once its socket file exists. The wait is at most 500 polls
    // of 10 ms, about 5 s; a failed exec is not noticed sooner and also ends as false.
    bool start()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array, not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kiv2-bench-XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        dir = tmpl;
        // Set before the fork so that the server inherits both variables.
        setenv("KIV2_RUNDIR", dir.c_str(), 1);
        setenv("KIV2_CONF", (dir + "/none.conf").c_str(), 1);
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execl(KIV2_BIN_DIR "/kiv2.msgd", "kiv2.msgd", (char *)nullptr);
            // Reached only if exec fails; _exit leaves the child without running the exit handlers
            // and buffered output it copied from the parent.
            _exit(127);
        }
        std::string sock = dir + "/msgd.sock";
        struct stat st;
        for (int i = 0; i < 500 && stat(sock.c_str(), &st) != 0; i++)
            usleep(10000);
        return stat(sock.c_str(), &st) == 0;
    }

    // The wait comes before rmdir, which removes only an empty directory: the server must have
    // ended first.
    ~Server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty())
            rmdir(dir.c_str());
    }
};

// A receiving program: its own link and a thread that takes its messages as a client does.
struct Receiver {
    KIVMSG_link link = {};
    // Raised on the receiving thread and read by the sending one, which paces itself by it.
    std::atomic<uint64_t> count{0};
    std::atomic<bool> stop{false};
    std::thread thread;
    KIVMSG_msg_proc reply = nullptr; // for the latency run

    static void counted(KIVMSG_proc_msg *, void *self)
    {
        static_cast<Receiver *>(self)->count++;
    }

    // Returns false without starting a thread if the link does not open. The thread holds `this`
    // and the address of `link`, so a started Receiver must stay where it is in memory.
    bool start(const std::string &name, int type, KIVMSG_msg_proc proc = counted)
    {
        if (!open_link(link, name))
            return false;
        KIVMSG_add_filter(&link, 1, 0, 0, type, 0, nullptr, nullptr);
        thread = std::thread([this, proc] {
            while (!stop) {
                KIVMSG_process_messages(&link, proc, this);
                UTIL_sched_yield();
            }
        });
        return true;
    }

    ~Receiver()
    {
        // The thread uses the link until it sees `stop`, so it is joined before the link is
        // disconnected.
        stop = true;
        if (thread.joinable())
            thread.join();
        KIVMSG_disconnect(&link);
    }
};

// The three fields describe one structure and are sent together, so type, name and size must
// match.
struct Payload {
    int type;
    const char *ds;
    size_t size;
};

const Payload SMALL = {MSG_IO_SET_REAL, "NET_IO_Real", sizeof(NET_IO_Real)};
const Payload LARGE = {MSG_LOG_MONITOR, "NET_LOG_MonitorMessage", sizeof(NET_LOG_MonitorMessage)};

// Messages per second from one sender to every one of `n` receivers.
double bus_throughput(const Payload &p, int n, uint64_t messages)
{
    KIVMSG_link sender = {};
    if (!open_link(sender, "BENCH-SENDER"))
        return 0;
    KIVMSG_add_filter(&sender, 1, 0, 0, MSG_TEST_TWO, 0, nullptr, nullptr); // not its own flood
    // Held by pointer so that a growing vector does not move receivers whose threads are running.
    std::vector<std::unique_ptr<Receiver>> rx;
    for (int i = 0; i < n; i++) {
        rx.push_back(std::make_unique<Receiver>());
        if (!rx.back()->start("BENCH-RX" + std::to_string(i), p.type))
            return 0;
    }
    std::vector<uint8_t> data(p.size, 0);
    // How far the sender may run ahead: about 4 MiB of data shared among the receivers, but at
    // least 64 messages. For 8204 bytes that is 511 messages with one receiver; with ten it would
    // be 51, so 64 applies.
    const uint64_t window = std::max<uint64_t>(64, (4u << 20) / p.size / uint64_t(n));
    auto slowest = [&] {
        uint64_t m = UINT64_MAX;
        for (auto &r : rx)
            m = std::min<uint64_t>(m, r->count);
        return m;
    };
    auto t0 = Clock::now();
    for (uint64_t sent = 0; sent < messages; sent++) {
        // The slowest receiver sets the pace, so the backlog for any receiver stays bounded.
        while (sent - slowest() > window)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        KIVMSG_queue_message(&sender, p.type, 1, nullptr, data.data(), data.size(), p.ds);
    }
    // The time runs until the slowest receiver has counted everything, so the figure covers
    // delivery and not just queueing. It relies on no message being lost, as there is no time
    // limit.
    while (slowest() < messages)
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    double t = seconds_since(t0);
    // The time is already taken, so joining the threads does not count.
    rx.clear();
    KIVMSG_disconnect(&sender);
    return double(messages) / t;
}

struct Latency {
    double p50, p99;
};

// Sorts the caller's samples in place and turns seconds into microseconds. Needs at least one
// sample; with 5000 it picks indexes 2500 and 4950.
Latency percentiles(std::vector<double> &samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2] * 1e6, samples[samples.size() * 99 / 100] * 1e6};
}

// Round trips A -> B -> A through the server, in microseconds.
Latency bus_latency(int rounds)
{
    // Static so that the handler, a lambda without captures passed as a plain function pointer,
    // can reach it. It is set before the first ping goes out.
    static KIVMSG_link *echo_link;
    Receiver echo;
    echo.start("BENCH-ECHO", MSG_TEST_THREE, [](KIVMSG_proc_msg *pm, void *) {
        KIVMSG_queue_message(echo_link, MSG_TEST_THREE, 0, pm->src_name, nullptr, 0, nullptr);
    });
    echo_link = &echo.link;
    KIVMSG_link a = {};
    if (!open_link(a, "BENCH-PING"))
        return {0, 0};
    std::vector<double> samples;
    std::atomic<int> got{0};
    for (int i = 0; i < rounds; i++) {
        auto t0 = Clock::now();
        KIVMSG_queue_message(&a, MSG_TEST_THREE, 0, "BENCH-ECHO", nullptr, 0, nullptr);
        int before = got;
        // Polls and yields instead of sleeping, so that no sleep interval is added to the round
        // trip.
        while (got == before) {
            KIVMSG_process_messages(&a, [](KIVMSG_proc_msg *, void *g) { (*static_cast<std::atomic<int> *>(g))++; }, &got);
            if (got == before)
                UTIL_sched_yield();
        }
        samples.push_back(seconds_since(t0));
    }
    KIVMSG_disconnect(&a);
    return percentiles(samples);
}

double hub_throughput(size_t size, int n, uint64_t messages)
{
    bench::Hub hub;
    return hub.throughput(size, n, messages);
}

Latency hub_latency(int rounds)
{
    bench::Hub hub;
    std::vector<double> samples = hub.round_trips(sizeof(NET_IO_Real), rounds);
    return percentiles(samples);
}

// CPU seconds the server used while nothing happened on the bus.
double idle_cpu(pid_t pid, double seconds)
{
    // Total user and system time so far, in seconds, or 0 if the file cannot be read.
    auto cpu = [&] {
        char path[64];
        snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
        FILE *f = fopen(path, "r");
        if (!f)
            return 0.0;
        unsigned long utime = 0, stime = 0;
        // Skips 13 fields to reach utime and stime, the 14th and 15th. %*s takes the command name
        // as one word, which holds for a name without spaces. Both are in clock ticks: at 100 a
        // second, 3 ticks are 0.03 s.
        int n = fscanf(f, "%*d %*s %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
        fclose(f);
        return n == 2 ? double(utime + stime) / double(sysconf(_SC_CLK_TCK)) : 0.0;
    };
    double before = cpu();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return cpu() - before;
}

} // namespace

int main()
{
    LIBKIV_init("bench_bus");
    // Declared before the idle receivers, so it is destroyed after them and they disconnect while
    // the server still runs.
    Server server;
    if (!server.start()) {
        fprintf(stderr, "bench_bus: kiv2.msgd did not start\n");
        return 1;
    }
    printf("%-44s %14s %14s\n", "throughput, messages/s per receiver", "kiv2.msgd", "plain hub");
    struct Run {
        const char *what;
        const Payload &p;
        int n;
        uint64_t messages;
    } runs[] = {
        {"40 bytes, 1 receiver", SMALL, 1, 200000},
        {"40 bytes, 10 receivers", SMALL, 10, 50000},
        {"8204 bytes, 1 receiver", LARGE, 1, 20000},
        {"8204 bytes, 10 receivers", LARGE, 10, 5000},
    };
    for (const Run &r : runs) {
        double bus = bus_throughput(r.p, r.n, r.messages);
        double hub = hub_throughput(r.p.size, r.n, r.messages);
        printf("%-44s %14.0f %14.0f\n", r.what, bus, hub);
    }
    // The two runs follow one another, so neither disturbs the other's timing.
    Latency bus = bus_latency(5000), hub = hub_latency(5000);
    printf("%-44s %14s %14s\n", "round trip A -> B -> A, microseconds", "kiv2.msgd", "plain hub");
    printf("%-44s %14.1f %14.1f\n", "p50", bus.p50, hub.p50);
    printf("%-44s %14.1f %14.1f\n", "p99", bus.p99, hub.p99);

    std::vector<std::unique_ptr<Receiver>> idle;
    for (int i = 0; i < 3; i++) {
        idle.push_back(std::make_unique<Receiver>());
        // These receivers' threads keep polling, but in this process; only the server's own CPU
        // time is read below.
        idle.back()->start("BENCH-IDLE" + std::to_string(i), -1);
    }
    const double window = 5.0;
    double cpu = idle_cpu(server.pid, window);
    printf("idle server with 3 links: %.3f s of CPU in %.0f s (%.2f %%)\n", cpu, window,
           100.0 * cpu / window);
    return 0;
}
