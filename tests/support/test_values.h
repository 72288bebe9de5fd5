// Values that tests send and compare: recognisable texts of any length and channel
// messages built from a list of names and values.
#ifndef KIV2_TEST_VALUES_H
#define KIV2_TEST_VALUES_H

#include "net_ds/io.h"
#include "util.h"

#include <string>
#include <utility>
#include <vector>

namespace kiv2test {

// n letters running through the alphabet from `first`: where a text is cut or wrapped shows.
inline std::string letters(size_t n, char first = 'a')
{
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += char(first + i % 26);
    return s;
}

// A channel message (MSG_IO_INSTANT, _RUNNINGAVG or _AVG) of at most 64 named values.
inline NET_IO_MultiReal io_channels(const std::vector<std::pair<std::string, double>> &list,
                                    FTIME curtime = 0.0)
{
    NET_IO_MultiReal m = {};
    m.curtime = curtime;
    for (const auto &[name, val] : list) {
        if (m.n >= 64)
            break;
        UTIL_strncpynt(m.chans[m.n].name, name.c_str(), sizeof m.chans[m.n].name);
        m.chans[m.n++].val = val;
    }
    return m;
}

} // namespace kiv2test

#endif
