/* The GRIMM optical sizer's driver. Commands end in "\r", lines in the profile's line end.
 * "R" starts the stream and "S" stops it; "J" answers a title line and the size lines of one
 * cycle; "M" pauses the stream for a second and answers a title line and a "V" line with the
 * sampled volume in m^3, which grows with the flow. Once started, a cycle of count lines
 * (C, C, c, c for more than 15 channels; C, c for fewer) and a "P" line goes out every
 * period; the second character of the count tags counts the cycles 0 to 9, so the client
 * polls the volume every tenth cycle.
 *
 * Values it reads: "channels" (1 to 31), "count" (the particles of every channel in a cycle:
 * the cumulative count of channel i is count x (channels - i)), "flow" (L/min), "period"
 * (seconds between cycles), "pline" (the housekeeping line as it is) and "skip" (a count
 * line, from 1, that the next cycle leaves out, as a line lost on the way; then 0 again). */
#include "device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct Sizer {
    bool streaming = false;
    double next_cycle = 0;
    double paused_until = 0;
    int cycle = 0;
    double volume = 0.01; /* m^3 */
    double volume_at = -1;
};
Sizer g_sizer;

double number(Device &d, const char *name, double dflt)
{
    auto it = d.values.find(name);
    return it == d.values.end() ? dflt : strtod(it->second.text.c_str(), nullptr);
}

int channels(Device &d)
{
    int n = int(number(d, "channels", 31));
    return n < 1 || n > 31 ? 31 : n;
}

/* The offsets of the lines of one cycle, and whether each is of the second half. */
std::vector<std::pair<int, bool>> cycle_lines(int n)
{
    if (n <= 15)
        return {{0, false}, {8, true}};
    return {{0, false}, {8, false}, {15, true}, {23, true}};
}

std::string values_line(const std::string &tag, int offset, int n, double (*value)(int, int, double),
                        double param)
{
    std::string line = tag;
    char b[32];
    for (int j = 0; j < 8; ++j) {
        snprintf(b, sizeof b, " %g", value(offset + j, n, param));
        line += b;
    }
    return line;
}

double cumulative(int ch, int n, double count)
{
    return ch < n ? count * (n - ch) : 0;
}

double lower_size(int ch, int, double)
{
    return std::round(25.0 * std::pow(1.15, ch)) / 100.0;
}

void line_out(Device &d, const std::string &text, double due)
{
    d.schedule(text + d.eol, due);
}

void advance_volume(Device &d, double now)
{
    if (g_sizer.volume_at >= 0)
        g_sizer.volume += number(d, "flow", 1.0) / 1000.0 * (now - g_sizer.volume_at) / 60.0;
    g_sizer.volume_at = now;
}

void command(Device &d, const std::string &c, double now)
{
    int n = channels(d);
    if (c == "R") {
        g_sizer.streaming = true;
        g_sizer.next_cycle = now + number(d, "period", 6.0);
    } else if (c == "S") {
        g_sizer.streaming = false;
    } else if (c == "J") {
        double due = now + d.reply_delay;
        line_out(d, "K channel sizes (um)", due);
        for (auto [offset, second] : cycle_lines(n))
            line_out(d, values_line(second ? "j" : "J", offset, n, lower_size, 0), due);
    } else if (c == "M") {
        advance_volume(d, now);
        char v[64];
        snprintf(v, sizeof v, "V %.6f", g_sizer.volume);
        double due = now + d.reply_delay;
        line_out(d, "K sampled volume", due);
        line_out(d, v, due);
        g_sizer.paused_until = now + 1.0;
    }
}

} // namespace

void sim_grimm_input(Device &d, double now)
{
    for (size_t cr; (cr = d.input.find('\r')) != std::string::npos;) {
        std::string c = d.input.substr(0, cr);
        d.input.erase(0, cr + 1);
        c.erase(0, c.find_first_not_of(" \n"));
        command(d, c, now);
    }
}

void sim_grimm_tick(Device &d, double now)
{
    if (!g_sizer.streaming || now < g_sizer.next_cycle || now < g_sizer.paused_until)
        return;
    int n = channels(d);
    double count = number(d, "count", 120);
    char digit = char('0' + g_sizer.cycle % 10);
    int skip = int(number(d, "skip", 0));
    if (skip)
        d.values["skip"].text.assign(1, '0');
    int k = 0;
    for (auto [offset, second] : cycle_lines(n))
        if (++k != skip)
            line_out(d, values_line(std::string(second ? "c" : "C") + digit, offset, n,
                                    cumulative, count),
                     now);
    auto it = d.values.find("pline");
    if (it != d.values.end() && !it->second.text.empty())
        line_out(d, it->second.text, now);
    ++g_sizer.cycle;
    double period = std::max(0.1, number(d, "period", 6.0));
    while (g_sizer.next_cycle <= now)
        g_sizer.next_cycle += period;
}

double sim_grimm_next_due(const Device &)
{
    return g_sizer.streaming ? std::max(g_sizer.next_cycle, g_sizer.paused_until) : 1e300;
}
