/* The datalogger's serial replies and output word, without the line: the error text of an
 * "ERR" reply, the fields of an "STA" poll, and the wire word from the logical one. */
#ifndef KIV2_CLIENT_CR1000_REPLY_H
#define KIV2_CLIENT_CR1000_REPLY_H

#include "consts.h"

#include <cstdint>

constexpr int CR1000_MAX_AI = 32;
constexpr int CR1000_MAX_DIO_PORTS = 4;
/* Room for a poll reply of 36 long fields. */
constexpr int CR1000_REPLY_SIZE = 1024;

/* TRUE when the reply is an error reply; `text` (64 bytes) then holds its message: what
 * follows "ERR" and one separator, or "Error response without message" when nothing does. */
BOOL CR1000_error_text(const char *reply, char *text, size_t size);

/* One poll reply, "STA,<unused>,<32 inputs>,<supply volts>,<temperature>". */
typedef struct CR1000_poll {
    double ai[CR1000_MAX_AI]; /* the first n_used inputs; the rest keep what they held */
    double psu_volts;
    double temp;
} CR1000_poll;

/* Parses a poll reply: FALSE unless it begins "STA," and holds all 36 fields. A field that is
 * no number gives the missing value. */
BOOL CR1000_parse_poll(const char *reply, int n_used, CR1000_poll *out);

/* The word on the line: wire bit p carries logical output map[p], for the 8 * ports bits. */
uint32_t CR1000_wire_word(uint32_t logical, const int *map, int ports);

/* The mask of the outputs of `ports` digital ports. */
inline uint32_t CR1000_output_mask(int ports)
{
    return ports >= CR1000_MAX_DIO_PORTS ? 0xFFFFFFFFu : (1u << (8 * ports)) - 1u;
}

#endif
