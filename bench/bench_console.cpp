// Console redraw benchmark: the time of one full redraw pass of the main loop (erase, status
// line, windows, dialogs, every display, debug window, panels, terminal update) with 40
// instrument windows open on an 80x24 screen, and with the station summary, every station
// window and an ORBA window in its largest view open on a 100x30 screen, both in the steady
// state (the terminal gets only what changed) and when the whole screen must be sent again;
// then one optical sizer window showing its 31-bin graph against one skeleton window alone.
// Prints figures.
#include "cursclient.h"
#include "cursdialog.h"
#include "display.h"
#include "mainmenu.h"
#include "passwd.h"
#include "status.h"
#include "wins.h"

#include "net_ds/cutpoints.h"
#include "net_ds/dispaggregator.h"
#include "net_ds/grimm.h"
#include "net_ds/humidograph.h"
#include "net_ds/io.h"
#include "net_ds/log.h"
#include "net_ds/messaging.h"
#include "net_ds/orba3w.h"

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

/* Hands the console a bus message from `src`. */
void deliver(int type, const char *src, const void *data, size_t size)
{
    KIVMSG_proc_msg pm = {};
    pm.msg = NETPACK_find_msg_by_type(type);
    pm.dsd = NETMSG_find_ds_of_type(type);
    pm.src_name = src;
    pm.dest_name = "";
    pm.pds = data;
    pm.ds_size = size;
    DISPLAY_handle_message(&pm);
}

template <class T> void deliver(int type, const T &data)
{
    deliver(type, "KIV-CONTROL", &data, sizeof data);
}

void keys(std::initializer_list<int> list)
{
    for (int k : list)
        if (!CURSDIALOG_keypress(k) && !DISPLAY_distribute_keypress(k))
            MAINMENU_keypress(k);
}

/* The summary and every station window, with values in every row. */
void open_station_windows()
{
    NET_DISPAGGREGATOR_One one = {1, 2, 3, 0.5, 4, 1772409600, 1772409660};
    NET_DISPAGGREGATOR_All all = {one, one, {one, one, one}, {one, one, one}, {one, one, one},
                                  one, one, one, one, one, one, one, 60, "BNCH"};
    deliver(MSG_CUTPOINTS_STATUS, NET_CUTPOINTS_Status{{0}, 1772409600, {1}, 1772411400});
    deliver(MSG_CUTPOINTS_SCANNING, NET_CUTPOINTS_Scanning{TRUE});
    deliver(MSG_DISPAGGREGATOR_ALL, all);
    deliver(MSG_LOG_AVG_CONTAM_FLAGS, NET_LOG_AVG_ContamFlags{7});
    deliver(MSG_LOG_AVG_CONTAMINATION, NET_LOG_AVG_Contamination{TRUE, -1});
    deliver(MSG_HUMIDOGRAPH_SCANNING, NET_HUMIDOGRAPH_Scanning{TRUE});
    deliver(MSG_HUMIDOGRAPH_STATUS,
            NET_HUMIDOGRAPH_Status{{40, 50, 0, 1}, 1772409600, {40, 85, 50, 1}, 1772410500});
    NET_IO_MultiReal io = {};
    for (int i = 0; i < 40; i++) {
        snprintf(io.chans[i].name, sizeof io.chans[i].name, "%c_V%02d", "TUQP"[i % 4], i / 4);
        io.chans[i].val = i;
    }
    io.n = 40;
    deliver(MSG_IO_INSTANT, "IO", &io, sizeof io);
    NETDS_MESSAGE_OneMessage m = {};
    snprintf(m.contents, sizeof m.contents, "the benchmark's message");
    deliver(MSG_MESSAGING_MESSAGE, "OTHER", &m, sizeof m);
    /* The root menu lists the console's four entries, then the windows without a shortcut
     * letter, newest first: the humidograph, the bypass status, the cut-point control and
     * the messaging window. */
    for (int down : {4, 5, 7}) {
        MAINMENU_show_menu();
        for (int i = 0; i < down; i++)
            keys({KEY_DOWN});
        keys({'\n'});
    }
    keys({0x10000 + 'A', KEY_F(1)});
    /* An ORBA window in its largest view (60x15, 40 values). */
    NET_SERVER_InstrumentInfo orba = {};
    snprintf(orba.type, sizeof orba.type, "orba3w");
    snprintf(orba.display_name, sizeof orba.display_name, "ORBA");
    deliver(MSG_SERVER_INSTRUMENTINFO, "ORBA", &orba, sizeof orba);
    NET_ORBA3W_Instant in = {};
    for (int i = 0; i < 10; i++)
        in.in.IB[i] = in.in.IG[i] = in.in.IR[i] = in.in.ID[i] = 123456 + i;
    deliver(MSG_ORBA3W_INSTANT, "ORBA", &in, sizeof in);
    WINS_focus_window(WINS_window_by_uid("orba3w:ORBA"));
    keys({'D'});
}

void announce(int i)
{
    NET_SERVER_InstrumentInfo ii = {};
    snprintf(ii.type, sizeof ii.type, "inst_skel");
    snprintf(ii.display_name, sizeof ii.display_name, "Instrument %02d", i);
    ii.id_ch = char('A' + i % 26);
    char src[32];
    snprintf(src, sizeof src, "INST%02d", i);
    deliver(MSG_SERVER_INSTRUMENTINFO, src, &ii, sizeof ii);
    char ident[64];
    snprintf(ident, sizeof ident, "inst_skel:%s", src);
    WINS_window *w = WINS_window_by_uid(ident);
    WINS_focus_window(w);
    WINS_absolute_move(w, (i * 7) % 50, (i * 3) % 17);
}

/* One window alone on the screen: a skeleton window, or an optical sizer window whose graph
 * shows 31 bins, every one with a bar. */
void open_one_window(bool sizer)
{
    NET_SERVER_InstrumentInfo ii = {};
    snprintf(ii.type, sizeof ii.type, sizer ? "grimm" : "inst_skel");
    snprintf(ii.display_name, sizeof ii.display_name, "One window");
    deliver(MSG_SERVER_INSTRUMENTINFO, "ONE", &ii, sizeof ii);
    if (sizer) {
        NET_GRIMM_Info info;
        NET_GRIMM_Instant in = {};
        for (int i = 0; i < GRIMM_MAX_CHANNELS; i++) {
            info.D[i] = 0.25 * (1 + i);
            in.dN[i] = in.running.dN[i] = 100.0 - i;
        }
        NET_GRIMM_Status st = {TRUE};
        deliver(MSG_GRIMM_STATUS, "ONE", &st, sizeof st);
        deliver(MSG_GRIMM_INFO, "ONE", &info, sizeof info);
        deliver(MSG_GRIMM_INSTANT, "ONE", &in, sizeof in);
    }
    WINS_focus_window(WINS_window_by_uid(sizer ? "grimm:ONE" : "inst_skel:ONE"));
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
    DISPLAY_cleanup();
    resizeterm(30, 100);
    WINS_keypress(KEY_RESIZE);
    DISPLAY_init();
    open_station_windows();
    run(false);
    std::vector<double> station_steady = run(false), station_full = run(true);
    std::vector<double> one[2];
    for (bool sizer : {false, true}) {
        DISPLAY_cleanup();
        DISPLAY_init();
        open_one_window(sizer);
        run(false);
        one[sizer] = run(false);
    }
    DEBUG_cleanup();
    DISPLAY_cleanup();
    MAINMENU_cleanup();
    STATUS_cleanup();
    CURSDIALOG_cleanup();
    WINS_cleanup();
    printf("console redraw pass, %d instrument windows open, %d passes each\n", WINDOWS, PASSES);
    report("steady (changes only)", steady);
    report("full screen sent again", full);
    printf("console redraw pass, summary, station and ORBA windows open at 100x30, "
           "%d passes each\n", PASSES);
    report("steady (changes only)", station_steady);
    report("full screen sent again", station_full);
    printf("console redraw pass, one window open at 100x30, %d passes each\n", PASSES);
    report("skeleton window", one[0]);
    report("optical sizer, 31-bin graph", one[1]);
    return 0;
}
