// What the whole-process benchmarks share: a station in a temporary directory with the
// programs it started (all ended when it goes), the simulator's control socket, a process's
// CPU time and the library clock's speed for the programs started next.
#ifndef KIV2_BENCH_STATION_H
#define KIV2_BENCH_STATION_H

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

namespace kiv2bench {

inline bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline bool wait_for(bool (*probe)(const std::string &), const std::string &arg, double seconds)
{
    for (auto t0 = Clock::now(); seconds_since(t0) < seconds;
         std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        if (probe(arg))
            return true;
    return false;
}

inline std::string read_text(const std::string &path)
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
        char tmpl[] = "/tmp/kiv2-bench-XXXXXX";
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
inline std::string sim_command(const std::string &control, const std::string &command)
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

// User and system CPU seconds of a process, all its threads.
inline double cpu_seconds(pid_t pid)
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

inline bool started(const std::string &err_path)
{
    return read_text(err_path).find("start-up complete") != std::string::npos;
}

inline void set_clock(double rate)
{
    char anchor[64], rate_text[32];
    snprintf(anchor, sizeof anchor, "%.6f",
             std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                 .count());
    snprintf(rate_text, sizeof rate_text, "%g", rate);
    setenv("KIV2_TIME_ANCHOR", anchor, 1);
    setenv("KIV2_TIME_RATE", rate_text, 1);
}

// The message and serial servers of the station, started and listening.
inline bool start_servers(Bench &b)
{
    std::string run = b.dir + "/var/run";
    b.start("kiv2.msgd", {});
    b.start("kiv2.seriald", {});
    if (wait_for(exists, run + "/msgd.sock", 20.0) && wait_for(exists, run + "/seriald.sock", 20.0))
        return true;
    fprintf(stderr, "the servers did not start\n");
    return false;
}

// A simulated device on `profile` (relative to the source tree) behind dev/<name>, with its
// control socket; gives the socket's and the device's paths.
inline bool start_sim(Bench &b, const std::string &name, const std::string &profile,
                      std::string &control, std::string &link)
{
    control = b.dir + "/var/run/" + name + ".ctl";
    link = b.dir + "/dev/" + name;
    std::string ready = b.dir + "/dev/" + name + ".ready";
    b.start("kiv2.sim", {"-c", control, "-L", link, "-p", ready, std::string(KIV2_SOURCE_DIR "/") + profile});
    if (wait_for(exists, ready, 20.0))
        return true;
    fprintf(stderr, "the simulator did not start\n");
    return false;
}

} // namespace kiv2bench

#endif
