// Eavesdropper decoding benchmark: the uMAC and Love PID filters fed random bytes (as echo and
// as the device's data), in the blocks the serial link hands over, and the uMAC filter fed its
// worst case: long runs of 00 01 (at address 0 the header of a 260-byte frame at every other
// byte) with a command in the echo and its reply from the device after each run. Prints the
// time per byte, the share of one core the decoding takes at 115200 baud (11520 bytes a
// second in each direction), and for the worst case the frames the filter's search finds.
#include "dfilters.h"
#include "framebuf.h"
#include "umac_proto.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

// The eavesdropper's entry point is not linked.
unsigned long g_tick = 1;

namespace {

constexpr size_t BYTES = 4 * 1024 * 1024;
constexpr size_t BLOCK = 512;
constexpr double BYTES_PER_S = 115200.0 / 10.0;

using Bytes = std::vector<BYTE>;
typedef void (*accept_fn)(BOOL, const BYTE *, size_t);

// Both directions, block by block; gives the seconds per byte.
double feed(accept_fn accept, const Bytes &rx, const Bytes &echo)
{
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < rx.size(); i += BLOCK) {
        accept(TRUE, echo.data() + i, std::min(BLOCK, echo.size() - i));
        accept(FALSE, rx.data() + i, std::min(BLOCK, rx.size() - i));
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s / (double)(rx.size() + echo.size());
}

void report(const char *name, double per_byte)
{
    printf("%-16s %9.1f ns/byte  %6.2f %% of a core for both directions at 115200 baud\n",
           name, per_byte * 1e9, 100.0 * per_byte * 2 * BYTES_PER_S);
}

void random_traffic(const char *name, void (*init)(void), accept_fn accept)
{
    std::mt19937 rng(7);
    Bytes data(BYTES);
    for (BYTE &b : data)
        b = (BYTE)rng();
    init();
    report(name, feed(accept, data, data));
}

Bytes umac_frame(BYTE type, BYTE code, const Bytes &params)
{
    WORD len = (WORD)(4 + params.size());
    Bytes f = {0, 1, (BYTE)len, (BYTE)(len >> 8), type, code};
    f.insert(f.end(), params.begin(), params.end());
    WORD crc = CRC16_calccrc(f.data(), f.size());
    f.push_back((BYTE)crc);
    f.push_back((BYTE)(crc >> 8));
    return f;
}

// The frames that the filter's search finds in the traffic, with the filter's contexts.
size_t umac_frames_found(const Bytes &rx, const Bytes &echo)
{
    FRAMEBUF rxb = {}, echob = {};
    BYTE last = 0;
    size_t found = 0;
    for (size_t i = 0; i < rx.size(); i += BLOCK) {
        for (size_t j = i; j < std::min(i + BLOCK, echo.size()); j++)
            FRAMEBUF_accept(&echob, echo[j], 0, [&](const BYTE *at, size_t avail) {
                DF_UMAC_frame f;
                FRAMEBUF_verdict v = DF_UMAC_read(at, avail, 0, -1, &f);
                if (v.used) {
                    last = f.code;
                    found++;
                }
                return v;
            });
        for (size_t j = i; j < std::min(i + BLOCK, rx.size()); j++)
            FRAMEBUF_accept(&rxb, rx[j], (unsigned long)last << 8,
                            [&](const BYTE *at, size_t avail) {
                                DF_UMAC_frame f;
                                FRAMEBUF_verdict v = DF_UMAC_read(at, avail, 0, last, &f);
                                found += v.used > 0;
                                return v;
                            });
    }
    return found;
}

void umac_worst_case()
{
    constexpr size_t CYCLES = 600, PAIRS = 220;
    const Bytes command = umac_frame(0, 0x09, {1, 2});
    float v = 1.5f;
    Bytes value(4);
    std::memcpy(value.data(), &v, 4);
    const Bytes reply = umac_frame(1, 0x09, value);
    Bytes rx, echo;
    for (size_t c = 0; c < CYCLES; c++) {
        for (size_t i = 0; i < PAIRS; i++) {
            for (Bytes *b : {&rx, &echo}) {
                b->push_back(0x00);
                b->push_back(0x01);
            }
        }
        echo.insert(echo.end(), command.begin(), command.end());
        echo.resize(rx.size() + reply.size(), 0x55); // the reply follows the command
        rx.insert(rx.end(), reply.begin(), reply.end());
    }
    DF_UMAC_filter.init_cb();
    report("uMAC worst case", feed(DF_UMAC_filter.accept_data_cb, rx, echo));
    printf("%-16s %zu of %zu frames found\n", "", umac_frames_found(rx, echo), 2 * CYCLES);
}

} // namespace

int main()
{
    random_traffic("uMAC", DF_UMAC_filter.init_cb, DF_UMAC_filter.accept_data_cb);
    random_traffic("Love PID", DF_LOVEPID_filter.init_cb, DF_LOVEPID_filter.accept_data_cb);
    umac_worst_case();
    return 0;
}
