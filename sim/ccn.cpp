/* The CCN counter's driver: the counter takes a setpoint as five characters "dd.dd" without
 * any terminator and reports it from then on in field 2 of its status lines. This driver
 * finds each setpoint in the input and puts it into the value "setpoint"; the profile's
 * streams send the status and count lines. Input that holds no setpoint is dropped, except a
 * tail that may be the start of one. */
#include "device.h"

#include <regex>

void sim_ccn_input(Device &d, double)
{
    static const std::regex setpoint("[0-9]{2}\\.[0-9]{2}");
    std::smatch m;
    while (std::regex_search(d.input, m, setpoint)) {
        d.values["setpoint"].text = m.str(0);
        d.input.erase(0, (size_t)(m.position(0) + m.length(0)));
    }
    if (d.input.size() > 4)
        d.input.erase(0, d.input.size() - 4);
}
