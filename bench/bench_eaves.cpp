// Eavesdropper decoding benchmark: the uMAC and Love PID filters fed random bytes (as echo and
// as the device's data), in the blocks the serial link hands over. Prints the time per byte
// and the share of one core the decoding takes at 115200 baud (11520 bytes a second).
#include "dfilters.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

// The eavesdropper's entry point is not linked.
unsigned long g_tick = 1;

namespace {

constexpr size_t BYTES = 4 * 1024 * 1024;
constexpr size_t BLOCK = 512;
constexpr double BYTES_PER_S = 115200.0 / 10.0;

void run(const char *name, void (*init)(void), void (*accept)(BOOL, const BYTE *, size_t))
{
    std::mt19937 rng(7);
    std::vector<BYTE> data(BYTES);
    for (BYTE &b : data)
        b = (BYTE)rng();
    init();
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < BYTES; i += BLOCK) {
        accept(FALSE, data.data() + i, BLOCK);
        accept(TRUE, data.data() + i, BLOCK);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double per_byte = s / (2.0 * BYTES);
    printf("%-9s %7.1f ns/byte  %5.2f %% of a core for both directions at 115200 baud\n", name,
           per_byte * 1e9, 100.0 * per_byte * 2 * BYTES_PER_S);
}

} // namespace

int main()
{
    run("uMAC", DF_UMAC_init, DF_UMAC_accept_data);
    run("Love PID", DF_LOVEPID_init, DF_LOVEPID_accept_data);
    return 0;
}
