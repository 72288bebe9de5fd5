/* The bus frame: encoding, incremental decoding and the catalogue check of received frames. */
#include "kivmsg_frame.h"

#include "netmsg.h"

#include <algorithm>
#include <cstring>

namespace {

// Packs messages into bus frames and takes them out of a byte stream again. The encoder appends to
// a buffer that may already hold frames. The decoder keeps a partly read header or data block
// between calls, so a frame may be split at any byte, and parse_header decides whether the data is
// kept, skipped or ends the stream. KIVMSG_frame_check comes last, on a whole frame, because it
// needs the complete data to compare it with the catalogue.
const size_t OFF_VERSION = 4, OFF_LENGTH = 8, OFF_TYPE = 12, OFF_FLAGS = 16;
const size_t OFF_SOURCE = 20, OFF_DEST = 52, OFF_DSNAME = 84;

void put_u16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put_u32(uint8_t *p, uint32_t v)
{
    // Shifting byte by byte gives the same wire order on any host: 65536 becomes 00 00 01 00.
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

uint16_t get_u16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t get_u32(const uint8_t *p)
{
    // Each byte is widened to unsigned first; a byte of 0x80 or more shifted by 24 as an int would
    // reach the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
           (uint32_t(p[3]) << 24);
}

/* A zero-ended text inside a field of `size` bytes; FALSE when it has no terminator. */
bool get_name(const uint8_t *p, size_t size, std::string &out)
{
    // The search stops at the field's end, so a name without a terminator never runs into the next
    // field.
    const void *end = memchr(p, 0, size);
    if (!end)
        return false;
    out.assign(reinterpret_cast<const char *>(p), static_cast<const uint8_t *>(end) - p);
    return true;
}

} // namespace

BOOL KIVMSG_frame_names_fit(const std::string &source, const std::string &dest,
                            const std::string &dsname)
{
    return source.size() < KIVMSG_FRAME_NAME_SIZE && dest.size() < KIVMSG_FRAME_NAME_SIZE &&
           dsname.size() < KIVMSG_FRAME_DSNAME_SIZE;
}

void KIVMSG_frame_encode(std::vector<uint8_t> &out, int32_t type, uint32_t flags,
                         const std::string &source, const std::string &dest,
                         const std::string &dsname, const void *data, size_t length)
{
    size_t at = out.size();
    // Growing may move the buffer, so the header pointer is taken afterwards and `data` must not
    // point into `out`.
    out.resize(at + KIVMSG_FRAME_HEADER_SIZE + length);
    uint8_t *h = out.data() + at;
    // The zeros also serve as the reserved field and as the terminators, since the copies below
    // leave the last byte of each name field alone.
    memset(h, 0, KIVMSG_FRAME_HEADER_SIZE);
    memcpy(h, KIVMSG_FRAME_MAGIC, 4);
    put_u16(h + OFF_VERSION, KIVMSG_FRAME_VERSION);
    put_u32(h + OFF_LENGTH, uint32_t(length));
    put_u32(h + OFF_TYPE, uint32_t(type));
    put_u32(h + OFF_FLAGS, flags);
    memcpy(h + OFF_SOURCE, source.data(), std::min(source.size(), size_t(KIVMSG_FRAME_NAME_SIZE - 1)));
    memcpy(h + OFF_DEST, dest.data(), std::min(dest.size(), size_t(KIVMSG_FRAME_NAME_SIZE - 1)));
    memcpy(h + OFF_DSNAME, dsname.data(),
           std::min(dsname.size(), size_t(KIVMSG_FRAME_DSNAME_SIZE - 1)));
    // Without data the pointer is not touched and may be null.
    if (length)
        memcpy(h + KIVMSG_FRAME_HEADER_SIZE, data, length);
}

// Runs once all 132 header bytes are in. NEED_MORE means here that the header was accepted and its
// data follows.
KIVMSG_frame_decoder::Result KIVMSG_frame_decoder::parse_header(std::string &reason)
{
    KIVMSG_frame &frame = pending_;
    // The next header starts from its first byte again; from here on in_data_ tells that a frame
    // is under way.
    header_fill_ = 0;
    if (memcmp(header_, KIVMSG_FRAME_MAGIC, 4) != 0) {
        // Kept for good: without a valid header there is no length to find the next frame by, so
        // next() repeats this reason.
        broken_ = true;
        broken_reason_ = "not a bus frame (bad magic)";
        reason = broken_reason_;
        return BROKEN;
    }
    unsigned version = get_u16(header_ + OFF_VERSION);
    if (version != KIVMSG_FRAME_VERSION) {
        broken_ = true;
        broken_reason_ = "speaks protocol version " + std::to_string(version) +
                         ", not " + std::to_string(KIVMSG_FRAME_VERSION);
        reason = broken_reason_;
        return BROKEN;
    }
    length_ = get_u32(header_ + OFF_LENGTH);
    // The larger limit is tested first: 20 MiB breaks the stream, while 70000 bytes only cost this
    // frame.
    if (length_ > KIVMSG_FRAME_BROKEN_DATA) {
        broken_ = true;
        broken_reason_ = "frame length " + std::to_string(length_) + " is beyond any message";
        reason = broken_reason_;
        return BROKEN;
    }
    frame.type = int32_t(get_u32(header_ + OFF_TYPE));
    frame.flags = get_u32(header_ + OFF_FLAGS);
    // Set before the refusals below, so that the following calls to next() still pass over the
    // refused frame's data.
    in_data_ = true;
    data_fill_ = 0;
    skipping_ = false;
    if (length_ > KIVMSG_FRAME_MAX_DATA) {
        // DROPPED is given as soon as the header is read. With length 70000 those bytes are then
        // counted without being stored, and the next header is read right behind them.
        skipping_ = true;
        reason = "frame of type " + std::to_string(frame.type) + " with " +
                 std::to_string(length_) + " data bytes is longer than any message";
        return DROPPED;
    }
    if (!get_name(header_ + OFF_SOURCE, KIVMSG_FRAME_NAME_SIZE, frame.source) ||
        !get_name(header_ + OFF_DEST, KIVMSG_FRAME_NAME_SIZE, frame.dest) ||
        !get_name(header_ + OFF_DSNAME, KIVMSG_FRAME_DSNAME_SIZE, frame.dsname)) {
        skipping_ = true;
        reason = "frame of type " + std::to_string(frame.type) + " has an unterminated name";
        return DROPPED;
    }
    // Reached only with a length of at most 65536, which bounds what a header can make the decoder
    // allocate.
    frame.data.resize(length_);
    return NEED_MORE;
}

KIVMSG_frame_decoder::Result KIVMSG_frame_decoder::next(const uint8_t **data, size_t *size,
                                                        KIVMSG_frame &frame, std::string &reason)
{
    if (broken_) {
        reason = broken_reason_;
        return BROKEN;
    }
    for (;;) {
        if (!in_data_) {
            // With 100 header bytes held and 50 given, 32 complete the header and the other 18
            // count as data.
            size_t take = std::min(*size, size_t(KIVMSG_FRAME_HEADER_SIZE) - header_fill_);
            if (take == 0)
                return NEED_MORE;
            memcpy(header_ + header_fill_, *data, take);
            header_fill_ += take;
            *data += take;
            *size -= take;
            if (header_fill_ < KIVMSG_FRAME_HEADER_SIZE)
                return NEED_MORE;
            Result r = parse_header(reason);
            // An accepted header falls through to the data step, so a frame of length 0 is
            // finished without waiting for another byte.
            if (r != NEED_MORE)
                return r;
        }
        size_t take = std::min(*size, size_t(length_) - data_fill_);
        if (take && !skipping_)
            memcpy(pending_.data.data() + data_fill_, *data, take);
        data_fill_ += take;
        *data += take;
        *size -= take;
        if (data_fill_ < length_)
            return NEED_MORE;
        in_data_ = false;
        if (!skipping_) {
            frame = std::move(pending_);
            // A moved-from frame has unspecified content, so the next one starts from a fresh
            // object.
            pending_ = KIVMSG_frame();
            return FRAME;
        }
        // The refusal was already reported at the header, so the loop goes straight on to the next
        // frame.
        skipping_ = false;
    }
}

// A frame cut after 50 of 200 data bytes gives 182 received and 332 expected.
size_t KIVMSG_frame_decoder::frame_received() const
{
    return in_data_ ? KIVMSG_FRAME_HEADER_SIZE + data_fill_ : header_fill_;
}

size_t KIVMSG_frame_decoder::frame_expected() const
{
    // Until the header is complete the data length is unknown, and only the header's size counts.
    return KIVMSG_FRAME_HEADER_SIZE + (in_data_ ? length_ : 0);
}

BOOL KIVMSG_frame_check(KIVMSG_frame &frame, std::string &reason)
{
    const NETMSG_entry *entry = NETPACK_find_msg_by_type(frame.type);
    if (!entry) {
        reason = "unknown message type " + std::to_string(frame.type);
        return FALSE;
    }
    if (!NETMSG_size_ok(frame.type, frame.data.size())) {
        const NETDSD_entry *ds = NETMSG_find_ds_of_type(frame.type);
        reason = std::string(entry->name) + " with " + std::to_string(frame.data.size()) +
                 " data bytes, " +
                 (ds ? "not the " + std::to_string(ds->total_size) + " of " + ds->name
                     : std::string("but it carries none"));
        return FALSE;
    }
    // A frame without data needs no structure name, so the name is compared only when data came.
    if (!frame.data.empty() && frame.dsname != entry->ds_tie) {
        reason = std::string(entry->name) + " carries " + entry->ds_tie + ", not \"" +
                 frame.dsname + "\"";
        return FALSE;
    }
    // Writes into the frame's own data, and must follow the size check so that the structure's
    // fields lie inside it.
    if (!frame.data.empty())
        NETMSG_terminate_strings(NETMSG_find_ds_of_type(frame.type), frame.data.data());
    return TRUE;
}
