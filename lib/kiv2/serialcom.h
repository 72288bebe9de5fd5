/* SERIALCOM_: a program's links to serial ports through the serial server kiv2.seriald.
 *
 * A link is one connection to the server for one port. The library keeps a thread per link
 * that talks to the server and exchanges heartbeats; every call below runs on the caller's
 * thread and blocks until the server answers (or the link is found dead), except the issue_
 * calls and the polls. Calls on one link come from one thread at a time. A zeroed
 * SERIALCOM_link (a global) is "not connected": every call on it fails at once. Timeouts and
 * burst times are seconds of the library clock; -1 stands for the library's default:
 *   timeout  the longest the whole operation may take             (default 5 s)
 *   burst    the longest quiet gap between bytes once some of an answer arrived; for a
 *            flush, how long the line must stay quiet       (default: the link's burst time)
 * A burst time of 0 means no gap limit for reads; for a flush, "discard what is at hand". */
#ifndef KIV2_SERIALCOM_H
#define KIV2_SERIALCOM_H

#include "consts.h"
#include "seriald_proto.h"

typedef struct SERIALCOM_link {
    struct SERIALCOM_link_state *state; /* the library's; NULL while not connected */
} SERIALCOM_link;

/* The library's defaults for a timeout or burst time of -1. */
#define SERIALCOM_DEFAULT_TIMEOUT 5.0
#define SERIALCOM_DEFAULT_BURST 0.5
/* Longest text an asynchronous read keeps for SERIALCOM_retrive_request_data. */
#define SERIALCOM_ASYNC_MAX 8191

/* ---- Links ----------------------------------------------------------------------------- */
/* Connects to the server and asks for the port named in `params`; the link record is
 * (re)initialised, so disconnect an open link first. FALSE when the server cannot be
 * reached; TRUE when the request went out: the link is then being set up (see
 * test_connected_ext). A port that cannot be opened does not fail the link: each request on
 * it fails, and later requests try to open it again. */
BOOL SERIALCOM_connect(const SERIALD_connect_params *params, SERIALCOM_link *link);
/* 1 open, 0 still being set up, -1 failed or closed. */
int SERIALCOM_test_connected_ext(SERIALCOM_link *link);
/* TRUE while the link is open. */
BOOL SERIALCOM_test_connected(SERIALCOM_link *link);
/* Waits until the link is no longer being set up; TRUE when it is open. */
BOOL SERIALCOM_wait_connected(SERIALCOM_link *link);
/* Closes the link (a NULL or unconnected link is left alone). */
void SERIALCOM_disconnect(SERIALCOM_link *link);

/* ---- Port and link settings ------------------------------------------------------------ */
/* Applies line settings to the port, for every program using it. A NULL link does nothing
 * (and gives FALSE). */
BOOL SERIALCOM_set_port_params(SERIALCOM_link *link, const SERIALD_port_params *params);
/* Buffer sizes kept for this program and exclusive use. While a program holds exclusive use,
 * the other programs of the port still receive what the device sends, but their writes,
 * resets, line settings and repeater changes fail. A second program asking for it fails. */
BOOL SERIALCOM_set_int_params(SERIALCOM_link *link, const SERIALD_int_params *params);
/* Closes and reopens the device and re-applies its line settings; the device sees a hang-up.
 * On a link that failed (the server went away) it first connects again and re-sends the
 * link's line settings and interface parameters. */
BOOL SERIALCOM_reset(SERIALCOM_link *link);
/* The link's own burst time: SERIALCOM_DEFAULT_BURST, longer on slow lines (the time of 40
 * characters at the line settings last applied through this link, when that is more). */
double SERIALCOM_burst_timeout(SERIALCOM_link *link);
/* The server copies the port's traffic to another port (a path or port string with its own
 * line settings; without settings it follows the port's). `to_device`: bytes arriving on the
 * repeater port are written to the device, as if by another program; `from_device`: bytes
 * the device sends are written to the repeater port. So (0, 1) is a one-way repeater of what
 * the device says. Adding a path again changes its flags; repeaters end with the port. */
BOOL SERIALCOM_add_repeater(SERIALCOM_link *link, const char *path, int to_device,
                            int from_device);
BOOL SERIALCOM_del_repeater(SERIALCOM_link *link, const char *path);

/* ---- Reading --------------------------------------------------------------------------- */
/* Reads one segment ended by any byte of the set `term` (see SERIALD_find_segment: empty
 * segments are skipped). Gives its length (> 0), the text NUL-terminated in `buf` without
 * the terminator; 0 or less on timeout or failure (`buf` then holds the empty text). A
 * segment that does not fit in size - 1 bytes fails the read and is dropped up to its
 * terminator; a gap longer than the burst time drops the partial segment; on a timeout a
 * partial segment stays for the next read. */
int SERIALCOM_read_until_string(SERIALCOM_link *link, char *buf, int size, const char *term,
                                double timeout, double burst);
/* How many segments the link's reads dropped for not fitting their buffer, since it was
 * connected: a program tells a line too long from a silent device by its growth. */
unsigned long SERIALCOM_overlong_lines(SERIALCOM_link *link);
/* Discards pending input and what arrives until the line has been quiet for `burst`, at
 * most `timeout`. FALSE only when the port or the link failed. */
BOOL SERIALCOM_flush(SERIALCOM_link *link, double timeout, double burst);
/* The bytes the device sent since the last call, at most `size`: their count, 0 when none,
 * -1 on failure. Not NUL-terminated. */
int SERIALCOM_read_new(SERIALCOM_link *link, void *buf, int size);
/* The same for the bytes other programs (and repeaters) wrote to the device. */
int SERIALCOM_read_new_echo(SERIALCOM_link *link, void *buf, int size);

/* Asynchronous read: one at a time per link. issue gives FALSE when one is still pending or
 * the link is not open. poll_request_done is TRUE when nothing was ever issued or the last
 * one finished; poll_request_success TRUE when it finished with a segment not yet
 * retrieved. retrive_request_data copies that segment NUL-terminated and gives its length,
 * or -1 when there is none or it does not fit (the segment is consumed either way). */
BOOL SERIALCOM_issue_read_until_string(SERIALCOM_link *link, const char *term, double timeout,
                                       double burst);
BOOL SERIALCOM_poll_request_done(SERIALCOM_link *link);
BOOL SERIALCOM_poll_request_success(SERIALCOM_link *link);
int SERIALCOM_retrive_request_data(SERIALCOM_link *link, char *buf, int size);

/* ---- Writing --------------------------------------------------------------------------- */
/* Writes the text and waits until the device has taken all of it, at most `timeout`. */
BOOL SERIALCOM_write_string_blocking(SERIALCOM_link *link, const char *text, double timeout);
/* Queues bytes for the device without waiting. */
BOOL SERIALCOM_issue_write(SERIALCOM_link *link, const void *bytes, int count);

/* ---- Port strings ---------------------------------------------------------------------- */
/* Splits a port text (README, "Port strings") into the server's port name and line
 * settings: "/dev/ttyUSB0:9600,8,N,1" or "/dev/ttyS1:4800,7,E,2,RTSCTS"; a text beginning
 * with '=' is a virtual port and is kept whole. Fields left out take 9600, 8, N, 1, no flow
 * control. FALSE (both records unchanged) for a text that does not follow the grammar. */
BOOL SERIALCOM_breakdown_port_string(const char *text, SERIALD_connect_params *connect,
                                     SERIALD_port_params *params);
/* The settings part of a port string for `params` ("9600,8,N,1", flow words after it). FALSE
 * when it does not fit in `size`. */
BOOL SERIALCOM_port_params_string(const SERIALD_port_params *params, char *out, size_t size);
/* TRUE when the server can set this line speed. */
BOOL SERIALCOM_baud_supported(DWORD baud);

#endif
