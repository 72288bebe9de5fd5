/* Line settings as terminal attributes: what the serial server applies to a device, and
 * what a device simulator reads back from the master side of its pseudo-terminal. */
#ifndef KIV2_SERIALD_TERMIOS_H
#define KIV2_SERIALD_TERMIOS_H

#include "seriald_proto.h"

#include <termios.h>

/* Makes `t` raw (no echo, no line editing, no signals, no character translation in either
 * direction) with the line settings of `params`. FALSE, `t` unchanged, for a speed, data
 * size, parity or stop-bit count the terminal cannot take. The flow bits RTS_SEND and
 * CTS_GATE have no terminal attribute; the server handles them itself. */
BOOL SERIALD_make_termios(const SERIALD_port_params *params, struct termios *t);
/* The line settings `t` holds (RTS_SEND and CTS_GATE cannot be seen there). FALSE when its
 * speed is not one of the table's. */
BOOL SERIALD_read_termios(const struct termios *t, SERIALD_port_params *params);
/* TRUE when `t` is raw in the sense of SERIALD_make_termios. */
BOOL SERIALD_termios_is_raw(const struct termios *t);

#endif
