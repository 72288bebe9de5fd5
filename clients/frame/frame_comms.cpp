/* The comms states: working, retry due after the short pause, long waits with serial resets. */
#include "frame_comms.h"

namespace {

/* Set by FRAME_comms_dropped; taken by the next comms step. */
BOOL g_dropped = FALSE;

BOOL take_dropped(void)
{
    BOOL d = g_dropped;
    g_dropped = FALSE;
    return d;
}

void drop(const FRAME_client *c)
{
    if (c->drop_comms)
        c->drop_comms();
}

unsigned long overlong_lines(const frame_comms_io *io)
{
    return io->overlong_lines ? io->overlong_lines() : 0;
}

/* The bad-report rule for a line dropped as too long; a hook that failed on too many bad
 * reports already is not counted twice. */
BOOL overlong_bad_report(const frame_comms_io *io, unsigned long before)
{
    if (overlong_lines(io) == before || g_bad_reports > FRAME_MAX_BAD_REPORTS)
        return FALSE;
    return frame_count_report(FALSE, &g_bad_reports, io->monitor);
}

void work(frame_comms *st, const FRAME_client *c, const frame_comms_io *io)
{
    unsigned long overlong = overlong_lines(io);
    BOOL worked = !g_dropped && c->instrument_work && c->instrument_work();
    if (take_dropped()) {
        st->have_comms = FALSE;
        return;
    }
    if (worked || overlong_bad_report(io, overlong))
        return;
    st->have_comms = FALSE;
    drop(c);
    if (!io->stop_pending())
        io->monitor("%s: Comms lost");
}

void attempt(frame_comms *st, const FRAME_client *c, const frame_comms_io *io)
{
    g_dropped = FALSE; /* comms are down already: a start that fails says so itself */
    if (c->start_comms()) {
        st->had_comms = st->have_comms = TRUE;
        io->monitor("%s: Comms restored");
        return;
    }
    /* The first failure after comms stood is reported once; each further one resets the port
     * instead, quietly. */
    if (st->had_comms) {
        if (!io->stop_pending())
            io->monitor("%s: Comms restore failed");
    } else {
        io->reset_port();
    }
    st->had_comms = FALSE;
}

} // namespace

void FRAME_comms_dropped(void)
{
    g_dropped = TRUE;
}

void frame_comms_begin(frame_comms *st, const FRAME_client *c, const frame_comms_io *io)
{
    st->had_comms = TRUE;
    st->have_comms = FALSE;
    if (!c->start_comms)
        return;
    st->have_comms = c->start_comms();
    if (st->have_comms)
        return;
    if (c->options & FRAME_DROP_ON_FAILED_START)
        drop(c);
    io->monitor("%s: Failed to initialize comms");
}

void frame_comms_step(frame_comms *st, const FRAME_client *c, const frame_comms_io *io)
{
    if (!c->start_comms)
        return;
    if (st->have_comms)
        work(st, c, io);
    else
        attempt(st, c, io);
}

BOOL frame_count_report(BOOL parsed, int *bad_reports, void (*monitor)(const char *fmt))
{
    if (parsed)
        return TRUE;
    if (++*bad_reports <= FRAME_MAX_BAD_REPORTS)
        return TRUE;
    monitor("%s: Excessive bad reports");
    return FALSE;
}
