/* Fuzzes the report parsers of the optical counters and the extinction monitor: a Lasair
 * block (checksum, then the fields), a GRIMM line (tag, values, housekeeping, volume, the
 * count step over the channel state and the cycle of count lines) and a CAPS report. The first byte chooses the parser and
 * the sizer's channel count; the rest is the text. Every result must be consistent: counts
 * only for channels the sizer has, status digits in their ranges, no crash or overrun. */
#include "caps_report.h"
#include "grimm_lines.h"
#include "lasair_report.h"

#include "util.h"

#include <cstdlib>
#include <string>

namespace {

void fuzz_lasair(const std::string &text)
{
    LASAIR_report r;
    LASAIR_checksum_ok(text.c_str());
    if (LASAIR_parse_block(text.c_str(), &r))
        for (double c : r.counts)
            LASAIR_concentration(c, r.volume);
}

void fuzz_grimm(const std::string &text, int channels)
{
    static GRIMM_counts counts = {31, {}};
    counts.n_channels = GRIMM_channels(channels);
    BOOL second;
    GRIMM_line_kind kind = GRIMM_classify(text.c_str(), &second);
    double values[GRIMM_LINE_VALUES];
    GRIMM_housekeeping hk;
    double volume;
    if (kind == GRIMM_LINE_COUNTS && GRIMM_read_values(text.c_str(), values)) {
        GRIMM_taken taken[GRIMM_LINE_VALUES + 1];
        int offset = GRIMM_offset(counts.n_channels, second, text.size() % 2);
        int n = GRIMM_count_step(&counts, offset, values, 1.0, taken);
        for (int k = 0; k < n; ++k)
            if (taken[k].channel < 0 || taken[k].channel >= counts.n_channels)
                abort();
        /* A cycle never holds more values than its array, nor a negative concentration. It
         * keeps counts of its own, begun again when the sizer's channels change. */
        static GRIMM_counts cycle_counts = {0, {}};
        static GRIMM_cycle cycle;
        if (cycle_counts.n_channels != counts.n_channels) {
            cycle_counts.n_channels = counts.n_channels;
            for (double &b : cycle_counts.bins_save)
                b = MISSING_VALUE;
            GRIMM_cycle_restart(&cycle);
        }
        int at;
        GRIMM_cycle_add(&cycle, &cycle_counts, second, values, 1.0, &at);
        if (cycle.n_taken < 0 || cycle.n_taken > int(sizeof cycle.taken / sizeof cycle.taken[0]))
            abort();
        for (int k = 0; k < cycle.n_taken; ++k)
            if (!UTIL_is_missing(cycle.taken[k].dN) && cycle.taken[k].dN < 0)
                abort();
    }
    GRIMM_parse_housekeeping(text.c_str(), &hk);
    GRIMM_parse_volume(text.c_str(), &volume);
}

void fuzz_caps(const std::string &text)
{
    CAPS_report r;
    if (CAPS_parse_report(text.c_str(), &r) &&
        (r.pump < 0 || r.pump > 2 || r.baseline_status < 0 || r.baseline_status > 2 ||
         r.monitor < 0 || r.monitor > 1))
        abort();
    int64_t seconds;
    CAPS_duration(text.c_str(), &seconds);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    text = text.substr(0, text.find('\0'));
    switch (data[0] % 3) {
    case 0:
        fuzz_lasair(text);
        break;
    case 1:
        fuzz_grimm(text, data[0] / 3 % 33);
        break;
    default:
        fuzz_caps(text);
        break;
    }
    return 0;
}
