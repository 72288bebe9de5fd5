/* kiv2.flush: asks every logging program of the station to put its data files on disk. It
 * joins the bus as "FLUSH", broadcasts MSG_LOG_FLUSH once and returns when the message server
 * has delivered that broadcast back to it, so every program on the bus had it handed out
 * before the tool ends.
 *
 *   kiv2.flush [HOST]     HOST: the message server's host; else the station's configured
 *                         host, else the local server
 *
 * Exit 0 once the flush came back; 1 when the library cannot start, the station configuration
 * cannot be read, the server cannot be reached, or the link drops or a stop is signalled
 * before the flush came back (a one-line reason on stderr). */
#include "conf.h"
#include "inst.h"
#include "kivmsg.h"
#include "usage.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

#define FLUSH_NAME "FLUSH"

INST_link g_lnk;
BOOL g_have_echo = FALSE;
int g_sys_init; /* 0 before the library, 1 library up, 2 bus link connected */
std::string g_host; /* the server's host; empty: the local server */

void atexit_cleanup(void)
{
    UTIL_atexit_set_signal_mask();
    if (g_sys_init > 1)
        INST_disconnect(&g_lnk);
    if (g_sys_init > 0)
        LIBKIV_cleanup();
    g_sys_init = 0;
}

/* Any MSG_LOG_FLUSH will do, whoever sent it: once one has come back, every program on the
 * bus has been handed one at least as recent as the tool's own request. */
void message_proc(KIVMSG_proc_msg *pm, void *)
{
    if (pm->msg && pm->msg->msg == MSG_LOG_FLUSH)
        g_have_echo = TRUE;
}

BOOL issue_flush(void)
{
    return KIVMSG_queue_message(&g_lnk, MSG_LOG_FLUSH, 1, nullptr, nullptr, 0, nullptr);
}

[[noreturn]] void fail(const char *reason)
{
    fprintf(stderr, "%s%s\n", g_dbg_msg_title, reason);
    exit(1);
}

[[noreturn]] void no_server(void)
{
    fputs("\n\n *** Failed to connect to server\n\n", stderr);
    exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    USAGE_on_request(argc, argv,
                     " [HOST]\n  Asks every client on the bus to put its data file on disk. HOST "
                     "names the message\n  server (host or host:port); without it "
                     "Global;RemoteHost, else the local server.\n");
    const char *hostoverride = argc > 1 ? argv[1] : nullptr;
    g_sys_init = 0;
    atexit(atexit_cleanup);
    UTIL_exit_signal_poll_setup();
    if (!LIBKIV_init(FLUSH_NAME)) {
        fprintf(stderr, "%sassertion failed (%s:%i): %s\n", g_dbg_msg_title, __FILE_NAME__,
                __LINE__, "LIBKIV_init(\"" FLUSH_NAME "\")");
        exit(1);
    }
    g_sys_init = 1;
    /* Without a station configuration the tool still works: on the given or the local server.
     * The host is all it takes from the tree, but a configuration that cannot be read stops
     * it before it reaches any server: a guessed server is the wrong one. */
    CONF_node *root = nullptr;
    if (CONF_default_exists() && !(root = CONF_get_default()))
        fail("the station configuration cannot be read: nothing flushed");
    const char *configured = KIVMSG_get_host_str(root, nullptr);
    g_host = hostoverride ? hostoverride : configured ? configured : "";
    CONF_free(root);
    KIVMSG_connect_params cps;
    KIVMSG_init_params(&cps);
    cps.id_str = FLUSH_NAME;
    cps.host_override = g_host.empty() ? nullptr : g_host.c_str();
    if (!INST_connect(&g_lnk, &cps, nullptr, nullptr, nullptr))
        no_server();
    g_sys_init = 2;
    if (!INST_wait_connected(&g_lnk)) {
        if (UTIL_exit_poll())
            fail("stopped before the server answered");
        no_server();
    }
    /* No subscription: the tool receives every broadcast, its own included. */
    if (!issue_flush())
        fail("the flush request could not be sent");
    while (!g_have_echo) {
        UTIL_sched_yield(); /* waits for the link's next message, or briefly */
        KIVMSG_process_messages(&g_lnk, message_proc, nullptr);
        if (g_have_echo)
            break;
        if (!INST_test_connected(&g_lnk))
            fail("the link to the message server was lost before the flush came back");
        if (UTIL_exit_poll())
            fail("stopped before the flush came back");
    }
    return 0;
}
