// Whole-program test harness: a temporary station (own KIV, configuration, runtime and data
// directories) and the programs a test starts in it, all stopped when the station goes away.
#ifndef KIV2_TEST_HARNESS_H
#define KIV2_TEST_HARNESS_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kiv2test {

// Waits until `condition` holds, checking every `interval` seconds, at most `timeout` seconds.
bool wait_until(const std::function<bool()> &condition, double timeout = 20.0,
                double interval = 0.02);

std::string read_file(const std::string &path);
// The lines of a text without their line ends; an unterminated last line counts.
std::vector<std::string> text_lines(const std::string &text);
void write_file(const std::string &path, const std::string &text);
bool file_exists(const std::string &path);
std::vector<std::string> list_dir(const std::string &path);

// A program started by a station; its stdout and stderr are captured to files.
class Process {
public:
    Process(std::string name, int pid, std::string out_path, std::string err_path);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    const std::string &name() const { return name_; }
    int pid() const { return pid_; }
    bool running();
    void signal(int sig);
    // Signals its whole process group, as a terminal's Ctrl-C does.
    void signal_group(int sig);
    // Waits for the exit; gives the exit code, 128+signal when killed, or -1 on timeout.
    int wait_exit(double timeout = 20.0);
    // Asks it to stop (SIGTERM), then kills it and its process group if it does not.
    void stop(double grace = 5.0);
    std::string out_text() const;
    std::string err_text() const;
    // Waits until stderr holds `text`; FALSE when it does not by `timeout` or the program ended
    // without it.
    bool wait_stderr(const std::string &text, double timeout = 20.0);
    // The CPU seconds (user and system) it has used so far.
    double cpu_seconds() const;

private:
    void reap(int status);

    std::string name_;
    int pid_;
    std::string out_path_, err_path_;
    bool exited_ = false;
    int exit_code_ = -1;
};

// A station in a temporary directory: $KIV, $KIV/etc/kiv2.conf, $KIV/var/run, $KIV/data.
class Station {
public:
    Station();
    ~Station();
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    const std::string &root() const { return root_; }
    std::string path(const std::string &relative) const { return root_ + "/" + relative; }
    std::string rundir() const { return path("var/run"); }
    std::string datadir() const { return path("data"); }
    std::string config_path() const { return path("etc/kiv2.conf"); }

    void write_config(const std::string &text);
    // Environment given to every program started from now on (added to the station's own).
    void set_env(const std::string &name, const std::string &value);
    // Runs the library clock of every program started from now on `rate` times faster than
    // real time, counted from now (KIV2_TIME_RATE and KIV2_TIME_ANCHOR).
    void set_fast_clock(double rate);
    // Sets the variables in this test process too, so library calls made by the test see
    // the same station.
    void export_env() const;

    // Starts a program: a bare name is looked up in the build's bin directory.
    Process &start(const std::string &program, const std::vector<std::string> &args = {});
    // Stops every program in reverse order of start.
    void stop_all();

private:
    std::vector<std::string> environment() const;

    std::string root_;
    std::map<std::string, std::string> env_;
    std::vector<std::unique_ptr<Process>> processes_;
    int started_ = 0;
};

// A program's path: build/bin/<program>, or `program` itself when it holds a '/'.
std::string bin_path(const std::string &program);
// A helper program that only tests run: build/tests/bin/<helper>.
std::string test_bin_path(const std::string &helper);

} // namespace kiv2test

#endif
