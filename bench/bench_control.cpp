// Control program benchmark: the idle CPU of kiv2.control with two idle children and with the
// cut-point, display aggregator and humidograph builtins, and the messages per second that
// pass through its bridge to one child (small and large structures).
// Prints figures; passes or fails nothing.
#include "bench_clock.h"
#include "kivmsg.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace kiv2bench;

std::string read_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

pid_t spawn(const char *program, const std::string &err_path)
{
    pid_t pid = fork();
    if (pid == 0) {
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        execl(program, program, (char *)nullptr);
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A station directory with its own server and control program.
struct Station {
    std::string dir;
    pid_t msgd = -1, control = -1;

    bool start(const std::string &control_entries)
    {
        char tmpl[] = "/tmp/kiv2-bench-control-XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        dir = tmpl;
        setenv("KIV", dir.c_str(), 1);
        setenv("KIV2_RUNDIR", dir.c_str(), 1);
        setenv("KIV2_CONF", (dir + "/kiv2.conf").c_str(), 1);
        write_text(dir + "/kiv2.conf", control_entries);
        msgd = spawn(KIV2_BIN_DIR "/kiv2.msgd", dir + "/msgd.err");
        struct stat st;
        for (int i = 0; i < 500 && stat((dir + "/msgd.sock").c_str(), &st) != 0; i++)
            usleep(10000);
        control = spawn(KIV2_BIN_DIR "/kiv2.control", dir + "/control.err");
        for (int i = 0; i < 1000; i++) {
            if (read_text(dir + "/control.err").find("start-up complete") != std::string::npos)
                return true;
            usleep(10000);
        }
        return false;
    }

    ~Station()
    {
        stop(control);
        stop(msgd);
        if (!dir.empty())
            system(("rm -rf '" + dir + "'").c_str());
    }
};

// CPU seconds and wake-ups of every thread of `pid`.
struct Usage {
    double cpu = 0;
    long wakeups = 0;
};

Usage usage(pid_t pid)
{
    Usage u;
    FILE *f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    unsigned long utime = 0, stime = 0;
    if (f && fscanf(f, "%*d %*s %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                    &stime) == 2)
        u.cpu = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    if (f)
        fclose(f);
    std::string cmd = "cat /proc/" + std::to_string(pid) + "/task/*/status";
    FILE *p = popen(cmd.c_str(), "r");
    char line[256];
    while (p && fgets(line, sizeof line, p))
        if (strncmp(line, "voluntary_ctxt_switches:", 24) == 0)
            u.wakeups += atol(line + 24);
    if (p)
        pclose(p);
    return u;
}

// The CPU and wake-ups of an idle kiv2.control running `entries`, over 10 s.
void idle_figure(const std::string &entries, const char *what)
{
    Station st;
    if (!st.start(entries)) {
        printf("idle: kiv2.control did not start\n");
        return;
    }
    const double window = 10.0;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Usage before = usage(st.control);
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    Usage after = usage(st.control);
    printf("idle kiv2.control with %s: %.3f s of CPU in %.0f s (%.2f %%), "
           "%.0f wake-ups per second\n",
           what, after.cpu - before.cpu, window, 100.0 * (after.cpu - before.cpu) / window,
           double(after.wakeups - before.wakeups) / window);
}

void idle_figures()
{
    std::string idle = "#!/bin/sh\nexec cat >/dev/null\n";
    char tmpl[] = "/tmp/kiv2-bench-idle-XXXXXX";
    std::string script = std::string(mkdtemp(tmpl)) + "/idle.sh";
    write_text(script, idle, 0755);
    std::string entry = "Type = External\nCommand = " + script + "\n";
    idle_figure("[Control;A]\n" + entry + "[Control;B]\n" + entry, "two idle children");
    unlink(script.c_str());
    rmdir(tmpl);
    // The schedules' builtins: one summary a second, statuses every 15 s, nothing else.
    idle_figure("[Control;Cut]\nType = CUTPOINTS\nCutpoint;0 = FINE\nCutpoint;30:00 = COARSE\n"
                "[Control;Summary]\nType = DISPLAYAGGREGATOR\n"
                "[Control;Humidograph]\nType = HUMIDOGRAPH\nSetpoint;0 = 40;85\n"
                "Chan;Flow = AnalyzerFlow\nMinimumFlow = 1\n",
                "the cut-point, display aggregator and humidograph builtins");
}

// The child of the throughput figures (this program, started with "--counter"): counts the
// message lines of the benchmark's link and, at MSG_TEST_THREE, answers with the count as a
// channel name addressed to that link.
int counter_child()
{
    std::string line;
    long n = 0;
    while (std::getline(std::cin, line)) {
        if (line.rfind("MSG_TEST_THREE,", 0) == 0) {
            std::cout << "MSG_IO_SET_REAL,x,BENCH,0," << n << ",0" << std::endl;
            n = 0;
        } else if (line.rfind("MSG_IO_SET_REAL,BENCH,", 0) == 0 ||
                   line.rfind("MSG_LOG_MONITOR,BENCH,", 0) == 0) {
            n++;
        }
    }
    return 0;
}

// The child's answer to a marker: the count of lines it got since the last one; -1 on timeout.
long wait_count(KIVMSG_link &link)
{
    long counted = -1;
    auto t0 = Clock::now();
    while (counted < 0 && seconds_since(t0) < 30) {
        KIVMSG_process_messages(
            &link,
            [](KIVMSG_proc_msg *pm, void *user) {
                if (pm->msg->msg == MSG_IO_SET_REAL && pm->pds && *pm->dest_name)
                    *static_cast<long *>(user) = atol(static_cast<const NET_IO_Real *>(pm->pds)->name);
            },
            &counted);
        UTIL_sched_yield();
    }
    return counted;
}

// Sends `rounds` batches of `batch` messages of `type` through the bridge, each followed by a
// marker whose answer says how many reached the child. A batch stays below the bridge's
// buffer for one child, so the figure is what a child that reads at once receives.
void throughput(KIVMSG_link &link, int type, const void *data, size_t size, const char *ds,
                int rounds, int batch)
{
    long reached = 0;
    auto t0 = Clock::now();
    for (int r = 0; r < rounds; r++) {
        for (int i = 0; i < batch; i++)
            while (!KIVMSG_queue_message(&link, type, 1, nullptr, data, size, ds))
                usleep(1000);
        KIVMSG_queue_message(&link, MSG_TEST_THREE, 1, nullptr, nullptr, 0, nullptr);
        long counted = wait_count(link);
        if (counted < 0) {
            printf("bridge, %zu-byte structure: no answer from the child\n", size);
            return;
        }
        reached += counted;
    }
    double elapsed = seconds_since(t0);
    long sent = long(rounds) * batch;
    printf("bridge to one child, %zu-byte structure: %ld messages in %.3f s: %.0f messages/s "
           "(%ld of them lost)\n",
           size, sent, elapsed, double(reached) / elapsed, sent - reached);
}

void throughput_figures()
{
    Station st;
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return;
    self[len] = '\0';
    if (!st.start("[Control;Counter]\nType = External\nCommand = " + std::string(self) +
                  " --counter\n")) {
        printf("bridge: kiv2.control did not start\n");
        return;
    }
    KIVMSG_link link = {};
    KIVMSG_connect_params p;
    KIVMSG_init_params(&p);
    p.id_str = "BENCH";
    if (!KIVMSG_connect(&p, &link) || !KIVMSG_wait_connected(&link)) {
        printf("bridge: cannot reach the server\n");
        return;
    }
    NET_IO_Real small = {};
    strcpy(small.name, "Heater1");
    small.val = 42.5;
    throughput(link, MSG_IO_SET_REAL, &small, sizeof small, "NET_IO_Real", 20, 2000);
    static NET_LOG_MonitorMessage large = {};
    memset(large.msg, 'm', sizeof large.msg - 1);
    throughput(link, MSG_LOG_MONITOR, &large, sizeof large, "NET_LOG_MonitorMessage", 40, 50);
    KIVMSG_disconnect(&link);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--counter") == 0)
        return counter_child();
    LIBKIV_init("bench_control");
    idle_figures();
    throughput_figures();
    return 0;
}
