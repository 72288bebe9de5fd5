/* The bus frame: what the message server and the library's link exchange on a socket.
 *
 * A frame is a fixed header of 132 bytes, little-endian, then `length` bytes of structure data:
 *
 *   offset size  field
 *     0     4    magic "KVB2" (bytes 'K' 'V' 'B' '2')
 *     4     2    protocol version (1)
 *     6     2    reserved, sent as 0 and ignored
 *     8     4    length of the data that follows
 *    12     4    message type (signed)
 *    16     4    flags word of the message
 *    20    32    source bus name, zero-ended (the server overwrites it with the sender's name)
 *    52    32    destination bus name, zero-ended; empty for none
 *    84    48    name of the data's structure, zero-ended; empty without data
 *
 * Used by the server, the link engine and the fuzz target; programs never see frames. */
#ifndef KIV2_KIVMSG_FRAME_H
#define KIV2_KIVMSG_FRAME_H

#include "consts.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#define KIVMSG_FRAME_MAGIC "KVB2"
#define KIVMSG_FRAME_VERSION 1
#define KIVMSG_FRAME_HEADER_SIZE 132
#define KIVMSG_FRAME_NAME_SIZE 32
#define KIVMSG_FRAME_DSNAME_SIZE 48
/* Flags of the handshake frame: the program asks for the latest state (flags 3) that every
 * connected program has broadcast, handed to it after the kept messages. */
#define KIVMSG_HELLO_WANTS_STATE 1u
/* Data longer than this is longer than any message: the frame is skipped and dropped. */
#define KIVMSG_FRAME_MAX_DATA 65536u
/* Data longer than this cannot come from a sound peer: the framing is taken as broken. */
#define KIVMSG_FRAME_BROKEN_DATA (16u * 1024u * 1024u)

struct KIVMSG_frame {
    int32_t type = 0;
    uint32_t flags = 0;
    std::string source;
    std::string dest;
    std::string dsname;
    std::vector<uint8_t> data;
};

/* Appends one frame to `out`. Names longer than their field allows are the caller's error:
 * they must have been refused before (KIVMSG_frame_names_fit). */
void KIVMSG_frame_encode(std::vector<uint8_t> &out, int32_t type, uint32_t flags,
                         const std::string &source, const std::string &dest,
                         const std::string &dsname, const void *data, size_t length);

/* TRUE when the three names fit their header fields with their terminators. */
BOOL KIVMSG_frame_names_fit(const std::string &source, const std::string &dest,
                            const std::string &dsname);

/* Incremental decoder of a byte stream into frames. Feed it what the socket gives and take
 * results until it needs more:
 *
 *   FRAME    a whole frame is in `frame`
 *   DROPPED  a frame was refused for a reason given in `reason`; the stream goes on
 *   BROKEN   the stream cannot be framed any more (bad magic or version, absurd length); the
 *            connection must be closed; further calls keep giving BROKEN
 *   NEED_MORE the bytes given so far are used up */
class KIVMSG_frame_decoder {
public:
    enum Result { NEED_MORE, FRAME, DROPPED, BROKEN };

    /* Consumes bytes from [*data, *data + *size), advancing both, until it has a result. */
    Result next(const uint8_t **data, size_t *size, KIVMSG_frame &frame, std::string &reason);
    /* TRUE while a frame has begun but is not complete: at the end of the stream it is cut. */
    BOOL mid_frame() const { return header_fill_ > 0 || in_data_; }
    /* Bytes of the cut frame received and expected, for the report of a truncated frame. */
    size_t frame_received() const;
    size_t frame_expected() const;

private:
    Result parse_header(std::string &reason);

    KIVMSG_frame pending_; /* the frame being read */
    uint8_t header_[KIVMSG_FRAME_HEADER_SIZE] = {};
    size_t header_fill_ = 0;
    bool in_data_ = false;
    bool skipping_ = false;
    bool broken_ = false;
    uint32_t length_ = 0;
    size_t data_fill_ = 0;
    std::string broken_reason_;
};

/* Checks a decoded frame against the catalogue: a known type, data of the size of the type's
 * structure (or none), a structure name that agrees with the type. FALSE with the reason
 * otherwise. On TRUE every text field of the data is ended inside its bound. */
BOOL KIVMSG_frame_check(KIVMSG_frame &frame, std::string &reason);

#endif
