// Console redraw benchmark: the time of one full redraw pass of the main loop (erase, status
// line, windows, dialogs, every display, debug window, panels, terminal update) with 40
// instrument windows open on an 80x24 screen, both in the steady state (the terminal gets
// only what changed) and when the whole screen must be sent again. Prints figures.
#include "cursclient.h"
#include "cursdialog.h"
#include "display.h"
#include "mainmenu.h"
#include "passwd.h"
#include "status.h"
#include "wins.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The globals of the console's entry point, which the benchmark does not link.
INST_link g_lnk;
CONF_node *g_conf = nullptr;
unsigned long g_tick = 1;
int g_sys_init = 0;
char *g_hostoverride = nullptr;
char *g_conffile = nullptr;
BOOL save_conf_file(void)
{
    return TRUE;
}

namespace {

constexpr int WINDOWS = 40;
constexpr int PASSES = 2000;

void announce(int i)
{
    NET_SERVER_InstrumentInfo ii = {};
    snprintf(ii.type, sizeof ii.type, "inst_skel");
    snprintf(ii.display_name, sizeof ii.display_name, "Instrument %02d", i);
    ii.id_ch = char('A' + i % 26);
    char src[32];
    snprintf(src, sizeof src, "INST%02d", i);
    KIVMSG_proc_msg pm = {};
    pm.msg = NETPACK_find_msg_by_type(MSG_SERVER_INSTRUMENTINFO);
    pm.dsd = NETMSG_find_ds_of_type(MSG_SERVER_INSTRUMENTINFO);
    pm.src_name = src;
    pm.dest_name = "";
    pm.pds = &ii;
    pm.ds_size = sizeof ii;
    DISPLAY_handle_message(&pm);
    char ident[64];
    snprintf(ident, sizeof ident, "inst_skel:%s", src);
    WINS_window *w = WINS_window_by_uid(ident);
    WINS_focus_window(w);
    WINS_absolute_move(w, (i * 7) % 50, (i * 3) % 17);
}

void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    printf("%-34s mean %.3f ms  median %.3f ms  p99 %.3f ms  max %.3f ms\n", what,
           sum / ms.size(), ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
}

std::vector<double> run(bool full_repaint)
{
    std::vector<double> ms;
    for (int i = 0; i < PASSES; i++) {
        if (full_repaint)
            clearok(curscr, TRUE);
        auto t0 = std::chrono::steady_clock::now();
        CURSCLIENT_redraw();
        auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        g_tick++;
    }
    return ms;
}

} // namespace

int main()
{
    setenv("TERM", "xterm-256color", 0);
    setenv("LINES", "24", 1);
    setenv("COLUMNS", "80", 1);
    // The terminal output goes nowhere, so only the console's own work is measured.
    FILE *real = stdout;
    stdout = fopen("/dev/null", "w");
    WINS_init();
    stdout = real;
    CURSDIALOG_init();
    STATUS_init();
    PASSWD_init();
    MAINMENU_init();
    DISPLAY_init();
    DEBUG_init();
    for (int i = 0; i < WINDOWS; i++)
        announce(i);
    run(false); // warm-up
    std::vector<double> steady = run(false), full = run(true);
    DEBUG_cleanup();
    DISPLAY_cleanup();
    MAINMENU_cleanup();
    STATUS_cleanup();
    CURSDIALOG_cleanup();
    WINS_cleanup();
    printf("console redraw pass, %d instrument windows open, %d passes each\n", WINDOWS, PASSES);
    report("steady (changes only)", steady);
    report("full screen sent again", full);
    return 0;
}
