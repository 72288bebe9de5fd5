/* Fuzzes what the message server does with the bytes of a connection: the frame decoder fed in
 * pieces of every size, the catalogue check of each frame, and the delivery rule with the
 * subscriptions and registrations that the same stream sets up. The first byte chooses the
 * size of the pieces. */
#include "kivmsg_filter.h"
#include "kivmsg_frame.h"

#include <cstring>

namespace {

void apply(KIVMSG_frame &frame, std::vector<KIVMSG_filter> &filters, KIVMSG_instrument_table &table)
{
    std::string reason;
    if (!KIVMSG_frame_check(frame, reason))
        return;
    if (frame.type == NET_SERVER_ADDFILTER && frame.data.size() == sizeof(NET_SERVER_Filter)) {
        NET_SERVER_Filter wire;
        memcpy(&wire, frame.data.data(), sizeof wire);
        KIVMSG_filter f;
        if (KIVMSG_filter_make(wire.msg, wire.tag, wire.group, f, reason) && filters.size() < 64)
            filters.push_back(f);
    } else if (frame.type == MSG_SERVER_INSTRUMENTINFO && frame.data.size() == sizeof(NET_SERVER_InstrumentInfo)) {
        NET_SERVER_InstrumentInfo info;
        memcpy(&info, frame.data.data(), sizeof info);
        table.set(frame.source, info);
    } else if (frame.type == MSG_NOTIFY_CLIENT_TERMINATE) {
        table.drop(frame.source);
    }
    (void)KIVMSG_delivers("CLIENT", filters, table, frame.type, frame.flags, frame.source, frame.dest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t piece = size_t(data[0]) * 7 + 1;
    data++;
    size--;
    KIVMSG_frame_decoder decoder;
    std::vector<KIVMSG_filter> filters;
    KIVMSG_instrument_table table;
    while (size > 0) {
        size_t n = piece < size ? piece : size;
        const uint8_t *at = data;
        size_t left = n;
        for (;;) {
            KIVMSG_frame frame;
            std::string reason;
            KIVMSG_frame_decoder::Result r = decoder.next(&at, &left, frame, reason);
            if (r == KIVMSG_frame_decoder::NEED_MORE)
                break;
            if (r == KIVMSG_frame_decoder::BROKEN)
                return 0;
            if (r == KIVMSG_frame_decoder::FRAME)
                apply(frame, filters, table);
        }
        data += n;
        size -= n;
    }
    (void)decoder.mid_frame();
    (void)decoder.frame_received();
    return 0;
}
