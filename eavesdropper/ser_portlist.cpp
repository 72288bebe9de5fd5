// The port list from the station configuration, and its layout in columns.
#include "ser_portlist.h"

#include "serialcom.h"

#include <algorithm>
#include <cmath>

namespace {

// Makes at most one entry from the node itself, then recurses, so a parent comes before its
// descendants. A node without children returns early and gives no entry, which also ends the
// recursion at plain values such as Port.
void walk(const CONF_node *node, std::vector<SER_instrument_def> &out)
{
    int n = CONF_num_children(node);
    if (n <= 0)
        return;
    const char *port = nullptr, *display = nullptr;
    for (int i = 0; i < n; i++) {
        const CONF_node *c = CONF_child(node, i);
        if (UTIL_strcasecmp(CONF_name(c), "Port") == 0)
            port = CONF_value(c);
        else if (UTIL_strcasecmp(CONF_name(c), "DisplayName") == 0)
            display = CONF_value(c);
    }
    if (!display || !*display)
        display = CONF_name(node);
    if (port && *port && display && *display)
        out.push_back({SER_port_of(port), std::string(display).substr(0, SER_NAME_MAX)});
    for (int i = 0; i < n; i++)
        walk(CONF_child(node, i), out);
}

} // namespace

std::string SER_port_of(const char *text)
{
    SERIALD_connect_params cp = {};
    SERIALD_port_params pp = {};
    std::string port = SERIALCOM_breakdown_port_string(text, &cp, &pp) ? cp.port_name : text;
    return port.substr(0, SER_PORT_MAX);
}

std::vector<SER_instrument_def> SER_load_instrument_list(const CONF_node *conf)
{
    std::vector<SER_instrument_def> out;
    if (conf)
        walk(conf, out);
    return out;
}

SER_list_layout SER_portlist_layout(const std::vector<SER_instrument_def> &list, int lines,
                                    int cols)
{
    // A 6-character name on port COM1 needs 20 + 2 + 4 = 26 places, since names shorter than 20
    // count as 20.
    int width = 5;
    for (const SER_instrument_def &d : list)
        width = std::max(width, std::max((int)d.name.size(), 20) + 2 + (int)d.port_name.size());
    double r = (double)list.size() + 1;
    int c = 1;
    // With 9 entries and 10 lines, r starts at 10, exceeds 8 and halves to 5 in two columns. The r
    // >= 1 test ends the loop even when lines is zero or negative.
    while (r > 0.8 * lines && r >= 1) {
        r /= 2;
        c++;
    }
    // At width 26 two columns take 52, so with 50 cols they fold back into one column of 10 rows.
    while (width * c >= cols && c > 1) {
        r *= 2;
        c--;
    }
    return {width, (int)std::ceil(r)};
}
