/* The bus link in multi mode and the dispatch thread that services it together with the
 * library's file handles. In every dispatch step the file handles go first and the link
 * second, each under g_iomux_mtx; the wait in pselect is outside it. */
#include "iomux.h"

#include "builtin.h"
#include "external.h"
#include "io.h"
#include "kivfile.h"
#include "report.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>

KIVMSG_link g_lnk;

namespace {

BOOL g_lnk_up = FALSE;             /* guarded by g_iomux_mtx; written by the dispatch thread */
pthread_mutex_t g_iomux_mtx;
pthread_t *g_iomux_thread;         /* the dispatch thread, while it runs */
std::atomic<bool> g_iomux_stop;    /* asks the dispatch thread to end at its next pass */
std::string g_host;                /* the server's host, kept beyond the configuration tree */

/* A lock or unlock that fails other than with EINTR or EAGAIN leaves the dispatch steps
 * unguarded; going on could run two of them at once, so the program stops here. */
void iomux_lock()
{
    int rc;
    do
        rc = pthread_mutex_lock(&g_iomux_mtx);
    while (rc == EINTR || rc == EAGAIN);
    if (rc != 0) {
        REPORT_syscall(REPORT_HERE, "pthread_mutex_lock(&g_iomux_mtx)", rc);
        abort();
    }
}

void iomux_unlock()
{
    int rc;
    do
        rc = pthread_mutex_unlock(&g_iomux_mtx);
    while (rc == EINTR || rc == EAGAIN);
    if (rc != 0) {
        REPORT_syscall(REPORT_HERE, "pthread_mutex_unlock(&g_iomux_mtx)", rc);
        abort();
    }
}

/* Holds g_iomux_mtx for its lifetime. */
struct iomux_hold {
    iomux_hold() { iomux_lock(); }
    ~iomux_hold() { iomux_unlock(); }
    iomux_hold(const iomux_hold &) = delete;
    iomux_hold &operator=(const iomux_hold &) = delete;
};

/* The dispatch thread's sets: the library steps fill rset and wset, pselect gets copies. */
struct dispatch_sets {
    fd_set rset, wset, rcopy, wcopy;
    int maxfd;
};

/* A link step that reports the link as failed takes the flag down for good, and wakes the
 * main thread to see it. Mutex held. */
void link_result(BOOL ok)
{
    if (ok || !g_lnk_up)
        return;
    g_lnk_up = FALSE;
    UTIL_wake_yielders();
}

void init_step(dispatch_sets &s)
{
    iomux_hold hold;
    KIVFILE_dispatch_init(&s.rset, &s.wset, &s.maxfd, g_iomux_thread);
    if (g_lnk_up)
        link_result(KIVMSG_dispatch_init(&g_lnk, &s.rset, &s.wset, &s.maxfd, g_iomux_thread));
}

void pre_select_step(dispatch_sets &s)
{
    iomux_hold hold;
    KIVFILE_dispatch_pre_select(&s.rset, &s.wset, &s.maxfd);
    if (g_lnk_up)
        link_result(KIVMSG_dispatch_pre_select(&g_lnk, &s.rset, &s.wset, &s.maxfd));
}

void post_select_step(dispatch_sets &s)
{
    iomux_hold hold;
    KIVFILE_dispatch_post_select(&s.rset, &s.wset, &s.rcopy, &s.wcopy, &s.maxfd);
    if (g_lnk_up)
        link_result(
            KIVMSG_dispatch_post_select(&g_lnk, &s.rset, &s.wset, &s.rcopy, &s.wcopy, &s.maxfd));
}

void continue_step(dispatch_sets &s)
{
    iomux_hold hold;
    KIVFILE_dispatch_loop_continue(&s.rset, &s.wset, &s.maxfd);
    if (g_lnk_up)
        link_result(KIVMSG_dispatch_loop_continue(&g_lnk, &s.rset, &s.wset, &s.maxfd));
}

/* Lowers maxfd to the highest descriptor still in either set, -1 when none is. */
void recompute_maxfd(dispatch_sets &s)
{
    if (s.maxfd == -1)
        return;
    int top = -1;
    for (int fd = 0; fd <= s.maxfd; ++fd)
        if (FD_ISSET(fd, &s.rset) || FD_ISSET(fd, &s.wset))
            top = fd;
    s.maxfd = top;
}

/* A failed pselect: reported once for each new error (not for EINTR), bad descriptors
 * pruned, then the continue step and a yield so that a lasting error cannot spin. */
void select_failed(dispatch_sets &s, int err, int *last_err)
{
    if (err != EINTR && err != *last_err)
        REPORT_message_errno(REPORT_HERE, "Select failed", err);
    if (err == EBADF) {
        REPORT_message(REPORT_HERE, "CRITICAL: bad file descriptor, atempting to prune");
        UTIL_trim_select_badfd(&s.rset, &s.wset, &s.maxfd);
    }
    *last_err = err;
    continue_step(s);
    UTIL_sched_yield();
}

void *IOMUX_dispatch(void *)
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    dispatch_sets s;
    FD_ZERO(&s.rset);
    FD_ZERO(&s.wset);
    FD_ZERO(&s.rcopy);
    FD_ZERO(&s.wcopy);
    s.maxfd = 0;
    init_step(s);
    int last_err = 0;
    while (!g_iomux_stop.load()) {
        pre_select_step(s);
        recompute_maxfd(s);
        if (s.maxfd == -1) {
            continue_step(s);
            UTIL_sched_yield();
            continue;
        }
        s.rcopy = s.rset;
        s.wcopy = s.wset;
        const struct timespec timeout = {0, 50000000};
        int ready = pselect(s.maxfd + 1, &s.rcopy, &s.wcopy, nullptr, &timeout, nullptr);
        if (ready < 0) {
            select_failed(s, errno, &last_err);
            continue;
        }
        last_err = 0;
        if (ready == 0)
            continue_step(s);
        else
            post_select_step(s);
    }
    return nullptr;
}

/* Undoes the link and multi mode after a failure later in IOMUX_init. */
void undo_link()
{
    KIVMSG_multi_disconnect(&g_lnk);
    KIVMSG_multi_destroy(&g_lnk);
    KIVFILE_multi_destroy();
    g_lnk_up = FALSE;
}

BOOL start_thread()
{
    int rc = pthread_mutex_init(&g_iomux_mtx, nullptr);
    if (rc != 0) {
        REPORT_system_call(REPORT_HERE, "pthread_mutex_init(&g_iomux_mtx, NULL)", rc);
        return FALSE;
    }
    if ((g_iomux_thread = (pthread_t *)malloc(sizeof(pthread_t))) == nullptr) {
        REPORT_assertion_errno(REPORT_HERE,
                               "(g_iomux_thread=(pthread_t *)malloc(sizeof(pthread_t))) != NULL",
                               errno);
        pthread_mutex_destroy(&g_iomux_mtx);
        return FALSE;
    }
    g_iomux_stop = false;
    rc = pthread_create(g_iomux_thread, nullptr, IOMUX_dispatch, nullptr);
    if (rc != 0) {
        REPORT_system_call(REPORT_HERE,
                           "pthread_create(g_iomux_thread, NULL, IOMUX_dispatch, NULL)", rc);
        free(g_iomux_thread);
        g_iomux_thread = nullptr;
        pthread_mutex_destroy(&g_iomux_mtx);
        return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL IOMUX_init(CONF_node *root)
{
    if (!KIVFILE_multi_init())
        return FALSE;
    KIVMSG_connect_params params;
    KIVMSG_init_params(&params);
    const char *host = CONF_lookup(root, "Global;RemoteHost");
    g_host = host ? host : "";
    params.host_override = g_host.empty() ? nullptr : g_host.c_str();
    params.id_str = CONTROL_NAME;
    g_lnk_up = FALSE;
    memset(&g_lnk, 0, sizeof g_lnk);
    if (!KIVMSG_multi_connect(&params, &g_lnk)) {
        KIVFILE_multi_destroy();
        return FALSE;
    }
    g_lnk_up = TRUE;
    /* The channel cache follows the channel messages of this link, so that the builtins'
     * channel lookups give current values. */
    if (!IO_register_link(&g_lnk)) {
        REPORT_assertion(REPORT_HERE, "IO_register_link(&g_lnk)");
        undo_link();
        return FALSE;
    }
    if (!start_thread()) {
        undo_link();
        return FALSE;
    }
    return TRUE;
}

BOOL IOMUX_postinit(void)
{
    for (;;) {
        int state;
        {
            iomux_hold hold;
            if (!g_lnk_up)
                return FALSE;
            state = KIVMSG_test_connected_ext(&g_lnk);
        }
        if (state == 1)
            return TRUE;
        if (state == -1 || UTIL_exit_poll())
            return FALSE;
        UTIL_sched_yield();
    }
}

BOOL IOMUX_run(void)
{
    BOOL up;
    {
        iomux_hold hold;
        up = g_lnk_up;
    }
    if (!up)
        return FALSE;
    KIVMSG_process_messages(&g_lnk, IOMUX_proc_msg, nullptr);
    return TRUE;
}

void IOMUX_proc_msg(KIVMSG_proc_msg *pm, void *)
{
    BUILTIN_distribute_msg(pm);
    EXTERNAL_distribute_msg(pm);
}

void IOMUX_stop_dispatch(void)
{
    if (!g_iomux_thread)
        return;
    g_iomux_stop = true;
    int rc = pthread_join(*g_iomux_thread, nullptr);
    if (rc != 0) {
        REPORT_system_call(REPORT_HERE, "pthread_join(*g_iomux_thread, NULL)", rc);
        return;
    }
    free(g_iomux_thread);
    g_iomux_thread = nullptr;
}

void IOMUX_cleanup(void)
{
    /* A dispatch thread that could not be joined may still be inside a step: the link and
     * the handles stay as they are, and the ending process releases them. */
    if (g_iomux_thread)
        return;
    BOOL up;
    {
        iomux_hold hold;
        up = g_lnk_up;
    }
    if (up)
        KIVMSG_multi_disconnect(&g_lnk);
    KIVMSG_multi_destroy(&g_lnk);
    KIVFILE_multi_destroy();
    pthread_mutex_destroy(&g_iomux_mtx);
}
