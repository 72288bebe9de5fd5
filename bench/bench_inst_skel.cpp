// Client benchmark: the CPU time kiv2.inst_skel spends per report while it polls a fast
// simulated template device a few thousand times (on a sped-up clock, so the 1 s pause between
// polls is 4 ms), and its idle CPU while comms are down (real clock: read time-outs and the
// 20 s long wait). The real message and serial servers run beside it. Prints figures; passes
// or fails nothing.
#include "bench_station.h"

namespace {

using namespace kiv2bench;

const std::string POLL = "Poll instrument\r\n";
constexpr double POLL_RATE_CLOCK = 250.0; // clock seconds per real second while polling
constexpr size_t WARM_UP = 100, POLLS = 3000;
constexpr double IDLE_SECONDS = 20.0;

size_t polls(const std::string &control)
{
    std::string status = sim_command(control, "status");
    size_t at = status.find(" received=");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + 10)) / POLL.size();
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
    std::string control, link;
    if (!b.make() || !start_servers(b) || !start_sim(b, "skel", "sim/profiles/inst_skel.sim", control, link))
        return 1;
    std::ofstream(b.dir + "/etc/kiv2.conf") << "[SKEL]\nPort = " << link << ":9600,8,N,1\n";
    polling(b, control);
    idle(b, control);
    return 0;
}
