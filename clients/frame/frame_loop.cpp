/* The frame's comms loop: comms step, the client's own work, messages, stop tests, timed
 * events and the pause; and the calls the hooks use for monitor texts and reports. */
#include "frame_comms.h"
#include "frame_internal.h"

#include "eventat.h"
#include "util.h"

#include <cmath>

namespace {

void reset_port(void)
{
    SERIALCOM_reset(&g_lnk.sc_lnk);
}

unsigned long overlong_lines(void)
{
    return SERIALCOM_overlong_lines(&g_lnk.sc_lnk);
}

const frame_comms_io g_io = {FRAME_monitor, reset_port, UTIL_exit_poll, overlong_lines};

/* FALSE when the pause found the bus link gone. */
BOOL pause(const FRAME_pause &p, const FRAME_client *c)
{
    switch (p.kind) {
    case FRAME_PAUSE_NONE:
        break;
    case FRAME_PAUSE_FSLEEP:
        /* Bus messages are handled as they come, so an average boundary ends its period when
         * it arrives and no sample taken after it lands in the period that ended. A lost link
         * is left to the next pass's test. */
        INST_sleep(&g_lnk, p.seconds);
        break;
    case FRAME_PAUSE_INST_SLEEP:
        if (!INST_sleep(&g_lnk, p.seconds))
            return FALSE;
        break;
    case FRAME_PAUSE_YIELD:
        UTIL_sched_yield();
        break;
    }
    if (p.then_messages)
        KIVMSG_process_messages(&g_lnk, c->message_proc, nullptr);
    return TRUE;
}

} // namespace

int frame_loop(const FRAME_client *c)
{
    frame_comms st;
    frame_comms_begin(&st, c, &g_io);
    for (;;) {
        frame_comms_step(&st, c, &g_io);
        if (c->loop_work)
            c->loop_work();
        KIVMSG_process_messages(&g_lnk, c->message_proc, nullptr);
        if (!INST_test_connected(&g_lnk) || UTIL_exit_poll())
            return 0;
        EVENTAT_run(0.0);
        /* A stop that came during the pause ends the program before the next comms step,
         * so the device is not touched again. */
        if (!pause(st.had_comms ? c->short_pause : c->long_pause, c) || UTIL_exit_poll())
            return 0;
    }
}

void FRAME_monitor(const char *fmt)
{
    KIVMSG_writemonitor(&g_lnk, 1, std::floor(UTIL_ftime()), fmt, g_logname);
}

void FRAME_hand_out_messages(void)
{
    KIVMSG_process_messages(&g_lnk, g_frame_client->message_proc, nullptr);
}

/* A client waits for its reports in serial reads, while the bus messages queue up. A report
 * read after an average boundary arrived belongs to the new period, so the messages waiting
 * are handed out first: the period that ended is written and its averagers cleared before the
 * report reaches them. */
BOOL FRAME_parse_report(const char *line)
{
    const FRAME_client *c = g_frame_client;
    if (!(c->options & FRAME_POLLED))
        FRAME_hand_out_messages();
    return c->process_report ? c->process_report(line) : TRUE;
}

BOOL FRAME_start_report(const char *line)
{
    g_bad_reports = 0;
    return FRAME_parse_report(line);
}

BOOL FRAME_work_report(const char *line)
{
    return frame_count_report(FRAME_parse_report(line), &g_bad_reports, FRAME_monitor);
}

BOOL FRAME_bad_report(void)
{
    return frame_count_report(FALSE, &g_bad_reports, FRAME_monitor);
}
