/* kiv2.control: the station's supervision program. It joins the bus as "KIV-CONTROL", runs
 * the builtins that the configuration's "Control" entries name and bridges the external
 * programs they name onto the bus. Start-up climbs a ladder of stages (g_sys_init); the exit
 * handler takes down the stages reached, the dispatch thread first. Command-line arguments
 * are ignored. */
#include "builtin.h"
#include "conf.h"
#include "eventat.h"
#include "external.h"
#include "io.h"
#include "iomux.h"
#include "report.h"
#include "usage.h"

#include <cstdlib>

/* A start-up step: when it fails, its expression text goes to stderr and start-up ends with
 * `code`; the exit handler then undoes the stages reached. */
#define START_STEP(expr, code)                                                                     \
    do {                                                                                           \
        if (!(expr)) {                                                                             \
            REPORT_assertion(REPORT_HERE, #expr);                                                  \
            return (code);                                                                         \
        }                                                                                          \
    } while (0)

namespace {

int g_sys_init; /* the start-up stage reached, 0 to 5 */

/* The dispatch thread is stopped before anything it services is taken down: then the
 * children are ended, the builtins cleaned up, and the link closed. */
void atexit_cleanup(void)
{
    UTIL_atexit_set_signal_mask();
    if (g_sys_init > 2)
        IOMUX_stop_dispatch();
    if (g_sys_init > 4)
        EXTERNAL_cleanup();
    if (g_sys_init > 3)
        BUILTIN_cleanup();
    if (g_sys_init > 2)
        IOMUX_cleanup();
    if (g_sys_init > 1)
        IO_cleanup();
    if (g_sys_init > 0)
        LIBKIV_cleanup();
    g_sys_init = 0;
}

/* The start-up ladder. 0 when the program is up (or a stop came while it started up), else
 * the exit code of the failed step. */
int start_up(void)
{
    CONF_node *conf = NULL;
    /* The tree is freed on every way out of start-up, a failed step's too. */
    struct tree_guard {
        CONF_node *&tree;
        ~tree_guard() { CONF_free(tree); }
    } guard{conf};
    START_STEP(LIBKIV_init(CONTROL_NAME), 1);
    g_sys_init = 1;
    START_STEP(IO_init(), 1);
    g_sys_init = 2;
    START_STEP((conf=CONF_get_default()) != NULL, 1);
    START_STEP(IOMUX_init(conf), 2);
    g_sys_init = 3;
    START_STEP(BUILTIN_init(conf), 3);
    g_sys_init = 4;
    START_STEP(EXTERNAL_init(conf), 4);
    g_sys_init = 5;
    CONF_free(conf);
    conf = NULL;
    /* Every owner of channels sends its values again, so that the channel cache fills before
     * the builtins act on it. */
    IO_request_resend_real(&g_lnk);
    IO_request_resend_digital(&g_lnk);
    if (!IOMUX_postinit()) {
        /* A stop while the link is still being opened ends the program as any stop does. */
        if (UTIL_exit_poll())
            return 0;
        REPORT_assertion(REPORT_HERE, "IOMUX_postinit()");
        return 5;
    }
    START_STEP(BUILTIN_post_init(), 6);
    START_STEP(EXTERNAL_post_init(), 7);
    UTIL_startupokay();
    return 0;
}

BOOL any_event(const EVENTAT_event_params *, EVENTAT_callback)
{
    return TRUE;
}

/* Waits for work: until the library reports activity (a message, a child's line, a child's
 * end, the link's loss) or the next timed event or think step falls due. A think that asks
 * for every pass gets a short yield instead, so even then the loop does not spin. */
void wait_for_work(void)
{
    FTIME due = BUILTIN_next_due();
    FTIME event = EVENTAT_timeofevent(EVENTAT_findnext(nullptr, any_event, nullptr));
    if (event >= 0.0 && (due < 0.0 || event < due))
        due = event;
    FTIME now = UTIL_ftime();
    if (due >= 0.0 && due <= now)
        UTIL_sched_yield();
    else
        UTIL_wait_activity(due < 0.0 ? 1.0 : due - now);
}

/* Until a stop is signalled or the bus link is down. */
void main_loop(void)
{
    while (!UTIL_exit_poll()) {
        if (!IOMUX_run())
            return;
        BUILTIN_run();
        BOOL more = EXTERNAL_run();
        EVENTAT_run(0);
        /* A child with lines left over gets its next line in the next pass at once. */
        if (!more)
            wait_for_work();
    }
}

} // namespace

int main(int argc, char **argv)
{
    USAGE_on_request(argc, argv,
                     "\n  Runs the entries under Control in the station configuration "
                     "($KIV2_CONF, else\n  $KIV/etc/kiv2.conf), the logging clock among them; "
                     "takes no arguments.\n");
    g_sys_init = 0;
    atexit(atexit_cleanup);
    UTIL_exit_signal_poll_setup();
    int code = start_up();
    if (code == 0)
        main_loop();
    /* The exit handler runs here, before exit: the C library destroys the statics of the
     * library before it runs the handlers registered earlier than they were made, and the
     * dispatch thread must be stopped before any of them goes. */
    atexit_cleanup();
    return code;
}
