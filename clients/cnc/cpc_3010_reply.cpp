/* The model 3010 counter's answers (see cpc_3010_reply.h). */
#include "cpc_3010_reply.h"

#include "cnc_common.h"

#include <cstring>

namespace {

BOOL blank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

BOOL CPC3010_parse_counts(const char *line, int *seconds, int *counts)
{
    const char *p = line;
    int t, c;
    // The null test must come first. The first parse moves p to where the number ended, and the
    // comma has to stand there; "1,250" gives t = 1 and c = 250.
    if (!line || !CNC_parse_int(p, &p, &t) || *p != ',' || !CNC_parse_int(p + 1, &p, &c))
        return FALSE;
    while (blank(*p))
        ++p;
    // The results are stored only after the whole line has passed, so a refused line leaves the
    // caller's values untouched.
    if (*p != '\0')
        return FALSE;
    *seconds = t;
    *counts = c;
    return TRUE;
}

CPC3010_a00_answer CPC3010_check_resp(const char *line)
{
    if (line && strcmp(line, "OK") == 0)
        return CPC3010_A00_OK;
    if (line && strcmp(line, "SWITCHERROR") == 0)
        return CPC3010_A00_SWITCHERROR;
    return CPC3010_A00_OTHER;
}

BOOL CPC3010_is_ready(const char *r5_answer)
{
    return r5_answer && strcmp(r5_answer, "READY") == 0;
}

BOOL CPC3010_is_full(const char *r0_answer)
{
    return r0_answer && strcmp(r0_answer, "FULL") == 0;
}

BOOL CPC3010_has_vacuum(const char *rv_answer)
{
    return rv_answer && strcmp(rv_answer, "VAC") == 0;
}

BOOL CPC3010_poll_status(CPC3010_exchange_fn exchange, void *user, CPC3010_polled *out)
{
    char answer[CPC3010_ANSWER_SIZE];
    // Each row points into `out`, so the loop stores an answer straight into its field; if "R2"
    // fails, T_saturator keeps what the caller put there.
    const struct { const char *command; double *value; } numbers[] = {
        {"RD\r", &out->display_concentration},
        {"R1\r", &out->T_condenser},
        {"R2\r", &out->T_saturator},
    };
    out->flags = 0;
    for (const auto &n : numbers) {
        if (!exchange(user, n.command, answer))
            return FALSE;
        *n.value = UTIL_atofv(answer);
    }
    if (!exchange(user, "R5\r", answer))
        return FALSE;
    // Any answer other than the exact word raises the flag, so an unexpected reply counts as not
    // ready.
    if (!CPC3010_is_ready(answer))
        out->flags |= CPC3010_FLAG_NOT_READY;
    if (!exchange(user, "R0\r", answer))
        return FALSE;
    if (!CPC3010_is_full(answer))
        out->flags |= CPC3010_FLAG_LIQUID_LOW;
    // A ready counter is done here, so the vacuum flag only ever appears together with not ready:
    // not ready, full and no vacuum gives 0x0005.
    if (!(out->flags & CPC3010_FLAG_NOT_READY))
        return TRUE;
    if (!exchange(user, "RV\r", answer))
        return FALSE;
    if (!CPC3010_has_vacuum(answer))
        out->flags |= CPC3010_FLAG_VACUUM;
    return TRUE;
}
