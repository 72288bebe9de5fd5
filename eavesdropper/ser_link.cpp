// The link to the chosen port: connecting, starting the serial server when none runs, the
// service pass of every loop, reset, reconnect and exclusive use.
#include "ser.h"
#include "datafilter.h"
#include "ser_internal.h"

#include "prgpipe.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Holds one link to the serial server and moves bytes between it and the data filter.
// SER_connect_chosen opens the link for g_last_port, starting a server if the first attempt fails,
// and SER_think then serves it on each pass: it checks the link, sends pending settings, passes
// received and echoed bytes to the filter and writes out what the filter produces. SER_init must
// run first. SER_cleanup closes the link, stops a server started here and blocks later
// connections.
std::vector<SER_instrument_def> g_ser_inst_defs;
char g_last_port[SER_PORT_MAX + 1] = "/dev/ttyUSB0";
BOOL g_set_exclusive = FALSE;
// FALSE asks SER_think to send the link's internal parameters, exclusive use among them, on its
// next connected pass.
BOOL g_lnk_configured = FALSE;
SERIALD_port_params g_port_params = {9600, 8, SERIALD_PARITY_NONE, 1, 0};

namespace {

SERIALCOM_link g_lnk;
BOOL g_lnk_open = FALSE;
char g_connect_port[SER_PORT_MAX + 1] = "*NONE*";
// Stays TRUE after the first attempt, so until the next SER_init no second server is started, even
// if the first one died.
BOOL g_tried_spawn = FALSE;
// -1 while no server started here is known to be running.
pid_t g_spawned_server = -1;
/* Set by SER_cleanup: the selector closing at exit must not connect or start anything. */
BOOL g_ser_shut = FALSE;

constexpr size_t IO_CHUNK = 512;
constexpr int SPAWN_TRIES = 8;
constexpr double SPAWN_WAIT = 0.25;

/* Starts kiv2.seriald from PATH with every signal but SIGINT blocked, in a process group of
 * its own (the terminal's CTRL-C reaches only the eavesdropper, whose exit handler stops the
 * server), and with /dev/null for its input and output, which are the terminal here. A
 * program that cannot be started fails at once. */
pid_t spawn_server()
{
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t files;
    if (posix_spawnattr_init(&attr) != 0)
        return -1;
    posix_spawn_file_actions_init(&files);
    sigset_t mask, dflt;
    sigfillset(&mask);
    sigdelset(&mask, SIGINT);
    // Ignored signals stay ignored in a started program, so these four are set back to their
    // default action explicitly.
    sigemptyset(&dflt);
    sigaddset(&dflt, SIGPIPE);
    sigaddset(&dflt, SIGINT);
    sigaddset(&dflt, SIGTERM);
    sigaddset(&dflt, SIGHUP);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setsigdefault(&attr, &dflt);
    posix_spawnattr_setpgroup(&attr, 0);
    // Without its flag, each attribute set above would have no effect.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    char name[] = "kiv2.seriald";
    char *argv[] = {name, nullptr};
    pid_t pid;
    // posix_spawnp returns the error number itself, so err and not errno goes into the message.
    int err = posix_spawnp(&pid, name, &files, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        fprintf(stderr, "%sexecvp: %s\n", g_dbg_msg_title, std::strerror(err));
        return -1;
    }
    return pid;
}

BOOL SER_checkspawn(const SERIALD_connect_params *cp)
{
    if (g_tried_spawn || g_spawned_server != -1)
        return FALSE;
    g_tried_spawn = TRUE;
    pid_t pid = spawn_server();
    if (pid < 0)
        return FALSE;
    g_spawned_server = pid;
    // Gives the new server time to accept connections: eight tries, each after a quarter second,
    // wait two seconds in all. If they fail, the server keeps running and its pid stays known for
    // SER_cleanup.
    for (int i = 0; i < SPAWN_TRIES; i++) {
        UTIL_fsleep(SPAWN_WAIT);
        if (SERIALCOM_connect(cp, &g_lnk))
            return TRUE;
    }
    return FALSE;
}

void close_link()
{
    SERIALCOM_disconnect(&g_lnk);
    g_lnk_open = FALSE;
    UTIL_strncpynt(g_connect_port, "*NONE*", sizeof g_connect_port);
}

void check_server()
{
    if (g_spawned_server == -1)
        return;
    int status;
    // WNOHANG keeps the service pass from blocking; 0 means the server still runs. Otherwise the
    // pid is forgotten, as it may come to belong to another process.
    pid_t r = waitpid(g_spawned_server, &status, WNOHANG);
    if (r == 0)
        return;
    fprintf(stderr, "%sSpawned server died permaturely (%s:%i)\n", g_dbg_msg_title, __FILE__,
            __LINE__);
    g_spawned_server = -1;
}

} // namespace

void SER_connect_chosen(BOOL from_selector)
{
    if (g_ser_shut)
        return;
    g_lnk_configured = FALSE;
    // g_connect_port is "*NONE*" without a link, so a failed connection to the same port is tried
    // again. On a kept link the cleared flag above still gets the exclusive setting sent.
    if (from_selector && std::strcmp(g_last_port, g_connect_port) == 0)
        return;
    // The old link goes before the new one is tried; if that fails, no link remains.
    if (g_lnk_open)
        close_link();
    SERIALD_connect_params cp = {};
    // The whole port string: the server opens the device with the line settings it names.
    UTIL_strncpynt(cp.port_name, g_last_port, sizeof cp.port_name);
    if (!SERIALCOM_connect(&cp, &g_lnk) && !SER_checkspawn(&cp))
        return;
    UTIL_strncpynt(g_connect_port, g_last_port, sizeof g_connect_port);
    g_lnk_open = TRUE;
    g_lnk_configured = FALSE;
}

void SER_apply_port_params(void)
{
    if (g_lnk_open)
        SERIALCOM_set_port_params(&g_lnk, &g_port_params);
}

BOOL SER_init(const CONF_node *conf)
{
    g_lnk = SERIALCOM_link{};
    g_lnk_open = g_lnk_configured = g_tried_spawn = g_ser_shut = FALSE;
    g_spawned_server = -1;
    g_ser_inst_defs = SER_load_instrument_list(conf);
    SER_show_port_selector();
    g_port_params = {9600, 8, SERIALD_PARITY_NONE, 1, 0};
    return TRUE;
}

void SER_cleanup(void)
{
    // Set first, so that a selector closing later finds SER_connect_chosen disabled.
    g_ser_shut = TRUE;
    g_ser_inst_defs.clear();
    if (g_lnk_open)
        close_link();
    // The link is closed before this point, and the short wait comes between the disconnect and
    // the kill.
    if (g_spawned_server != -1) {
        UTIL_fsleep(0.1);
        PRGPIPE_kill_child_proc(g_spawned_server);
        g_spawned_server = -1;
    }
}

BOOL SER_think(void)
{
    check_server();
    if (!g_lnk_open)
        return FALSE;
    int state = SERIALCOM_test_connected_ext(&g_lnk);
    // 0 leaves the link open for a later pass, while a negative state closes it.
    if (state == 0)
        return FALSE;
    if (state < 0) {
        close_link();
        return FALSE;
    }
    if (!g_lnk_configured) {
        SERIALD_int_params ip = {8192, 8192, g_set_exclusive};
        SERIALCOM_set_int_params(&g_lnk, &ip);
        g_lnk_configured = TRUE;
    }
    BOOL moved = FALSE;
    BYTE buf[IO_CHUNK];
    // One buffer serves all three steps, so the filter must be done with the bytes when each call
    // returns. Output is asked for last, after the filter has seen this pass's input.
    int n = SERIALCOM_read_new(&g_lnk, buf, sizeof buf);
    if (n > 0) {
        DATAFILTER_accept_data(FALSE, buf, (size_t)n);
        moved = TRUE;
    }
    n = SERIALCOM_read_new_echo(&g_lnk, buf, sizeof buf);
    if (n > 0) {
        DATAFILTER_accept_data(TRUE, buf, (size_t)n);
        moved = TRUE;
    }
    size_t out = DATAFILTER_generate_data(buf, sizeof buf);
    if (out > 0) {
        SERIALCOM_issue_write(&g_lnk, buf, (int)out);
        moved = TRUE;
    }
    return moved;
}

const char *SER_getopenport(void)
{
    return g_connect_port;
}

BOOL SER_getexclusive(void)
{
    return g_set_exclusive;
}

void SER_reset_port(void)
{
    if (g_lnk_open)
        SERIALCOM_reset(&g_lnk);
}

void SER_reconnect(void)
{
    // FALSE closes and reopens the link even when the port is unchanged.
    SER_connect_chosen(FALSE);
}

void SER_toggle_exclusive(void)
{
    g_set_exclusive = !g_set_exclusive;
    g_lnk_configured = FALSE;
}
