/* The model 3781 particle counter's driver: the counter streams its records only between
 * "SM,4,10" (answered "OK") and "SM,0,0". The profile's rules answer the commands and its
 * streams are the records; this driver opens the gate after the rules have answered
 * "SM,4,10" and closes it on "SM,0,0", so no record races the "OK". */
#include "device.h"

namespace {

bool g_streaming = false;

bool ends_with(const std::string &s, const char *tail)
{
    std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

} // namespace

void sim_cpc_3781_input(Device &d, double now)
{
    const SimDriver *rules = sim_find_driver("rules");
    for (size_t cr; (cr = d.input.find('\r')) != std::string::npos;) {
        std::string command = d.input.substr(0, cr + 1);
        std::string rest = d.input.substr(cr + 1);
        d.input = command;
        rules->on_input(d, now);
        if (ends_with(command, "SM,0,0\r"))
            g_streaming = false;
        if (ends_with(command, "SM,4,10\r") && !g_streaming) {
            g_streaming = true;
            for (Stream &s : d.streams) /* the first records one period after the "OK" */
                s.next = now + s.period;
        }
        d.input = rest; /* a command no rule knows is dropped, as the counter ignores it */
    }
}

void sim_cpc_3781_tick(Device &d, double now)
{
    if (g_streaming)
        sim_find_driver("rules")->on_tick(d, now);
}
