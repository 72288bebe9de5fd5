/* kiv2.sim, the device simulator: plays an instrument on a pseudo-terminal from a profile,
 * logs the bytes both ways and takes commands on a control socket while it runs.
 *
 *   kiv2.sim [-l LOG] [-s SIZE] [-c CONTROL] [-L LINK] [-p PATHFILE] PROFILE
 *   kiv2.sim -C CONTROL COMMAND...     sends one command to a running simulator */
#include "commands.h"
#include "control.h"
#include "device.h"
#include "sim_log.h"

#include "libkiv.h"
#include "usage.h"
#include "util.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_stop = 0;

void on_stop(int)
{
    g_stop = 1;
}

/* While the line is hung up the master is looked at this often (real seconds). */
constexpr double HANGUP_CHECK = 0.02;

struct Options {
    std::string log, control, link, path_file, profile;
    long log_limit = SIM_LOG_DEFAULT_LIMIT;
};

const char SIM_SYNOPSIS[] = " [-l LOG] [-s SIZE] [-c CONTROL] [-L LINK] [-p PATHFILE] PROFILE\n"
                           "       kiv2.sim -C CONTROL COMMAND...\n";

int usage(const char *name)
{
    fprintf(stderr, "Usage: %s%s", name, SIM_SYNOPSIS);
    return 1;
}

/* A size in bytes, with k or M for KiB and MiB; 0 means no limit. FALSE for anything else. */
bool parse_size(const char *text, long &size)
{
    char *end = nullptr;
    errno = 0;
    long long n = strtoll(text, &end, 10);
    long long unit = 1;
    if (end != text && *end && !end[1])
        unit = *end == 'k' ? 1LL << 10 : *end == 'M' ? 1LL << 20 : 0;
    else if (end == text || *end)
        unit = 0;
    if (errno || unit == 0 || n < 0 || n > (1LL << 40) / unit)
        return false;
    size = (long)(n * unit);
    return true;
}

int control_client(const std::string &path, int argc, char **argv)
{
    std::string command, answer;
    for (int i = 0; i < argc; ++i)
        command += (i ? " " : "") + std::string(argv[i]);
    if (!sim_control_request(path, command, answer)) {
        fprintf(stderr, "%scannot reach the simulator on %s\n", g_dbg_msg_title, path.c_str());
        return 2;
    }
    printf("%s\n", answer.c_str());
    return answer.compare(0, 2, "ok") == 0 ? 0 : 1;
}

void read_line(Device &d)
{
    char buf[4096];
    ssize_t n = read(d.pty.fd(), buf, sizeof buf);
    if (n > 0)
        d.on_bytes(std::string(buf, (size_t)n), UTIL_ftime());
}

/* One pass: due output and streams, then a wait for the line, the control socket or the next
 * due time. */
void run_pass(Device &d, Control &control)
{
    double now = UTIL_ftime();
    d.tick(now);
    double due = std::min(d.write_due(now), d.next_stream_due());
    double wait = std::max(0.0, UTIL_real_duration(due - now));
    std::vector<pollfd> fds;
    bool watch_line = d.pty.plugged() && !d.pty.hung_up();
    if (watch_line)
        fds.push_back({d.pty.fd(), POLLIN, 0});
    else if (d.pty.plugged())
        wait = std::min(wait, HANGUP_CHECK);
    size_t control_at = fds.size();
    control.add_poll(fds);
    int timeout_ms = (int)std::min(std::ceil(wait * 1000.0), 3.6e6);
    if (poll(fds.data(), fds.size(), timeout_ms) < 0)
        return;
    if (watch_line && (fds[0].revents & POLLIN))
        read_line(d);
    if (d.pty.check_hangup() && !d.pty.hung_up())
        d.note_settings();
    control.on_events(fds, control_at, d);
}

} // namespace

int main(int argc, char **argv)
{
    USAGE_on_request(argc, argv, SIM_SYNOPSIS);
    LIBKIV_init("kiv2.sim");
    Options o;
    int opt;
    std::string client_path;
    while ((opt = getopt(argc, argv, "+l:s:c:L:p:C:")) != -1) {
        switch (opt) {
        case 'l': o.log = optarg; break;
        case 's':
            if (!parse_size(optarg, o.log_limit)) {
                fprintf(stderr, "%sbad log size \"%s\" (bytes, or with k or M)\n",
                        g_dbg_msg_title, optarg);
                return usage(argv[0]);
            }
            break;
        case 'c': o.control = optarg; break;
        case 'L': o.link = optarg; break;
        case 'p': o.path_file = optarg; break;
        case 'C': client_path = optarg; break;
        default: return usage(argv[0]);
        }
    }
    if (!client_path.empty())
        return optind < argc ? control_client(client_path, argc - optind, argv + optind)
                             : usage(argv[0]);
    if (optind + 1 != argc)
        return usage(argv[0]);
    o.profile = argv[optind];

    struct sigaction sa = {};
    sa.sa_handler = on_stop;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Device d;
    Control control;
    std::string error;
    d.pty.link_path = o.link;
    d.pty.path_file = o.path_file;
    if (!sim_log_open(o.log, o.log_limit)) {
        fprintf(stderr, "%scannot open the log %s: %s\n", g_dbg_msg_title, o.log.c_str(),
                strerror(errno));
        return 2;
    }
    if (!sim_load_profile(d, o.profile, error) ||
        (!o.control.empty() && !control.listen_on(o.control, error)) || !d.pty.plug(error)) {
        fprintf(stderr, "%s%s\n", g_dbg_msg_title, error.c_str());
        return 2;
    }
    printf("%s\n", d.pty.path().c_str());
    fflush(stdout);
    while (!g_stop && !d.quit)
        run_pass(d, control);
    return 0;
}
