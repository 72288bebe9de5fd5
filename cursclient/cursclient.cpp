/* kiv2.cursclient, the operator console: the command line, the start-up ladder, the
 * console's configuration file, the main loop and the exit handler. */
#include "cursclient.h"

#include "cursdialog.h"
#include "display.h"
#include "io.h"
#include "kivmsg_addr.h"
#include "mainmenu.h"
#include "passwd.h"
#include "status.h"
#include "wins.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

INST_link g_lnk;
CONF_node *g_conf = nullptr;
unsigned long g_tick = 1;
int g_sys_init = 0;
char *g_hostoverride = nullptr;
char *g_conffile = nullptr;

namespace {

void print_usage()
{
    fputs("Usage: kiv2.cursclient [-h] [-c FILENAME] [HOSTNAME]\n"
          "\t-c FILENAME\tLoad configuration from FILENAME\n"
          "\t\t\t(default: $HOME/.kiv2cursclient.conf)\n"
          "\t-h\t\tDisplay this message\n"
          "\tHOSTNAME\tHostname to connect to (default: local unix socket)\n",
          stderr);
}

/* The first argument that is no option is the host and ends the scan. */
void proc_arguments(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            print_usage();
            exit(1);
        }
        if (strcmp(argv[i], "-c") == 0) {
            if (i + 1 < argc)
                g_conffile = argv[++i];
            continue;
        }
        g_hostoverride = argv[i];
        return;
    }
}

/* The "-c" file, or .kiv2cursclient.conf under HOME; a default path longer than its
 * 256-character field counts as a file that cannot be opened. */
bool conf_path(std::string &path)
{
    if (g_conffile) {
        path = g_conffile;
        return true;
    }
    const char *home = getenv("HOME");
    char buf[256];
    int n = snprintf(buf, sizeof buf, "%s/.kiv2cursclient.conf", home ? home : ".");
    if (n < 0 || size_t(n) >= sizeof buf)
        return false;
    path = buf;
    return true;
}

FILE *open_conf_file(const char *mode)
{
    std::string path;
    return conf_path(path) ? fopen(path.c_str(), mode) : nullptr;
}

/* 1 loaded, 0 no file (the defaults apply), -1 a file that cannot be read as a
 * configuration: the console does not start on guessed settings (the password among them),
 * nor would a later save overwrite what the operator wrote. */
int load_conf_file()
{
    FILE *fp = open_conf_file("r");
    if (!fp)
        return 0;
    CONF_node *tree = CONF_alloc();
    std::string path;
    conf_path(path);
    bool ok = tree && CONF_load_named(tree, fp, path.c_str());
    fclose(fp);
    if (!ok) {
        CONF_free(tree);
        return -1;
    }
    g_conf = tree;
    return 1;
}

/* The file a save replaces: the target of a symbolic link, so the link stays. */
std::string save_target(const std::string &path)
{
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : path;
}

bool write_tree(int fd)
{
    FILE *fp = fdopen(fd, "w");
    if (!fp) {
        close(fd);
        return false;
    }
    bool ok = CONF_write(g_conf, fp) && fflush(fp) == 0 && fsync(fd) == 0;
    return fclose(fp) == 0 && ok;
}

void message_proc(KIVMSG_proc_msg *pm, void *)
{
    if (!DEBUG_handle_message(pm))
        DISPLAY_handle_message(pm);
}

void distribute_key(int key)
{
    DEBUG_interpkeypress(key);
    if (CURSDIALOG_keypress(key) || WINS_keypress(key) || DEBUG_keypress(key) ||
        DISPLAY_distribute_keypress(key))
        return;
    MAINMENU_keypress(key);
}

void atexit_cleanup()
{
    UTIL_atexit_set_signal_mask();
    if (g_sys_init > 9)
        DEBUG_cleanup();
    if (g_sys_init > 8)
        DISPLAY_cleanup();
    if (g_sys_init > 7)
        MAINMENU_cleanup();
    if (g_sys_init > 6)
        PASSWD_cleanup();
    if (g_sys_init > 5)
        STATUS_cleanup();
    if (g_sys_init > 4)
        CURSDIALOG_cleanup();
    if (g_sys_init > 3)
        WINS_cleanup();
    if (g_sys_init > 2)
        IO_cleanup();
    if (g_sys_init > 1)
        INST_disconnect(&g_lnk);
    if (g_sys_init > 0)
        LIBKIV_cleanup();
    g_sys_init = 0;
}

void connect_failed()
{
    fputs("\n\n *** Failed to connect to server\n\n", stderr);
    exit(1);
}

/* Waits without a limit for the server's greeting. A server that is slow to answer, or a
 * peer that accepts and never answers, would leave a silent terminal: after half a second
 * the console says what it waits for. The grace is real time, as the operator sees it, not
 * the library clock, which a test may slow down. */
void wait_for_server()
{
    constexpr int STEPS = 10;
    for (int i = 0; i < STEPS && !UTIL_exit_poll(); i++) {
        if (KIVMSG_test_connected_ext(&g_lnk) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (KIVMSG_test_connected_ext(&g_lnk) == 0) {
        fprintf(stderr, "%swaiting for the message server at %s to answer (Ctrl-C stops)\n",
                g_dbg_msg_title, KIVMSG_server_name(g_hostoverride).c_str());
        fflush(stderr);
    }
    if (!INST_wait_connected(&g_lnk))
        connect_failed();
}

/* Steps 8 to 14 of the ladder: each sets its stage; a failure ends with code 2. */
void start_screen()
{
    static BOOL (*const steps[])(void) = {WINS_init,    CURSDIALOG_init, STATUS_init,
                                          PASSWD_init,  MAINMENU_init,   DISPLAY_init,
                                          DEBUG_init};
    for (BOOL (*step)(void) : steps) {
        if (!step())
            exit(2);
        g_sys_init++;
    }
}

} // namespace

BOOL save_conf_file(void)
{
    std::string path;
    if (!conf_path(path))
        return FALSE;
    std::string target = save_target(path);
    std::string tmp = target + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return FALSE;
    if (fchmod(fd, 0600) != 0 || (!g_conf && !(g_conf = CONF_alloc()))) {
        close(fd);
        unlink(tmp.c_str());
        return FALSE;
    }
    MAINMENU_save_config();
    WINS_save_window_setup();
    PASSWD_save_config();
    if (!write_tree(fd) || rename(tmp.c_str(), target.c_str()) != 0) {
        unlink(tmp.c_str());
        return FALSE;
    }
    return TRUE;
}

int main(int argc, char **argv)
{
    proc_arguments(argc, argv);
    g_tick = 1;
    FTIME ticktime = UTIL_ftime();
    g_sys_init = 0;
    atexit(atexit_cleanup);
    UTIL_exit_signal_poll_setup_hup();

    if (!LIBKIV_init("CURSCLIENT")) {
        fprintf(stderr, "%sassertion failed (%s:%i): %s\n", g_dbg_msg_title, __FILE__,
                __LINE__, "LIBKIV_init(\"CURSCLIENT\")");
        exit(1);
    }
    g_sys_init = 1;

    KIVMSG_connect_params cps;
    KIVMSG_init_params(&cps);
    cps.id_str = "CLIENT";
    cps.host_override = g_hostoverride;
    /* Clients send their state on change only: a console started later asks for it. */
    cps.want_state = TRUE;
    if (!INST_connect(&g_lnk, &cps, NULL, NULL, NULL))
        connect_failed();
    g_sys_init = 2;
    wait_for_server();

    /* Read while stderr is still the terminal, so that a broken file is reported there. */
    if (load_conf_file() < 0)
        exit(2);
    if (!DEBUG_preinit() || !IO_init())
        exit(2);
    IO_register_link(&g_lnk);
    g_sys_init = 3;
    start_screen();
    UTIL_startupokay();

    for (;;) {
        KIVMSG_process_messages(&g_lnk, message_proc, nullptr);
        if (!INST_test_connected(&g_lnk) || UTIL_exit_poll() || CURSKEYS_terminal_lost())
            exit(0);
        BOOL short_sleep = CURSKEYS_handle_keys(DEBUG_rawkeypress, distribute_key);
        CURSCLIENT_redraw();
        /* An idle pass pauses 0.2 s, but a key ends the pause: it is handled at once. */
        if (short_sleep)
            UTIL_sched_yield();
        else
            CURSKEYS_wait_key(0.2);
        FTIME now = UTIL_ftime();
        if (now >= ticktime) {
            ticktime = now + 0.2;
            g_tick++;
        }
    }
}
