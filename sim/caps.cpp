/* The CAPS extinction monitor's driver. Commands begin with ESC and end in "\r". "ESC Q"
 * answers that the monitor is in the command interpreter; "ESC Z" starts a baseline period
 * of "zero_length" seconds (set by "ESC M 8 <seconds>"), during which the status field's
 * baseline digit is 1 and at whose end the reported baseline moves by "baseline_step".
 * Reports go out every "period" seconds: counter, extinction, loss, pressure (torr),
 * temperature (K), signal, a spare field, the status digits and the baseline.
 *
 * Values it reads: "period", "ext" ("baseline_ext" during a baseline period), "loss",
 * "press", "temp", "signal", "baseline", "baseline_step", "zero_length" and "status": when
 * not empty, the status field as it is. */
#include "device.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct Monitor {
    double next_report = -1;
    double baseline_until = -1;
    bool in_baseline = false;
    long counter = 0;
};
Monitor g_monitor;

std::string text(Device &d, const char *name)
{
    auto it = d.values.find(name);
    return it == d.values.end() ? "" : it->second.text;
}

double number(Device &d, const char *name)
{
    return strtod(text(d, name).c_str(), nullptr);
}

void report(Device &d, double now)
{
    bool baseline = now < g_monitor.baseline_until;
    if (g_monitor.in_baseline && !baseline) {
        char b[32];
        snprintf(b, sizeof b, "%g", number(d, "baseline") + number(d, "baseline_step"));
        d.values["baseline"].text = b;
    }
    g_monitor.in_baseline = baseline;
    std::string status = text(d, "status");
    if (status.empty())
        status = baseline ? "11110" : "10110";
    std::string ext = text(d, baseline ? "baseline_ext" : "ext");
    std::string line = std::to_string(g_monitor.counter++) + "," + ext + "," +
                       text(d, "loss") + "," + text(d, "press") + "," + text(d, "temp") + "," +
                       text(d, "signal") + ",0," + status + "," + text(d, "baseline");
    d.schedule(line + d.eol, now);
}

} // namespace

void sim_caps_input(Device &d, double now)
{
    for (size_t cr; (cr = d.input.find('\r')) != std::string::npos;) {
        std::string c = d.input.substr(0, cr);
        d.input.erase(0, cr + 1);
        if (c == "\x1bQ")
            d.schedule("You are now in the command interpreter" + d.eol, now + d.reply_delay);
        else if (c == "\x1bZ")
            g_monitor.baseline_until = now + number(d, "zero_length");
        else if (c.rfind("\x1bM 8 ", 0) == 0) /* the zero length the client configures */
            d.values["zero_length"].text = c.substr(5);
    }
}

void sim_caps_tick(Device &d, double now)
{
    if (g_monitor.next_report < 0)
        g_monitor.next_report = now;
    if (now < g_monitor.next_report)
        return;
    if (!d.pty.hung_up())
        report(d, now);
    double period = number(d, "period");
    g_monitor.next_report = now + (period > 0.01 ? period : 1.0);
}

double sim_caps_next_due(const Device &)
{
    return g_monitor.next_report < 0 ? 0 : g_monitor.next_report;
}
