/* INST: a program's combined link, its bus link and the serial links of its ports, opened and
 * closed in one step, and the sleep that keeps the program's bus work going while it waits.
 *
 * An INST_link is a KIVMSG_link: it derives from it, so `&g_lnk` goes wherever the library
 * takes a bus link (KIVMSG_queue_message(&g_lnk, ...), LOG_write(&lf, &g_lnk, ...)) and acts on
 * its bus link. `msg_lnk` names that same bus link for the callers that spell it out. */
#ifndef KIV2_INST_H
#define KIV2_INST_H

#include "consts.h"
#include "kivmsg.h"
#include "serialcom.h"

#include <type_traits>

struct INST_link : KIVMSG_link {
    KIVMSG_link &msg_lnk;        /* the bus link: this link itself */
    SERIALCOM_link sc_lnk;       /* the instrument port; not connected when none was given */
    SERIALCOM_link log_sc_lnk;   /* the second ("OutPort") port */
    BOOL log_sc_lnk_enabled;     /* the library opened the second port */
    /* Whether and to which procedure INST_sleep hands received messages (INST_set_message_proc). */
    BOOL sleep_hands_out;
    KIVMSG_msg_proc sleep_proc;
    void *sleep_user;
    /* Further ports INST_connect opened, closed again by INST_disconnect. */
    SERIALCOM_link *more_lnk[4];
    size_t n_more;

    INST_link()
        : KIVMSG_link{}, msg_lnk(*this), sc_lnk{}, log_sc_lnk{}, log_sc_lnk_enabled(FALSE),
          sleep_hands_out(FALSE), sleep_proc(nullptr), sleep_user(nullptr), more_lnk{}, n_more(0)
    {
    }
    /* A link is one connection: it is never copied. */
    INST_link(const INST_link &) = delete;
    INST_link &operator=(const INST_link &) = delete;
};

/* One further serial link that INST_connect opens with the others (the CCN's setpoint port). */
typedef struct INST_port {
    SERIALCOM_link *link;
    const SERIALD_connect_params *params;
} INST_port;

/* Opens the bus link with `kp`, then the instrument port `sc` and the second port `logsc`
 * (either may be NULL: no such port), then each port of `more` (at most 4; a pair whose
 * parameters are NULL is skipped). FALSE, with everything closed again, when the bus or, for
 * the instrument port, the serial server cannot be reached, or when there are too many ports.
 * A second or further port that the server will not set up is reported on stderr and left
 * unconnected (log_sc_lnk_enabled stays FALSE; SERIALCOM_test_connected tells for the others). */
BOOL INST_connect_ports(INST_link *il, KIVMSG_connect_params *kp, const SERIALD_connect_params *sc,
                        const SERIALD_connect_params *logsc, const INST_port *more, size_t n_more);

/* INST_connect(&il, &kp, &sc|NULL, &logsc|NULL, [SERIALCOM_link *, SERIALD_connect_params *]...,
 * NULL): the ports' list as the programs write it, further ports in pairs, ended by NULL. The
 * pairs are checked when the program is compiled. */
inline void inst_collect_ports(INST_port *)
{
}
template <class End> inline void inst_collect_ports(INST_port *, End)
{
    static_assert(std::is_null_pointer_v<End> || std::is_integral_v<End>,
                  "INST_connect: further ports come in (SERIALCOM_link *, "
                  "SERIALD_connect_params *) pairs and the list ends with NULL");
}
template <class... Rest>
inline void inst_collect_ports(INST_port *out, SERIALCOM_link *link,
                               const SERIALD_connect_params *params, Rest... rest)
{
    out->link = link;
    out->params = params;
    inst_collect_ports(out + 1, rest...);
}
template <class... Rest>
inline BOOL INST_connect(INST_link *il, KIVMSG_connect_params *kp,
                         const SERIALD_connect_params *sc, const SERIALD_connect_params *logsc,
                         Rest... rest)
{
    static_assert(sizeof...(Rest) % 2 == 1, "INST_connect: the list of ports ends with NULL");
    INST_port more[sizeof...(Rest) / 2 + 1] = {};
    inst_collect_ports(more, rest...);
    return INST_connect_ports(il, kp, sc, logsc, more, sizeof...(Rest) / 2);
}

/* Blocks until the bus link is open (TRUE) or has failed (FALSE); the serial links have
 * finished their set-up by then, opened or not. */
BOOL INST_wait_connected(INST_link *il);
/* TRUE while the bus link is open. */
BOOL INST_test_connected(INST_link *il);
/* Names the procedure (and its user pointer) that INST_sleep hands the received messages to,
 * as KIVMSG_process_messages would; a NULL procedure hands them to the library's layers only
 * (the data file, the averaging control) and the program takes none. Until this is called,
 * INST_sleep leaves the messages waiting for the program's own KIVMSG_process_messages. */
void INST_set_message_proc(INST_link *il, KIVMSG_msg_proc proc, void *user);
/* Waits `seconds` of clock time while the program's bus work goes on: each time messages
 * arrive they are handed out (to the library's layers and the named procedure, see
 * INST_set_message_proc), and due timed events run (EVENTAT_run), on the caller's thread.
 * Between them it sleeps. Returns early (TRUE) on a stop signal; FALSE once the bus link is
 * gone. */
BOOL INST_sleep(INST_link *il, double seconds);
/* Closes every link of `il` (sending what is still queued on the bus first). */
void INST_disconnect(INST_link *il);

#endif
