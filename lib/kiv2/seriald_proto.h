/* SERIALD_: the records exchanged with the serial server kiv2.seriald, declared once.
 *
 * A connection begins with SERIALD_connect_params (the port's name). After it, every request
 * is a SERIALD_request_header, the size of its data as a DWORD and the data; every reply a
 * SERIALD_resp_header, the size of its data as a DWORD and the data. All fields are
 * little-endian. A connection's requests are served one after the other, so the replies come
 * in the order of the requests; heartbeat replies may come between them at any time. */
#ifndef KIV2_SERIALD_PROTO_H
#define KIV2_SERIALD_PROTO_H

#include "consts.h"

#include <cstddef>

typedef enum {
    SERIALD_REQUEST_HEARTBEAT = 0,       /* answered at once with a heartbeat reply */
    SERIALD_REQUEST_CLOSE = 1,           /* success, then the server closes the connection */
    SERIALD_REQUEST_READNEW = 2,         /* DWORD max: the received bytes at hand, up to max */
    SERIALD_REQUEST_READNEW_ECHO = 3,    /* DWORD max: the same for the echo of other writers */
    SERIALD_REQUEST_READUNTIL = 4,       /* DWORD max, terminator set: one non-empty segment */
    SERIALD_REQUEST_READUNTIL_EMPTY = 5, /* the same, but an empty segment is returned too */
    SERIALD_REQUEST_READBURST = 6,       /* DWORD max: bytes up to a quiet gap of burst time */
    SERIALD_REQUEST_FLUSH = 7,           /* discards input until quiet for the burst time */
    SERIALD_REQUEST_RESET = 8,           /* closes the device, waits, reopens, re-applies */
    SERIALD_REQUEST_SET_PORT_PARAMS = 9, /* SERIALD_port_params */
    SERIALD_REQUEST_SET_INT_PARAMS = 10, /* SERIALD_int_params */
    SERIALD_REQUEST_WRITE = 11,          /* bytes: queued, answered at once */
    SERIALD_REQUEST_BLOCKING_WRITE = 12, /* bytes: answered once the device took them all */
    SERIALD_REQUEST_ADD_REPEATER = 13,   /* SERIALD_repeater_params */
    SERIALD_REQUEST_DEL_REPEATER = 14,   /* SERIALD_repeater_params (flags unused) */
    SERIALD_REQUEST_COUNT = 15
} SERIALD_REQUEST_TYPE;

typedef enum {
    SERIALD_RESP_HEARTBEAT = 0,
    SERIALD_RESP_SUCCESS = 1,
    SERIALD_RESP_FAILURE = 2
} SERIALD_RESP_TYPE;

/* The data of the failure reply to a READUNTIL whose segment is longer than its max (the
 * segment is dropped up to its terminator); every other failure reply carries no data. */
#define SERIALD_FAIL_OVERLONG "overlong"

/* Parity values of SERIALD_port_params. */
#define SERIALD_PARITY_NONE 0
#define SERIALD_PARITY_ODD 1
#define SERIALD_PARITY_EVEN 2

/* Bits of SERIALD_port_params.flow_cont. */
#define SERIALD_FLOW_XONXOFF 0x01  /* XON/XOFF/XANY software flow control */
#define SERIALD_FLOW_RTSCTS 0x02   /* full RTS/CTS hardware flow control */
#define SERIALD_FLOW_RTS_SEND 0x04 /* raise RTS while transmitting */
#define SERIALD_FLOW_CTS_GATE 0x08 /* ignore input unless CTS is high */
#define SERIALD_FLOW_DTR_DCD 0x10  /* modem lines in use: DTR held, DCD loss hangs up */
#define SERIALD_FLOW_ALL 0x1F

#pragma pack(push, 4)

typedef struct {
    DWORD type; /* SERIALD_REQUEST_TYPE */
    double timeout;       /* real seconds the request may take */
    double burst_timeout; /* real seconds of the longest quiet gap, where the kind uses one */
} SERIALD_request_header;

typedef struct {
    DWORD type; /* SERIALD_RESP_TYPE */
} SERIALD_resp_header;

typedef struct {
    char port_name[256]; /* NUL-terminated device path, or a '=' virtual port */
} SERIALD_connect_params;

typedef struct {
    DWORD baud;      /* bits per second */
    BYTE bits;       /* data bits, 5 to 8 */
    BYTE parity;     /* SERIALD_PARITY_* */
    BYTE stop_bits;  /* 1 or 2 */
    BYTE flow_cont;  /* SERIALD_FLOW_* bits */
} SERIALD_port_params;

typedef struct {
    DWORD max_buffer_size; /* received bytes kept for this program */
    DWORD max_echo_size;   /* echo bytes kept for this program (0: no echo) */
    BOOL exclusive_mode;   /* this program wants exclusive use of the port */
    /* 3 bytes of padding follow; they are left implicit so that {8192, 8192, flag} is a
     * complete initialiser. */
} SERIALD_int_params;

typedef struct {
    char path[256];    /* NUL-terminated port text of the repeater port */
    BOOL to_device;    /* bytes arriving on the repeater port are written to the device */
    BOOL from_device;  /* bytes the device sends are written to the repeater port */
    BYTE pad[2];
} SERIALD_repeater_params;

#pragma pack(pop)

static_assert(sizeof(SERIALD_request_header) == 20);
static_assert(offsetof(SERIALD_request_header, timeout) == 4);
static_assert(offsetof(SERIALD_request_header, burst_timeout) == 12);
static_assert(sizeof(SERIALD_resp_header) == 4);
static_assert(sizeof(SERIALD_connect_params) == 256);
static_assert(sizeof(SERIALD_port_params) == 8);
static_assert(offsetof(SERIALD_port_params, bits) == 4);
static_assert(offsetof(SERIALD_port_params, parity) == 5);
static_assert(offsetof(SERIALD_port_params, stop_bits) == 6);
static_assert(offsetof(SERIALD_port_params, flow_cont) == 7);
static_assert(sizeof(SERIALD_int_params) == 12);
static_assert(offsetof(SERIALD_int_params, max_echo_size) == 4);
static_assert(offsetof(SERIALD_int_params, exclusive_mode) == 8);
static_assert(sizeof(SERIALD_repeater_params) == 260);
static_assert(offsetof(SERIALD_repeater_params, to_device) == 256);
static_assert(offsetof(SERIALD_repeater_params, from_device) == 257);

/* The size DWORD that follows each header. */
#define SERIALD_SIZE_FIELD 4
/* Largest data of one request or reply; a larger size closes the connection. */
#define SERIALD_MAX_DATA 65536
/* Largest terminator set of a READUNTIL request. */
#define SERIALD_MAX_TERMINATORS 32
/* Bounds and defaults of the per-program buffers (SERIALD_int_params). */
#define SERIALD_MAX_BUFFER (1024 * 1024)
#define SERIALD_DEFAULT_BUFFER 8192
#define SERIALD_DEFAULT_ECHO 8192
/* The server sends a heartbeat reply this often while a request of the link is pending; the
 * library sends a heartbeat request after this long without traffic. */
#define SERIALD_HEARTBEAT_INTERVAL 2.0
#define SERIALD_IDLE_HEARTBEAT 5.0
/* A link that heard nothing from the server for this long while waiting for it is dead. */
#define SERIALD_LINK_DEAD 10.0
/* How long a reset keeps the device closed, so that the device sees the hang-up. */
#define SERIALD_RESET_HOLD 0.25
/* Name of the server's socket in the runtime directory. */
#define SERIALD_SOCKET_NAME "seriald.sock"

/* The runtime directory: $KIV2_RUNDIR, else $KIV/var/run, else /tmp/kiv2-<uid>/run. FALSE
 * when it does not fit in `size`. */
BOOL SERIALD_runtime_dir(char *out, size_t size);
/* The path of the server's socket in the runtime directory. */
BOOL SERIALD_socket_path(char *out, size_t size);

/* Where the next segment of `data` ends, for a read with the terminator set `terms`: a
 * segment is the text before the first byte that is in the set. With `skip_empty`, leading
 * terminator bytes are consumed and never make a segment of their own, so "\n\r" reads lines
 * ended by CR, LF or both, in either order.
 *   *skip   bytes to drop before the segment (leading terminators)
 *   *length length of the segment
 *   *used   bytes consumed in all: the skip, the segment, its terminator and, with
 *           skip_empty, the terminator bytes right after it that are already at hand
 * TRUE when a whole segment is at hand; otherwise FALSE with *skip set (the leading
 * terminators may be dropped at once) and *length the partial segment's length. */
BOOL SERIALD_find_segment(const BYTE *data, size_t size, const BYTE *terms, size_t nterms,
                          BOOL skip_empty, size_t *skip, size_t *length, size_t *used);

#endif
