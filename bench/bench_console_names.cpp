// Console channel-list benchmark: the time the input channels list takes to store 100,000
// new channel names arriving 64 to a message, from 100 programs of 1,000 names each (all
// kept) and from one program (which keeps its first 1,024), and the time to reach a page of
// the full list by index. Prints figures; passes or fails nothing.
#include "ainall_logic.h"
#include "bench_clock.h"

#include <cstdio>
#include <string>

namespace {

using namespace kiv2bench;

constexpr int NAMES = 100000;
volatile double g_sink; // keeps the timed reads

// Stores NAMES new names, `per_source` from each source; the seconds it took.
double store_new_names(AINALL_vars &vars, int per_source)
{
    NET_IO_MultiReal m = {};
    auto t0 = Clock::now();
    for (int first = 0; first < NAMES; first += 64) {
        m.n = 0;
        for (int i = first; i < first + 64 && i < NAMES; i++) {
            // Spread over the alphabet, so that new names land all over the list.
            snprintf(m.chans[m.n].name, sizeof m.chans[m.n].name, "%c_%07d",
                     'A' + (i * 7919) % 26, i);
            m.chans[m.n++].val = i;
        }
        std::string src = "SRC" + std::to_string(first / per_source);
        vars.store(m, AINALL_AM_INSTANT, src.c_str());
    }
    return seconds_since(t0);
}

} // namespace

int main()
{
    {
        AINALL_vars vars;
        double t = store_new_names(vars, 1000);
        printf("100000 new names from 100 programs: %.1f ms, %zu kept\n", t * 1000, vars.size());
        auto t0 = Clock::now();
        double sum = 0;
        for (int page = 0; page < 1000; page++)
            for (size_t i = 0; i < 36; i++)
                sum += vars[(size_t(page) * 97 * 36 + i) % vars.size()].vals[0];
        g_sink = sum;
        printf("a page of 36 entries by index: %.2f us\n", seconds_since(t0) * 1000);
    }
    {
        AINALL_vars vars;
        double t = store_new_names(vars, NAMES);
        printf("100000 new names from one program: %.1f ms, %zu kept\n", t * 1000, vars.size());
    }
    return 0;
}
