// Client benchmark: the CPU time kiv2.flask spends in the dialogue of a plan reset against a
// slow simulated flask package, whose plan menu shows every prompt 1 s after its command, so
// that 72 of the reset's 74 prompt waits last half their 2 s (on a clock ten times faster: the
// whole reset takes about 7 s). A wait that spun would take a whole core. The real message and
// serial servers run beside it. Prints figures; passes or fails nothing.
#include "bench_station.h"

#include "kivmsg.h"
#include "netmsg.h"

namespace {

using namespace kiv2bench;

constexpr double RATE = 10.0;

size_t occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

// `what` as the simulator's "received" answer escapes it: a backslash and "r" for a carriage
// return.
bool wait_received(const std::string &control, const std::string &what, size_t n, double seconds)
{
    for (auto t0 = Clock::now(); seconds_since(t0) < seconds;
         std::this_thread::sleep_for(std::chrono::milliseconds(50)))
        if (occurrences(sim_command(control, "received"), what) >= n)
            return true;
    return false;
}

} // namespace

int main()
{
    Bench b;
    std::string control, link;
    set_clock(RATE);
    if (!b.make() || !start_servers(b) ||
        !start_sim(b, "flask", "sim/profiles/flask.sim", control, link))
        return 1;
    sim_command(control, "set plan_delay 1.0");
    std::ofstream(b.dir + "/etc/kiv2.conf") << "[FLASK]\nPort = " << link << ":9600,8,N,1\n";
    std::string err = b.dir + "/client.err";
    pid_t client = b.start("kiv2.flask", {"FLASK"}, err);
    // Comms are up once the serial number has been asked for and the menus left.
    if (!wait_for(started, err, 20.0) || !wait_received(control, "H\\rN\\rQ\\rQ\\r", 1, 60.0)) {
        fprintf(stderr, "kiv2.flask did not start: %s\n", read_text(err).c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));

    KIVMSG_link bus = {};
    KIVMSG_connect_params p;
    KIVMSG_init_params(&p);
    p.id_str = "BENCH";
    if (!KIVMSG_connect(&p, &bus) || !KIVMSG_wait_connected(&bus)) {
        printf("plan reset: cannot reach the server\n");
        return 1;
    }
    double c0 = cpu_seconds(client);
    auto t0 = Clock::now();
    KIVMSG_queue_message(&bus, MSG_FLASK_RESET_PLAN, 0, "FLASK", nullptr, 0, nullptr);
    bool done = wait_received(control, "100\\r", 12, 120.0) &&
                wait_received(control, "100\\r\\r\\r\\r", 12, 10.0);
    double cpu = cpu_seconds(client) - c0, real = seconds_since(t0);
    printf("plan reset (72 of its 74 prompts after 1 s of the client's clock): %s in %.1f s, client "
           "CPU %.3f s: %.2f %% of one core\n",
           done ? "done" : "NOT DONE", real, cpu, cpu / real * 100.0);
    KIVMSG_disconnect(&bus);
    b.stop(client);
    return 0;
}
