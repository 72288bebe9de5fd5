// Client benchmark: the CPU time kiv2.inst_skel spends per report while it polls a fast
// simulated template device a few thousand times (on a sped-up clock, so the 1 s pause between
// polls is 4 ms), and its idle CPU while comms are down (real clock: read time-outs and the
// 20 s long wait). The real message and serial servers run beside it. Prints figures; passes
// or fails nothing.
#include "bench_clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kiv2bench;

const std::string POLL = "Poll instrument\r\n";
constexpr double POLL_RATE_CLOCK = 250.0; // clock seconds per real second while polling
constexpr size_t WARM_UP = 100, POLLS = 3000;
constexpr double IDLE_SECONDS = 20.0;

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool wait_for(bool (*probe)(const std::string &), const std::string &arg, double seconds)
{
    for (auto t0 = Clock::now(); seconds_since(t0) < seconds;
         std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        if (probe(arg))
            return true;
    return false;
}

std::string read_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The station of the run: its directory, its programs, all ended when it goes.
struct Bench {
    std::string dir;
    std::vector<pid_t> pids;

    bool make()
    {
        char tmpl[] = "/tmp/kiv2-bench-skel-XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        dir = tmpl;
        for (const char *sub : {"/etc", "/var", "/var/run", "/data", "/dev"})
            mkdir((dir + sub).c_str(), 0755);
        setenv("KIV", dir.c_str(), 1);
        setenv("KIV2_RUNDIR", (dir + "/var/run").c_str(), 1);
        setenv("KIV2_CONF", (dir + "/etc/kiv2.conf").c_str(), 1);
        return true;
    }

    pid_t start(const std::string &program, const std::vector<std::string> &args,
                const std::string &err = "/dev/null")
    {
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(null, 0);
            dup2(null, 1);
            dup2(e, 2);
            std::string exe = std::string(KIV2_BIN_DIR) + "/" + program;
            std::vector<char *> argv{exe.data()};
            std::vector<std::string> copy = args;
            for (std::string &a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        pids.push_back(pid);
        return pid;
    }

    void stop(pid_t pid)
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::erase(pids, pid);
    }

    ~Bench()
    {
        while (!pids.empty())
            stop(pids.back());
        if (!dir.empty() && !getenv("KIV2_KEEP_STATION"))
            std::system(("rm -rf '" + dir + "'").c_str());
    }
};

// One line to the simulator's control socket, one answer back.
std::string sim_command(const std::string &control, const std::string &command)
{
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", control.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::string answer;
    if (fd < 0)
        return answer;
    std::string line = command + "\n";
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size())) {
        char c;
        while (recv(fd, &c, 1, 0) == 1 && c != '\n')
            answer += c;
    }
    close(fd);
    return answer;
}

size_t polls(const std::string &control)
{
    std::string status = sim_command(control, "status");
    size_t at = status.find(" received=");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + 10)) / POLL.size();
}

// User and system CPU seconds of a process, all its threads.
double cpu_seconds(pid_t pid)
{
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close_paren + 2));
    std::string f;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14)
            utime = std::stoul(f);
        if (i == 15) {
            stime = std::stoul(f);
            break;
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

bool started(const std::string &err_path)
{
    return read_text(err_path).find("start-up complete") != std::string::npos;
}

void set_clock(double rate)
{
    char anchor[64], rate_text[32];
    snprintf(anchor, sizeof anchor, "%.6f",
             std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                 .count());
    snprintf(rate_text, sizeof rate_text, "%g", rate);
    setenv("KIV2_TIME_ANCHOR", anchor, 1);
    setenv("KIV2_TIME_RATE", rate_text, 1);
}

pid_t start_client(Bench &b)
{
    std::string err = b.dir + "/client.err";
    pid_t pid = b.start("kiv2.inst_skel", {"SKEL"}, err);
    if (!wait_for(started, err, 20.0)) {
        fprintf(stderr, "kiv2.inst_skel did not start: %s\n", read_text(err).c_str());
        return -1;
    }
    return pid;
}

void polling(Bench &b, const std::string &control)
{
    set_clock(POLL_RATE_CLOCK);
    pid_t client = start_client(b);
    if (client < 0)
        return;
    auto enough = [&](size_t n) {
        for (auto t0 = Clock::now(); seconds_since(t0) < 120.0;
             std::this_thread::sleep_for(std::chrono::milliseconds(20)))
            if (polls(control) >= n)
                return true;
        return false;
    };
    if (!enough(WARM_UP))
        return;
    size_t p0 = polls(control);
    double c0 = cpu_seconds(client);
    auto t0 = Clock::now();
    enough(p0 + POLLS);
    size_t n = polls(control) - p0;
    double cpu = cpu_seconds(client) - c0, real = seconds_since(t0);
    printf("polling: %zu reports in %.1f s (%.0f per s), client CPU %.3f s: %.1f us per report\n",
           n, real, double(n) / real, cpu, n ? cpu / double(n) * 1e6 : 0.0);
    b.stop(client);
}

void idle(Bench &b, const std::string &control)
{
    set_clock(1.0);
    sim_command(control, "silence on");
    pid_t client = start_client(b);
    if (client < 0)
        return;
    // The first attempt and its retry time out (5 s each); then come the long waits.
    std::this_thread::sleep_for(std::chrono::seconds(11));
    double c0 = cpu_seconds(client);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(IDLE_SECONDS));
    double cpu = cpu_seconds(client) - c0, real = seconds_since(t0);
    printf("comms down: client CPU %.3f s in %.1f s: %.3f %% of one core\n", cpu, real,
           cpu / real * 100.0);
    b.stop(client);
}

} // namespace

int main()
{
    Bench b;
    if (!b.make())
        return 1;
    std::string run = b.dir + "/var/run";
    b.start("kiv2.msgd", {});
    b.start("kiv2.seriald", {});
    if (!wait_for(exists, run + "/msgd.sock", 20.0) ||
        !wait_for(exists, run + "/seriald.sock", 20.0)) {
        fprintf(stderr, "the servers did not start\n");
        return 1;
    }
    std::string control = run + "/skel.ctl", link = b.dir + "/dev/skel";
    b.start("kiv2.sim", {"-c", control, "-L", link, "-p", b.dir + "/dev/ready",
                         KIV2_SOURCE_DIR "/sim/profiles/inst_skel.sim"});
    if (!wait_for(exists, b.dir + "/dev/ready", 20.0)) {
        fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    std::ofstream(b.dir + "/etc/kiv2.conf") << "[SKEL]\nPort = " << link << ":9600,8,N,1\n";
    polling(b, control);
    idle(b, control);
    return 0;
}
