// Client benchmark: the CPU time kiv2.orba3w spends per report (parsing, 64 stability windows
// and their RSDs, the normalisation windows, transmittance and absorption, two instant
// messages) while the simulated photometer reports on a clock 20 times faster than real time,
// the client in its run state on spot 1. The real message and serial servers run beside it.
// Prints figures; passes or fails nothing.
#include "bench_station.h"

namespace {

using namespace kiv2bench;

constexpr double RATE = 20.0;     // reports per real second: one per clock second
constexpr double WARM_UP = 6.0;   // real seconds: start of comms and the first filter
constexpr double MEASURE = 20.0;  // real seconds measured

const char CONFIG[] = "[ORBA]\nSmoothing;Stability;Max = 5\nSmoothing;Normalize;Max = 5\n"
                      "Smoothing;Normalize;Min = 3\nSmoothing;Normalize;Delay = 0\n"
                      "LogRTIntensities = TRUE\nPort = ";

} // namespace

int main()
{
    Bench b;
    std::string control, link;
    if (!b.make() || !start_servers(b) || !start_sim(b, "orba", "sim/profiles/orba3w.sim", control, link))
        return 1;
    sim_command(control, "set bap 20");
    std::ofstream(b.dir + "/etc/kiv2.conf") << CONFIG << link << ":9600,8,N,1\n";
    set_clock(RATE);
    std::string err = b.dir + "/client.err";
    pid_t client = b.start("kiv2.orba3w", {"ORBA"}, err);
    if (!wait_for(started, err, 20.0)) {
        fprintf(stderr, "kiv2.orba3w did not start: %s\n", read_text(err).c_str());
        return 1;
    }
    // Into the run state through the instrument's own filter change (its flag up, then down):
    // the new filter becomes stable and spot 1 is normalised.
    auto wait = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    wait(WARM_UP / 2);
    sim_command(control, "set flags 1");
    wait(1.0);
    sim_command(control, "set flags 0");
    wait(WARM_UP / 2);
    double c0 = cpu_seconds(client);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(MEASURE));
    double cpu = cpu_seconds(client) - c0, real = seconds_since(t0);
    double reports = real * RATE;
    printf("reporting: about %.0f reports in %.1f s, client CPU %.3f s: %.1f us per report\n", reports,
           real, cpu, cpu / reports * 1e6);
    b.stop(client);
    return 0;
}
