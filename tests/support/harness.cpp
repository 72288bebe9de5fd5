// Temporary stations and the programs started in them.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Creates a throwaway directory tree, runs programs in it as child processes and polls for their
// effects. Station gathers variables in env_, merges them over the test's own environment at each
// start, and sends a child's output to log files that Process reads back. Process notices an exit
// through running(), which the waits, the signals and stop() all go through, so a child is reaped
// once. On destruction the children are stopped before the tree is removed.
extern char **environ;

namespace kiv2test {

namespace {

double now_seconds()
{
    using namespace std::chrono;
    // The steady clock keeps timeouts right when the system time is adjusted.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void make_dirs(const std::string &path)
{
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        // Each level is created in turn, and mkdir's failure on a level that already exists is
        // ignored. An absolute path starts with an empty part, which makes the first level "/".
        partial += part + "/";
        mkdir(partial.c_str(), 0755);
    }
}

void remove_tree(const std::string &path)
{
    DIR *d = opendir(path.c_str());
    if (d) {
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            std::string child = path + "/" + name;
            struct stat st;
            // lstat does not follow links, so a link to a directory is unlinked itself and the
            // directory it points to keeps its contents.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                remove_tree(child);
            else
                unlink(child.c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

} // namespace

bool wait_until(const std::function<bool()> &condition, double timeout, double interval)
{
    double deadline = now_seconds() + timeout;
    for (;;) {
        // The condition is tested before the deadline, so it is tried at least once even with a
        // timeout of 0, and again after the last sleep.
        if (condition())
            return true;
        if (now_seconds() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::duration<double>(interval));
    }
}

std::vector<std::string> text_lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string read_file(const std::string &path)
{
    // A file that cannot be opened reads as empty text, so callers can poll for one that does not
    // exist yet.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string &path)
{
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    if (!d)
        return names;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(d);
    // readdir promises no order, and data_files relies on getting the names sorted.
    std::sort(names.begin(), names.end());
    return names;
}

std::string bin_path(const std::string &program)
{
    if (program.find('/') != std::string::npos)
        return program;
    return std::string(KIV2_BIN_DIR) + "/" + program;
}

std::string test_bin_path(const std::string &helper)
{
    return std::string(KIV2_TEST_BIN_DIR) + "/" + helper;
}

/* ---- Process ---------------------------------------------------------------------------- */

Process::Process(std::string name, int pid, std::string out_path, std::string err_path)
    : name_(std::move(name)), pid_(pid), out_path_(std::move(out_path)),
      err_path_(std::move(err_path))
{
}

Process::~Process()
{
    stop();
}

void Process::reap(int status)
{
    exited_ = true;
    if (WIFEXITED(status))
        exit_code_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exit_code_ = 128 + WTERMSIG(status);
}

bool Process::running()
{
    // Once reaped, the pid may be given to another process, so it must not be waited for or
    // signalled again. The flag guards both.
    if (exited_)
        return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_)
        reap(status);
    return !exited_;
}

void Process::signal(int sig)
{
    if (running())
        kill(pid_, sig);
}

void Process::signal_group(int sig)
{
    // A negative pid addresses a process group. This works because start() makes each child the
    // leader of a group numbered like its pid.
    if (running())
        kill(-pid_, sig);
}

int Process::wait_exit(double timeout)
{
    // running() does the reaping, so exit_code_ is set by the time the wait succeeds. Exit codes
    // are not negative, which leaves -1 free for the timeout.
    if (!wait_until([&] { return !running(); }, timeout, 0.01))
        return -1;
    return exit_code_;
}

void Process::stop(double grace)
{
    if (!running())
        return;
    kill(pid_, SIGTERM);
    if (wait_exit(grace) >= 0)
        return;
    kill(-pid_, SIGKILL);
    // The direct kill reaches the child even if it has not yet created its own group, when the
    // group kill finds nothing.
    kill(pid_, SIGKILL);
    wait_exit(grace);
}

double Process::cpu_seconds() const
{
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(in, line);
    /* The fields after the command name in parentheses: utime and stime are 14 and 15. */
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string f;
    double ticks = 0;
    // The text is cut after the last ')' because a command name may itself hold spaces or
    // parentheses. The first field left is number 3, hence the start of the count. At 100 ticks
    // per second, 250 ticks give 2.5 seconds.
    for (int i = 3; i <= 15 && fields >> f; i++)
        if (i >= 14)
            ticks += std::stod(f);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

std::string Process::out_text() const
{
    return read_file(out_path_);
}

std::string Process::err_text() const
{
    return read_file(err_path_);
}

bool Process::wait_stderr(const std::string &text, double timeout)
{
    auto seen = [&] { return err_text().find(text) != std::string::npos; };
    // The program may write the text and exit between the two tests in the wait. Looking once more
    // afterwards still finds it, and tells a match from a plain exit.
    return wait_until([&] { return seen() || !running(); }, timeout) && seen();
}

/* ---- Station ---------------------------------------------------------------------------- */

Station::Station()
{
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kiv2-station-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, terminated buffer.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error(std::string("mkdtemp: ") + strerror(errno));
    root_ = buf.data();
    for (const char *dir : {"etc", "var/run", "data", "logs"})
        make_dirs(path(dir));
    env_["KIV"] = root_;
    env_["KIV2_RUNDIR"] = rundir();
    env_["KIV2_CONF"] = config_path();
    env_["HOME"] = root_;
    const char *old_path = getenv("PATH");
    // The build's directory comes first, so a program looked up by name through PATH is taken from
    // the build before an installed one.
    env_["PATH"] = std::string(KIV2_BIN_DIR) + ":" + (old_path ? old_path : "/usr/bin:/bin");
    // An empty configuration exists from the start. This needs the etc directory made above.
    write_config("");
}

Station::~Station()
{
    // Programs must end first, or they could still write into the tree while it is being removed.
    stop_all();
    if (::testing::Test::HasFailure() || getenv("KIV2_KEEP_STATION")) {
        fprintf(stderr, "station kept for inspection: %s\n", root_.c_str());
        return;
    }
    remove_tree(root_);
}

void Station::write_config(const std::string &text)
{
    write_file(config_path(), text);
}

void Station::set_env(const std::string &name, const std::string &value)
{
    env_[name] = value;
}

void Station::set_fast_clock(double rate)
{
    using namespace std::chrono;
    char anchor[64], rate_text[64];
    // The anchor is wall-clock time, since a steady clock's value has no fixed meaning as a date.
    // Both values are just stored here, so programs already running keep their clock.
    snprintf(anchor, sizeof anchor, "%.6f",
             duration<double>(system_clock::now().time_since_epoch()).count());
    snprintf(rate_text, sizeof rate_text, "%g", rate);
    set_env("KIV2_TIME_ANCHOR", anchor);
    set_env("KIV2_TIME_RATE", rate_text);
}

void Station::export_env() const
{
    for (const auto &[name, value] : env_)
        setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> Station::environment() const
{
    // The map holds each name once, so a station value replaces an inherited one instead of
    // appearing beside it.
    std::map<std::string, std::string> merged;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        // Splitting at the first '=' keeps later ones in the value: "A=b=c" gives A and "b=c".
        size_t eq = entry.find('=');
        if (eq != std::string::npos)
            merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto &[name, value] : env_)
        merged[name] = value;
    std::vector<std::string> out;
    for (const auto &[name, value] : merged)
        out.push_back(name + "=" + value);
    return out;
}

Process &Station::start(const std::string &program, const std::vector<std::string> &args)
{
    std::string exe = bin_path(program);
    std::string base = exe.substr(exe.rfind('/') + 1);
    // The running number gives two starts of the same program separate logs.
    std::string stem = path("logs/" + base + "." + std::to_string(++started_));
    std::string out_path = stem + ".out", err_path = stem + ".err";

    // execve wants arrays of writable pointers ending in null. They point into env, exe and
    // arg_copy, which must stay unchanged until the child has used them.
    std::vector<std::string> env = environment();
    std::vector<char *> envp, argv;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_copy = args;
    argv.push_back(exe.data());
    for (auto &a : arg_copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + strerror(errno));
    if (pid == 0) {
        // Own process group, so a program and the children it starts stop together; and
        // it dies with the test program, so a crashed test leaves nothing running.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test program died before prctl took effect, the death signal would never come. A
        // changed parent pid reveals that case.
        if (getppid() != parent)
            _exit(127);
        // A blocked signal mask survives execve, and a child that inherited a blocked SIGTERM
        // would not react to stop().
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(root_.c_str()) != 0)
            _exit(127);
        execve(exe.c_str(), argv.data(), envp.data());
        // stderr already points to the log here, so err_text() shows why the start failed. _exit
        // skips the exit handlers and stream buffers copied from the test program.
        fprintf(stderr, "exec %s: %s\n", exe.c_str(), strerror(errno));
        _exit(127);
    }
    // The vector holds pointers, so the returned reference survives later starts. It ends when
    // stop_all clears the list.
    processes_.push_back(std::make_unique<Process>(base, pid, out_path, err_path));
    return *processes_.back();
}

void Station::stop_all()
{
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it)
        (*it)->stop();
    processes_.clear();
}

} // namespace kiv2test
