// kiv2.eavesdropper: watch and talk to a station serial port through the serial server, beside
// the client that uses it. Start-up ladder, main loop, keys, bottom bar and help.
#include "datafilter.h"
#include "disk.h"
#include "eavesdropper.h"
#include "ser.h"

#include "conf.h"
#include "consts.h"
#include "cursdialog.h"
#include "usage.h"

#include <fcntl.h>
#include <panel.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <unistd.h>

// Starts the subsystems one after another, then runs a single-threaded loop until exit is asked
// for or the terminal is lost. Each pass handles keys, serial traffic and one replay step,
// repaints the whole screen, then yields or sleeps depending on recent activity. A counter of
// finished start-up steps lets the exit handler undo just what was started, so every exit goes
// through exit().
unsigned long g_tick = 1;

namespace {

// Steps finished: 1 library, 2 curses, 3 dialogs, 4 filters, 5 disk, 6 serial. atexit_cleanup
// tests these numbers, so a new step must change both places.
unsigned int g_sys_init = 0;

// A control key's code is its letter's place in the alphabet: D is 4, X is 24.
constexpr int CTRL_D = 4, CTRL_F = 6, CTRL_H = 8, CTRL_N = 14, CTRL_O = 15, CTRL_P = 16,
              CTRL_R = 18, CTRL_X = 24;
constexpr double TICK = 0.2;
/* The idle wait: a key ends it at once; serial traffic is looked for at least this often. */
constexpr int IDLE_WAIT_MS = 50;

void display_help(void);
void show_filter_selection(void)
{
    DATAFILTER_showselection(nullptr, nullptr);
}

const struct {
    int key;
    void (*action)(void);
} g_keys[] = {
    {CTRL_D, DISK_showconfig},        {CTRL_F, show_filter_selection},
    {CTRL_H, display_help},           {KEY_F(1), display_help},
    {CTRL_N, SER_reconnect},          {CTRL_O, SER_show_port_options},
    {CTRL_P, SER_show_port_selector}, {CTRL_R, SER_reset_port},
    {CTRL_X, SER_toggle_exclusive},
};

void distribute_key(int key)
{
    // An open dialog gets the key first, then the table, and the filter last. A key listed in
    // g_keys therefore never reaches the filter as data.
    if (CURSDIALOG_keypress(key))
        return;
    for (const auto &k : g_keys)
        if (k.key == key) {
            k.action();
            return;
        }
    DATAFILTER_keypress(key);
}

void display_help(void)
{
    static const char *const lines[] = {
        "Press ENTER, CTRL-H, or CTRL-W to close this window",
        "      CTRL-C, to quit",
        "      CTRL-P to change serial port",
        "      CTRL-O to change serial port options",
        "      CTRL-F to change data filter",
        "      CTRL-R to reset the serial port",
        "      CTRL-N to reconnect",
        "      CTRL-X to toggle exclusive mode",
        "      CTRL-D to show disk config",
    };
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS, "Help", 32,
                                               nullptr, 0, nullptr, nullptr);
    if (!dlg)
        return;
    // The nine lines take rows 1 to 9 and the button sits on row 11, so more than one extra line
    // means moving the button.
    int y = 1;
    for (const char *line : lines)
        CURSDIALOG_add_label(dlg, 1, y++, 0, 0, line);
    CURSDIALOG_add_button(dlg, 1, 11, 0, EAVES_STYLE_CLOSE, CTRL_H, "CLOSE",
                          CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
}

void draw_bottom_bar(void)
{
    attrset(A_REVERSE);
    mvhline(LINES - 1, 0, ' ', COLS);
    std::string text = std::string("Port: ") + SER_getopenport() +
                       " | Mode: " + DATAFILTER_getselectedname();
    if (SER_getexclusive())
        text += " | Exclusive";
    if (DISK_logging())
        text += " | Logging";
    if (DISK_readingfile())
        text += " | Replaying";
    mvaddnstr(LINES - 1, 0, text.c_str(), COLS);
    // Drawn last so that it covers the end of a long status text. The 12 characters start 13
    // columns from the right edge.
    mvaddstr(LINES - 1, COLS - 13, "Help: CTRL-H");
    attrset(A_NORMAL);
}

void atexit_cleanup(void)
{
    UTIL_atexit_set_signal_mask();
    // Undoes the steps in reverse order. If DISK_init fails the count is still 4, so the filters,
    // dialogs, curses and library are cleaned up, but not the disk or serial units.
    if (g_sys_init > 5)
        SER_cleanup();
    if (g_sys_init > 4)
        DISK_cleanup();
    if (g_sys_init > 3)
        DATAFILTER_cleanup();
    if (g_sys_init > 2)
        CURSDIALOG_cleanup();
    if (g_sys_init > 1)
        endwin();
    if (g_sys_init > 0)
        LIBKIV_cleanup();
    g_sys_init = 0;
}

/* CTRL-\, CTRL-Z, CTRL-S and CTRL-Q are bytes for the device, never signals or flow control
 * that end or freeze the program past its exit handler. */
void start_curses(void)
{
    CURSKEYS_start_terminal();
    curs_set(0);
    attrset(A_NORMAL);
    CURSKEYS_free_control_keys();
}

/* Nothing happened lately: wait for a key, at most a short while. */
void idle_wait(void)
{
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    poll(&p, 1, IDLE_WAIT_MS);
}

void startup_step(BOOL ok)
{
    // exit() runs atexit_cleanup, and the failed step is not yet counted.
    if (!ok)
        exit(2);
    g_sys_init++;
}

} // namespace

int main(int argc, char **argv)
{
    USAGE_on_request(argc, argv,
                     "\n  Watches one station serial port through kiv2.seriald, on this "
                     "terminal; takes no\n  arguments. CTRL-H inside shows its keys.\n");
    // Registered before the first step, so a failure at any later one is unwound too.
    atexit(atexit_cleanup);
    UTIL_exit_signal_poll_setup_hup();
    g_tick = 1;
    FTIME ticktime = UTIL_ftime();
    g_sys_init = 0;

    if (!LIBKIV_init("EAVESDROPPER")) {
        fprintf(stderr, "%sassertion failed (%s:%i): %s\n", g_dbg_msg_title, __FILE__,
                __LINE__, "LIBKIV_init(\"EAVESDROPPER\")");
        exit(1);
    }
    g_sys_init = 1;

    CONF_node *conf = CONF_get_default();
    // Stderr is silenced before curses starts, because stray messages would garble the screen. The
    // library's failure message above has to come earlier to be seen.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDERR_FILENO);
        close(null);
    }
    start_curses();
    g_sys_init = 2;
    startup_step(CURSDIALOG_init());
    startup_step(DATAFILTER_init());
    startup_step(DISK_init());
    startup_step(SER_init(conf));
    if (conf)
        CONF_free(conf);

    int busy = 1;
    for (;;) {
        if (UTIL_exit_poll() || CURSKEYS_terminal_lost())
            exit(0);
        BOOL activity = CURSKEYS_handle_keys(nullptr, distribute_key);
        // The call stands left of || so that it runs even when activity is already TRUE; swapped,
        // a key press would skip the serial work.
        activity = SER_think() || activity;
        activity = DISK_frame() || activity;

        erase();
        DATAFILTER_redraw();
        CURSDIALOG_update();
        draw_bottom_bar();
        update_panels();
        doupdate();

        // After activity the loop keeps yielding through nine quiet passes, and the tenth brings
        // the count to 0 and starts the idle waits.
        if (activity)
            busy = 10;
        else if (busy > 0)
            busy--;
        if (busy)
            sched_yield();
        else
            idle_wait();

        FTIME now = UTIL_ftime();
        if (now >= ticktime) {
            g_tick++;
            // Counted from now, not from the missed deadline, so a pass that comes a second late
            // gives one tick, not five.
            ticktime = now + TICK;
        }
    }
}
