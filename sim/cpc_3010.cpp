/* The model 3010 particle counter's driver: the counter accumulates counts between its "DC"
 * answers, so each answer gives the whole seconds counted since the last one and the counts
 * of those seconds at the set concentration and flow. Everything else the profile's rules
 * answer; this driver only fills the value "dc" before the rules see a "DC" command.
 *
 * Values it reads: "concentration" (cm^-3), "flow" (cm^3/s) and "dc_override": when not
 * empty, the "DC" answer as it is (for faults such as "-1,5"), or no answer at all when it
 * is "silent". "ZE" starts the count afresh. */
#include "device.h"

#include <cmath>
#include <cstdlib>

namespace {

/* One counter per simulator process. */
struct Counting {
    double from = -1;   /* start of the seconds not yet reported */
    double carry = 0;   /* fraction of a count not yet reported */
};
Counting g_counting;

double number_value(Device &d, const char *name)
{
    auto it = d.values.find(name);
    return it == d.values.end() ? 0.0 : strtod(it->second.text.c_str(), nullptr);
}

void set_value(Device &d, const char *name, const std::string &text)
{
    SimValue v;
    v.text = text;
    d.values[name] = v;
}

/* The answer to one "DC": seconds since the last, and the counts of those seconds. */
std::string take_counts(Device &d, double now)
{
    if (g_counting.from < 0)
        g_counting.from = now;
    double seconds = std::floor(now - g_counting.from);
    g_counting.from += seconds;
    double expected = number_value(d, "concentration") * number_value(d, "flow") * seconds;
    double counts = std::floor(std::max(0.0, expected + g_counting.carry));
    g_counting.carry += expected - counts;
    return std::to_string((long long)seconds) + "," + std::to_string((long long)counts);
}

bool ends_with(const std::string &s, const char *tail)
{
    std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

} // namespace

void sim_cpc_3010_input(Device &d, double now)
{
    const SimDriver *rules = sim_find_driver("rules");
    for (size_t cr; (cr = d.input.find('\r')) != std::string::npos;) {
        std::string command = d.input.substr(0, cr + 1);
        std::string rest = d.input.substr(cr + 1);
        if (ends_with(command, "ZE\r"))
            g_counting = Counting{now, 0};
        d.input = command;
        if (ends_with(command, "DC\r")) {
            auto it = d.values.find("dc_override");
            std::string fixed = it == d.values.end() ? "" : it->second.text;
            set_value(d, "dc", fixed.empty() ? take_counts(d, now) : fixed);
            if (fixed == "silent")
                d.input.clear();
        }
        rules->on_input(d, now);
        d.input = rest; /* a command no rule knows is dropped, as the counter ignores it */
    }
}
