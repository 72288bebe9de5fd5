// A benchmark's own link to the message server under a bus name.
#ifndef KIV2_BENCH_LINK_H
#define KIV2_BENCH_LINK_H

#include "kivmsg.h"

#include <string>

namespace kiv2bench {

inline bool open_link(KIVMSG_link &link, const std::string &name)
{
    KIVMSG_connect_params p;
    KIVMSG_init_params(&p);
    p.id_str = name.c_str();
    return KIVMSG_connect(&p, &link) && KIVMSG_wait_connected(&link);
}

} // namespace kiv2bench

#endif
