/* INST: the combined bus and serial link of a program, and its servicing sleep. */
#include "inst.h"

#include "eventat.h"
#include "libkiv.h"
#include "util.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t MAX_MORE = sizeof(INST_link::more_lnk) / sizeof(INST_link::more_lnk[0]);

void clear_link(INST_link *il)
{
    il->lnk = nullptr;
    il->sc_lnk = {};
    il->log_sc_lnk = {};
    il->log_sc_lnk_enabled = FALSE;
    for (SERIALCOM_link *&l : il->more_lnk)
        l = nullptr;
    il->n_more = 0;
}

/* A port beside the instrument's: one that cannot be set up costs the program that port only. */
BOOL connect_side_port(const SERIALD_connect_params *params, SERIALCOM_link *link)
{
    if (SERIALCOM_connect(params, link))
        return TRUE;
    fprintf(stderr, "%sport %.256s not opened; going on without it\n", g_dbg_msg_title,
            params->port_name);
    return FALSE;
}

} // namespace

BOOL INST_connect_ports(INST_link *il, KIVMSG_connect_params *kp, const SERIALD_connect_params *sc,
                        const SERIALD_connect_params *logsc, const INST_port *more, size_t n_more)
{
    if (!il || !kp)
        return FALSE;
    clear_link(il);
    if (n_more > MAX_MORE) {
        fprintf(stderr, "%s%zu further serial ports asked for, at most %zu can be opened\n",
                g_dbg_msg_title, n_more, MAX_MORE);
        return FALSE;
    }
    if (!KIVMSG_connect(kp, il))
        return FALSE;
    if (sc && !SERIALCOM_connect(sc, &il->sc_lnk)) {
        KIVMSG_disconnect(il);
        clear_link(il);
        return FALSE;
    }
    if (logsc)
        il->log_sc_lnk_enabled = connect_side_port(logsc, &il->log_sc_lnk);
    for (size_t i = 0; i < n_more; ++i) {
        if (!more[i].link || !more[i].params)
            continue;
        *more[i].link = {};
        if (connect_side_port(more[i].params, more[i].link))
            il->more_lnk[il->n_more++] = more[i].link;
    }
    return TRUE;
}

BOOL INST_wait_connected(INST_link *il)
{
    if (!il)
        return FALSE;
    /* The serial links' result does not matter here: a port that did not open is the comms
     * loop's business, which resets it and tries again. */
    SERIALCOM_wait_connected(&il->sc_lnk);
    if (il->log_sc_lnk_enabled)
        il->log_sc_lnk_enabled = SERIALCOM_wait_connected(&il->log_sc_lnk);
    for (size_t i = 0; i < il->n_more; ++i)
        SERIALCOM_wait_connected(il->more_lnk[i]);
    return KIVMSG_wait_connected(il);
}

BOOL INST_test_connected(INST_link *il)
{
    return il ? KIVMSG_test_connected(il) : FALSE;
}

void INST_set_message_proc(INST_link *il, KIVMSG_msg_proc proc, void *user)
{
    if (!il)
        return;
    il->sleep_hands_out = TRUE;
    il->sleep_proc = proc;
    il->sleep_user = user;
}

namespace {

BOOL any_event(const EVENTAT_event_params *, EVENTAT_callback)
{
    return TRUE;
}

/* When the first pending timed event is due, or `none` when there is none. */
FTIME next_event_time(FTIME none)
{
    EVENTAT_event *first = EVENTAT_findnext(nullptr, any_event, nullptr);
    return first ? EVENTAT_timeofevent(first) : none;
}

} // namespace

BOOL INST_sleep(INST_link *il, double seconds)
{
    if (!il)
        return FALSE;
    FTIME end = UTIL_ftime() + seconds;
    for (;;) {
        if (!KIVMSG_test_connected(il))
            return FALSE;
        if (il->sleep_hands_out)
            KIVMSG_process_messages(il, il->sleep_proc, il->sleep_user);
        EVENTAT_run(0.0);
        if (UTIL_exit_poll() || !(UTIL_ftime() < end))
            return KIVMSG_test_connected(il);
        /* Wakes as soon as the bus link has received something, else when the next timed
         * event or the end of the sleep is due. */
        UTIL_wait_activity(std::min(end, next_event_time(end)) - UTIL_ftime());
    }
}

void INST_disconnect(INST_link *il)
{
    if (!il)
        return;
    for (size_t i = 0; i < il->n_more; ++i)
        SERIALCOM_disconnect(il->more_lnk[i]);
    SERIALCOM_disconnect(&il->log_sc_lnk);
    SERIALCOM_disconnect(&il->sc_lnk);
    KIVMSG_disconnect(il);
    clear_link(il);
}
