/* What the clients that own named digital outputs (the datalogger, the outlet switch) share:
 * strict reading of their numeric keys, the refusal of a configuration they cannot serve, and
 * the lookup of a set request's channel names. */
#ifndef KIV2_CLIENT_DIO_CONF_H
#define KIV2_CLIENT_DIO_CONF_H

#include "frame/frame.h"

#include "consts.h"
#include "net_ds/io.h"
#include "util.h"

#include <cstddef>
#include <cstdint>

/* Pauses of the comms loop: 0.5 s while the device takes commands, 20 s while it does not. */
constexpr FRAME_pause DIO_SHORT_PAUSE = {FRAME_PAUSE_FSLEEP, 0.5};
constexpr FRAME_pause DIO_LONG_PAUSE = {FRAME_PAUSE_INST_SLEEP, 20.0};

/* A whole decimal number from lo to hi (blanks around it allowed) into `out`; FALSE for any
 * other text, NULL included. */
BOOL DIO_parse_int(const char *text, long lo, long hi, long *out);
/* A hexadecimal word of 1 to 8 digits (blanks around it allowed) into `out`. */
BOOL DIO_parse_hex(const char *text, uint32_t *out);
/* Refuses the configuration: prints "<title>Invalid <key> "<text>" in [<prefix>]: <why>,
 * aborting" on stderr and ends the program with the configuration exit code 3. */
[[noreturn]] void DIO_refuse(const char *prefix, const char *key, const char *text,
                             const char *why);

/* Calls `apply(channel, state)` for every name of a digital set request whose mask bit is set,
 * with the first of `n` channels whose `name` equals it without case; names that match no
 * channel are skipped. */
template <class Channel, class Apply>
void DIO_for_each_request(const NET_IO_DigitalOut &req, Channel *channels, size_t n, Apply apply)
{
    for (int i = 0; i < 32; ++i) {
        char name[sizeof req.info[i].name + 1] = {};
        for (size_t k = 0; k < sizeof req.info[i].name && req.info[i].name[k]; ++k)
            name[k] = req.info[i].name[k];
        if (!name[0] || !(req.mask & (1u << i)))
            continue;
        for (size_t c = 0; c < n; ++c)
            if (UTIL_strcasecmp(channels[c].name, name) == 0) {
                apply(channels[c], BOOL((req.val >> i) & 1u));
                break;
            }
    }
}

#endif
