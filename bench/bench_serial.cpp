// Serial server benchmark, a whole-process load run: bytes per second and poll/reply round
// trips through kiv2.seriald, each beside a direct read of the same kind of pseudo-terminal
// in the same run, and the server's CPU while ten ports sit idle with a program on each.
#include "serialcom.h"
#include "seriald_termios.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t THROUGHPUT_BYTES = 4 * 1024 * 1024;
constexpr int ROUND_TRIPS = 2000;
constexpr int IDLE_PORTS = 10;
constexpr double IDLE_SECONDS = 12.0;
// Both strings are arrays, so sizeof counts the closing NUL and the code below subtracts 1: POLL
// is 17 bytes on the line and sizeof gives 18. REPLY ends in line feed, carriage return, in that
// order, and latency_server waits for that same pair.
const char POLL[] = "Poll instrument\r\n";
const char REPLY[] = "12.5\n\r";

// Steady clock, so a change of the wall clock during a run cannot bend a figure; only differences
// between two calls mean anything.
double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Pty {
    int master = -1;
    std::string slave;
};

// Ends the whole program on failure, so callers use the result unchecked. The caller owns the
// master descriptor and must close it.
Pty make_pty()
{
    Pty p;
    p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) {
        perror("posix_openpt");
        exit(1);
    }
    // ptsname returns a static buffer that a later call may overwrite; the string keeps a copy,
    // which matters when idle_cpu makes ten of these.
    p.slave = ptsname(p.master);
    return p;
}

// Asks for the same line settings as open_link, 115200 baud 8N1, so the direct runs and the server
// runs compare like with like.
int open_raw(const std::string &path)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios t;
    SERIALD_port_params pp = {115200, 8, SERIALD_PARITY_NONE, 1, 0};
    // The order matters: tcgetattr fills t first, so SERIALD_make_termios works on the terminal's
    // current settings and not on an uninitialised struct.
    if (fd < 0 || tcgetattr(fd, &t) != 0 || !SERIALD_make_termios(&pp, &t) ||
        tcsetattr(fd, TCSANOW, &t) != 0) {
        perror(path.c_str());
        exit(1);
    }
    return fd;
}

pid_t start_server()
{
    pid_t pid = fork();
    if (pid == 0) {
        // Ties the server's life to the benchmark's: the exit(1) paths never reach the kill at the
        // end of main, and this signal ends the server for them. The setting survives the exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execl(KIV2_BIN_DIR "/kiv2.seriald", "kiv2.seriald", (char *)nullptr);
        // Reached only if the exec fails. _exit skips the exit handlers and stdio buffers that the
        // child copied from its parent.
        _exit(127);
    }
    char path[600];
    SERIALD_socket_path(path, sizeof path);
    // Waits at most 500 times 10 ms, about 5 s. Running out of time is not reported here; it shows
    // when the first open_link fails.
    for (int i = 0; i < 500 && access(path, F_OK) != 0; ++i)
        usleep(10000);
    // A Unix socket's file appears at bind, before listen, so the path alone does not prove that
    // connections are accepted yet.
    usleep(50000);
    return pid;
}

bool open_link(SERIALCOM_link &link, const std::string &path, DWORD buffer)
{
    SERIALD_connect_params cp = {};
    // Copies no terminator; the zeroed struct supplies it, so the path has to be shorter than
    // port_name.
    memcpy(cp.port_name, path.c_str(), path.size());
    SERIALD_port_params pp = {115200, 8, SERIALD_PARITY_NONE, 1, 0};
    SERIALD_int_params ip = {buffer, SERIALD_DEFAULT_ECHO, FALSE};
    return SERIALCOM_connect(&cp, &link) && SERIALCOM_wait_connected(&link) &&
           SERIALCOM_set_port_params(&link, &pp) && SERIALCOM_set_int_params(&link, &ip);
}

/* The device side of a throughput run: `total` bytes as fast as the line takes them. */
std::thread start_writer(int master, size_t total)
{
    // Captures by value, because the thread outlives this call's parameters.
    return std::thread([master, total] {
        std::string chunk(4096, 'x');
        for (size_t sent = 0; sent < total;) {
            // The write blocks while the pty is full, so the reader sets the pace. It may also
            // take only part of a chunk, hence the count by n; the min keeps the last chunk from
            // passing total.
            ssize_t n = write(master, chunk.data(), std::min(chunk.size(), total - sent));
            if (n <= 0)
                return;
            sent += (size_t)n;
        }
    });
}

double throughput_direct()
{
    Pty p = make_pty();
    int slave = open_raw(p.slave);
    double t0 = now();
    std::thread writer = start_writer(p.master, THROUGHPUT_BYTES);
    std::vector<char> buf(65536);
    size_t got = 0;
    while (got < THROUGHPUT_BYTES) {
        ssize_t n = read(slave, buf.data(), buf.size());
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    double rate = got / (now() - t0);
    // The writer uses the master until it returns, so it is joined before the descriptor is
    // closed.
    writer.join();
    close(slave);
    close(p.master);
    return rate;
}

double throughput_server(size_t &lost)
{
    Pty p = make_pty();
    SERIALCOM_link link = {};
    if (!open_link(link, p.slave, SERIALD_MAX_BUFFER)) {
        fprintf(stderr, "cannot open the link\n");
        exit(1);
    }
    double t0 = now(), last = t0;
    std::thread writer = start_writer(p.master, THROUGHPUT_BYTES);
    std::vector<char> buf(SERIALD_MAX_DATA);
    size_t got = 0;
    // Bytes lost on the way would keep got below the total for good, so 2 s without new data also
    // ends the loop.
    while (got < THROUGHPUT_BYTES && now() - last < 2.0) {
        int n = SERIALCOM_read_new(&link, buf.data(), (int)buf.size());
        if (n > 0) {
            got += (size_t)n;
            last = now();
        }
    }
    // Timed to the last arrival, which leaves the 2 s of silence out. If 4,000,000 of the
    // 4,194,304 bytes came within 0.5 s, the rate is 8 MB/s and lost is 194,304.
    double rate = got / (last - t0);
    lost = THROUGHPUT_BYTES - got;
    writer.join();
    SERIALCOM_disconnect(&link);
    close(p.master);
    return rate;
}

/* The device side of a round-trip run: answers every poll line at once. */
class Responder {
public:
    explicit Responder(int master) : master_(master), thread_([this] { run(); }) {}
    ~Responder()
    {
        stop_ = true;
        thread_.join();
    }

private:
    void run()
    {
        std::string in;
        char buf[512];
        while (!stop_) {
            pollfd p = {master_, POLLIN, 0};
            // The 50 ms time-out bounds how long the destructor waits for the loop to see stop_ on
            // a quiet line.
            if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN))
                continue;
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0)
                continue;
            in.append(buf, (size_t)n);
            size_t at;
            // Input is gathered across reads, since a poll may arrive in pieces: "Poll instr" and
            // then "ument\r\n" give one reply, and two polls in one read give two. The erase also
            // drops anything before the match.
            while ((at = in.find(POLL)) != std::string::npos) {
                in.erase(0, at + sizeof POLL - 1);
                if (write(master_, REPLY, sizeof REPLY - 1) < 0)
                    return;
            }
        }
    }
    int master_;
    std::atomic<bool> stop_{false};
    // Must stay the last member: members are initialised in declaration order, and the thread
    // reads master_ and stop_ as soon as it starts.
    std::thread thread_;
};

struct Latency {
    double median, p99;
};

// Sorts the caller's vector in place and turns seconds into microseconds. It needs at least one
// sample; with 2000 the median is element 1000 and p99 element 1980.
Latency summarise(std::vector<double> &t)
{
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2] * 1e6, t[t.size() * 99 / 100] * 1e6};
}

Latency latency_direct()
{
    Pty p = make_pty();
    int slave = open_raw(p.slave);
    Responder responder(p.master);
    std::vector<double> times;
    char buf[64];
    for (int i = 0; i < ROUND_TRIPS; ++i) {
        double t0 = now();
        if (write(slave, POLL, sizeof POLL - 1) < 0)
            break;
        std::string line;
        while (line.find(REPLY) == std::string::npos) {
            ssize_t n = read(slave, buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, (size_t)n);
        }
        times.push_back(now() - t0);
    }
    close(slave);
    close(p.master);
    return summarise(times);
}

Latency latency_server()
{
    Pty p = make_pty();
    SERIALCOM_link link = {};
    if (!open_link(link, p.slave, SERIALD_DEFAULT_BUFFER)) {
        fprintf(stderr, "cannot open the link\n");
        exit(1);
    }
    std::vector<double> times;
    {
        // The inner block joins the responder before its master is closed below.
        Responder responder(p.master);
        char buf[64];
        for (int i = 0; i < ROUND_TRIPS; ++i) {
            double t0 = now();
            // A failed write or read ends the run early, and the summary then covers only the
            // round trips completed so far.
            if (!SERIALCOM_write_string_blocking(&link, POLL, -1) ||
                SERIALCOM_read_until_string(&link, buf, sizeof buf, "\n\r", 5, 2) <= 0)
                break;
            times.push_back(now() - t0);
        }
        SERIALCOM_disconnect(&link);
    }
    close(p.master);
    if (times.empty()) {
        fprintf(stderr, "no round trip through the server\n");
        exit(1);
    }
    return summarise(times);
}

// Counts whole clock ticks, so short runs are coarse: at 100 ticks a second, one tick over the 12
// s idle run is about 0.08 %. An unreadable process gives 0.
double cpu_seconds(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return 0;
    char text[1024];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    // The program name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last one. p + 2 then lands on the state field.
    const char *p = strrchr(text, ')');
    unsigned long utime = 0, stime = 0;
    // Fields after the name: state is 3rd, utime the 14th and stime the 15th of the line.
    const char *fields = "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu";
    // Starred conversions are not counted in sscanf's result, so 2 means that both times were
    // read.
    if (p && sscanf(p + 2, fields, &utime, &stime) == 2)
        return (double)(utime + stime) / sysconf(_SC_CLK_TCK);
    return 0;
}

double idle_cpu(pid_t server, double &seconds)
{
    std::vector<Pty> ptys;
    std::vector<SERIALCOM_link> links(IDLE_PORTS);
    for (int i = 0; i < IDLE_PORTS; ++i) {
        ptys.push_back(make_pty());
        links[i] = {};
        if (!open_link(links[i], ptys[i].slave, SERIALD_DEFAULT_BUFFER)) {
            fprintf(stderr, "cannot open idle link %d\n", i);
            exit(1);
        }
    }
    // Sampled once all the links are open, so the cost of connecting stays out of the idle figure.
    double c0 = cpu_seconds(server), t0 = now();
    usleep((useconds_t)(IDLE_SECONDS * 1e6));
    seconds = now() - t0;
    double used = cpu_seconds(server) - c0;
    for (int i = 0; i < IDLE_PORTS; ++i) {
        SERIALCOM_disconnect(&links[i]);
        close(ptys[i].master);
    }
    return used;
}

} // namespace

int main()
{
    char dir[] = "/tmp/kiv2-bench-serial-XXXXXX";
    if (!mkdtemp(dir)) {
        perror("mkdtemp");
        return 1;
    }
    // Set before the fork, so that the server inherits it.
    setenv("KIV2_RUNDIR", dir, 1);
    pid_t server = start_server();

    double direct = throughput_direct();
    size_t lost = 0;
    double through = throughput_server(lost);
    printf("serial throughput (%zu bytes): through kiv2.seriald %.1f MB/s, direct read of the "
           "pty %.1f MB/s%s\n",
           THROUGHPUT_BYTES, through / 1e6, direct / 1e6,
           lost ? (" (" + std::to_string(lost) + " bytes not received)").c_str() : "");

    Latency ld = latency_direct(), ls = latency_server();
    printf("poll/reply round trip (%d polls): through kiv2.seriald median %.0f us, p99 %.0f us; "
           "direct median %.0f us, p99 %.0f us\n",
           ROUND_TRIPS, ls.median, ls.p99, ld.median, ld.p99);

    double seconds = 0, used = idle_cpu(server, seconds);
    printf("idle server, %d ports with one idle program each: %.3f%% CPU "
           "(%.2f s of CPU in %.1f s)\n",
           IDLE_PORTS, 100.0 * used / seconds, used, seconds);

    // The server is reaped before the clean-up, so it can no longer touch the directory.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    char sock[700];
    // rmdir removes only an empty directory, so the lock file has to go first.
    snprintf(sock, sizeof sock, "%s/seriald.lock", dir);
    unlink(sock);
    rmdir(dir);
    return 0;
}
