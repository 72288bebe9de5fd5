/* The Love PID controllers' ASCII frames: framing a command for an address, reading commands
 * and replies, and the identity letter of an address. Pure. */
#ifndef EAVES_LOVEPID_PROTO_H
#define EAVES_LOVEPID_PROTO_H

#include "consts.h"

#include <string>

#define LOVEPID_STX 0x02
#define LOVEPID_ETX 0x03
#define LOVEPID_ACK 0x06

/* 'L', 'O', 'V', 'E' for the four blocks of 256 addresses, 'X' from 0x400 on. */
char DF_LOVEPID_ident_char(unsigned addr);

/* The frame of a command text: STX, letter, two address digits, text, checksum, ETX. Empty
 * when it would not fit in `max` bytes. */
std::string DF_LOVEPID_translateto(const std::string &text, unsigned addr, size_t max);

/* A frame read at the start of a buffer. */
typedef struct {
    size_t used;       /* bytes of the buffer it takes */
    std::string data;  /* between address and checksum; for an error reply its text */
    BOOL error;        /* an 'N' reply */
} DF_LOVEPID_frame;

/* A command for the address (address 0: for any controller) or a reply from it. FALSE when
 * there is none there: too short, another address, no end byte yet (or one before position
 * 6, which leaves no room for the checksum), or a wrong checksum. */
BOOL DF_LOVEPID_extractcommand(const BYTE *at, size_t avail, unsigned addr, DF_LOVEPID_frame *f);
BOOL DF_LOVEPID_extractresponse(const BYTE *at, size_t avail, unsigned addr,
                                DF_LOVEPID_frame *f);

/* The address a configuration text names: hexadecimal digits only (none: 0), below 0x400. */
BOOL DF_LOVEPID_parse_address(const char *text, unsigned *addr);

#endif
