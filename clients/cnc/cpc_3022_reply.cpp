/* The model 3022 counter's answers (see cpc_3022_reply.h). */
#include "cpc_3022_reply.h"

#include "cnc_common.h"

BOOL CPC3022_leading_int(const char *line, int *value)
{
    const char *end;
    *value = 0;
    // The end position is dropped, which is why text after the number does no harm. The client's
    // read_block relies on the 0 when it accepts a first line without a number.
    return CNC_parse_int(line, &end, value);
}

BOOL CPC3022_poll_status(CPC3010_exchange_fn exchange, void *user, CPC3022_polled *out)
{
    char answer[CPC3010_ANSWER_SIZE];
    const struct { const char *command; double *value; } numbers[] = {
        {"RD\r\n", &out->display_concentration},
        {"R1\r\n", &out->T_condenser},
        {"R2\r\n", &out->T_saturator},
        {"R3\r\n", &out->T_optics},
        {"R4\r\n", &out->Q},
    };
    out->flags = 0;
    for (const auto &n : numbers) {
        if (!exchange(user, n.command, answer))
            return FALSE;
        *n.value = UTIL_atofv(answer);
    }
    // Scaling waits until the loop has stored a fresh "R4" answer, so a failed poll never scales
    // the caller's old Q twice. An answer of 25 becomes 1.5; a missing value must stay unscaled to
    // remain recognisable.
    if (!UTIL_is_missing(out->Q))
        out->Q *= 0.06;
    if (!exchange(user, "R5\r\n", answer))
        return FALSE;
    if (!CPC3010_is_ready(answer))
        out->flags |= CPC3022_FLAG_NOT_READY;
    /* The counter takes this one command with a carriage return alone. */
    if (!exchange(user, "R0\r", answer))
        return FALSE;
    if (!CPC3010_is_full(answer))
        out->flags |= CPC3022_FLAG_LIQUID_LOW;
    return TRUE;
}
