/* The uMAC I/O modules' binary frames: the command and response tables, building a frame
 * from a typed command, reading commands and replies, and their text. Pure. */
#ifndef EAVES_UMAC_PROTO_H
#define EAVES_UMAC_PROTO_H

#include "consts.h"
#include "framebuf.h"

#include <string>
#include <vector>

typedef enum {
    DF_UMAC_CMD_NONE = 0,
    DF_UMAC_CMD_BYTE = 1,
    DF_UMAC_CMD_SHORT = 2,
    DF_UMAC_CMD_SSHORT = 3,
    DF_UMAC_CMD_LONG = 4,
    DF_UMAC_CMD_FLOAT = 5,
    DF_UMAC_CMD_MULTILONG = 6,
    DF_UMAC_CMD_MULTISHORT = 7,
    DF_UMAC_CMD_MULTISSHORT = 8,
    DF_UMAC_CMD_MULTIBYTE = 9,
    DF_UMAC_CMD_MULTIFLOAT = 10,
    DF_UMAC_CMD_STRING = 11,
} DF_UMAC_CMD_fmt;

typedef struct {
    BYTE cmd;
    const char *name;
    std::vector<DF_UMAC_CMD_fmt> fmt;
} DF_UMAC_CMD;

/* The 44 rows each, in the same order; row 0 is "DUMMY". */
const std::vector<DF_UMAC_CMD> &DF_UMAC_commands(void);
const std::vector<DF_UMAC_CMD> &DF_UMAC_responses(void);
/* The first row with the code, 0 when none has it. */
int DF_UMAC_cmdstructfornumber(const std::vector<DF_UMAC_CMD> &table, BYTE code);

/* The largest frame, CRC included. */
#define DF_UMAC_FRAME_MAX 511

/* Builds the frame of a typed command ("AIN 1 2", names without case, or hexadecimal bytes
 * "09 01 02") for the module address and sequence number. Gives its size, or 0 when the line
 * is refused: an empty line, an unknown name that is no hexadecimal code, a field missing,
 * not a whole number or out of its format's range, or a frame over DF_UMAC_FRAME_MAX. */
size_t DF_UMAC_translateto(const char *line, BYTE address, BYTE seq, BYTE *out);

/* A frame read at the start of a buffer. */
typedef struct {
    size_t used;       /* bytes of the buffer it takes */
    BYTE code;         /* byte 5 */
    const BYTE *params;
    size_t n_params;
    BYTE seq;          /* its sequence bits */
    BOOL error;        /* an error reply */
    WORD error_code;
} DF_UMAC_frame;

/* A command (`reply_to` -1) or a reply to the command code `reply_to`, for the address;
 * FALSE when there is none there. A reply is an error reply when its frame type's low four
 * bits are not 1, or when its code has bit 7 set without being the command's own code (the
 * codes from 0x80 on have it themselves). */
BOOL DF_UMAC_extract(const BYTE *at, size_t avail, BYTE address, int reply_to,
                     DF_UMAC_frame *f);
/* The bytes a place must hold before DF_UMAC_extract can find a frame there: 8 while fewer
 * are held, then the frame's size from its header; 0 when the header rules a frame out. */
size_t DF_UMAC_need(const BYTE *at, size_t avail, BYTE address, int reply_to);
/* DF_UMAC_extract as the frame search asks it: the check sum is computed only once the
 * place holds the whole frame, and a place the header rules out is never read again. */
FRAMEBUF_verdict DF_UMAC_read(const BYTE *at, size_t avail, BYTE address, int reply_to,
                              DF_UMAC_frame *f);
/* The row's name and the values the parameters hold, in the row's formats. */
std::string DF_UMAC_printcommand(const DF_UMAC_CMD &row, const BYTE *params, size_t n);

#endif
