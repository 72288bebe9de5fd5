/* The debug window: the last bus messages, raw keys and stderr lines of the running console.
 * stderr becomes a pipe before curses starts; the library's file layer reads it on its own
 * thread, and the main loop takes the complete lines each pass. The pipe's write end is
 * non-blocking, so a writer never waits for the main loop (which may itself be the writer):
 * what does not fit is lost, and the losses are counted and shown. */
#include "cursclient.h"

#include "cursdialog.h"
#include "kivfile.h"
#include "wins.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

/* The window fills an 80-column screen, so that a message row shows its names whole. A
 * row holds at most ROW characters; a stderr line is read into at most LINE bytes. */
constexpr int WIDTH = 80, HEIGHT = 19;
constexpr int RING = 4, ROW = WIDTH - 2, LINE = 70;

struct DEBUG_keyevent {
    int key;
    FTIME tm; /* 0: empty slot */
};

int g_stderr_fh = -1;       /* read end of the stderr pipe */
int g_terminal_stderr = -1; /* the stderr the console was started with */
char g_stderr_buffer[RING][ROW + 1];
int g_stderr_buffer_next = 0;
unsigned long g_stderr_dropped = 0;
char g_dmsg_buffer[RING][ROW + 1];
int g_dmsg_buffer_next = 0;
DEBUG_keyevent g_debug_keys[RING];
int g_debug_last_interp_key = 0;
WINS_window *g_debug_window = nullptr;

char shown_char(int key)
{
    int c = key & 0x7f;
    return isprint(c) ? char(c) : ' ';
}

void take_stderr_lines()
{
    while (g_stderr_fh >= 0 && KIVFILE_read_offsetof(g_stderr_fh, "\n") >= 0) {
        char *slot = g_stderr_buffer[g_stderr_buffer_next];
        int n = KIVFILE_readuntil_int(g_stderr_fh, slot, LINE, "\n", 1);
        /* A line longer than a slot is taken cut to the slot, as the window shows it. */
        if (n < 0 && errno != EMSGSIZE)
            break;
        g_stderr_buffer_next = (g_stderr_buffer_next + 1) % RING;
    }
    if (ferror(stderr)) {
        g_stderr_dropped++;
        clearerr(stderr);
    }
}

void separator(int row, const char *title, int attr)
{
    WINDOW *w = g_debug_window->win;
    mvwaddch(w, row, 0, ACS_LTEE | attr);
    mvwhline(w, row, 1, ACS_HLINE | attr, WIDTH - 2);
    mvwaddch(w, row, WIDTH - 1, ACS_RTEE | attr);
    wattrset(w, attr);
    WINS_center_string(g_debug_window, title, row);
}

/* Bus names and stderr lines come from anywhere; their control characters show as blanks. */
void ring_rows(int first_row, const char (*ring)[ROW + 1], int next)
{
    for (int i = 0; i < RING; i++)
        WINS_put_text(g_debug_window, first_row + i, 1, ring[(next + i) % RING], ROW);
}

void clock_row(FTIME now)
{
    double whole = std::floor(now);
    time_t t = time_t(whole);
    struct tm tm;
    localtime_r(&t, &tm);
    mvwprintw(g_debug_window->win, 1, 1, "Time: %.4f - %04d-%02d-%02d %02d:%02d:%02d.%04d", now,
              tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
              int((now - whole) * 10000));
}

void key_rows()
{
    WINDOW *w = g_debug_window->win;
    mvwprintw(w, 2, 1, "Last interpreted keystoke: '%c' - 0x%08X %d",
              shown_char(g_debug_last_interp_key), unsigned(g_debug_last_interp_key),
              g_debug_last_interp_key);
    for (int i = 0; i < RING; i++) {
        const DEBUG_keyevent &k = g_debug_keys[RING - 1 - i];
        if (k.tm != 0)
            mvwprintw(w, 4 + i, 1, "%.4f - '%c' - 0x%08X %d", k.tm, shown_char(k.key),
                      unsigned(k.key), k.key);
    }
}

void draw()
{
    int frame = WINS_frame_attr(g_debug_window);
    WINDOW *w = g_debug_window->win;
    wattrset(w, WINS_ATTR_TEXT);
    WINS_blank_window(g_debug_window);
    WINS_window_border(g_debug_window, frame);
    wattrset(w, frame);
    WINS_center_string(g_debug_window, "Debug", 0);
    wattrset(w, WINS_ATTR_TEXT);
    clock_row(UTIL_ftime());
    key_rows();
    ring_rows(9, g_dmsg_buffer, g_dmsg_buffer_next);
    ring_rows(14, g_stderr_buffer, g_stderr_buffer_next);
    separator(3, "Keystokes", frame);
    separator(8, "Messages", frame);
    char title[48] = "Standard Error";
    if (g_stderr_dropped)
        snprintf(title, sizeof title, "Standard Error (%lu lost)", g_stderr_dropped);
    separator(13, title, frame);
}

void report_failure(const char *what, int err, int line)
{
    fprintf(stderr, "%s%s: %s (%s:%i)\n", g_dbg_msg_title, what, strerror(err), __FILE__, line);
}

} // namespace

BOOL DEBUG_preinit(void)
{
    memset(g_stderr_buffer, 0, sizeof g_stderr_buffer);
    memset(g_dmsg_buffer, 0, sizeof g_dmsg_buffer);
    memset(g_debug_keys, 0, sizeof g_debug_keys);
    g_stderr_buffer_next = g_dmsg_buffer_next = 0;
    g_debug_last_interp_key = 0;
    g_stderr_dropped = 0;
    int fds[2];
    if (pipe(fds) != 0) {
        report_failure("Failed to create pipe", errno, __LINE__);
        return FALSE;
    }
    g_terminal_stderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (g_terminal_stderr < 0 || dup2(fds[1], 2) < 0) {
        int err = errno;
        close(fds[0]);
        close(fds[1]);
        report_failure("Failed to redirect stderr", err, __LINE__);
        return FALSE;
    }
    close(fds[1]);
    fcntl(2, F_SETFL, fcntl(2, F_GETFL) | O_NONBLOCK);
    if (!KIVFILE_associate_fh(fds[0], KIVFILE_READ)) {
        dup2(g_terminal_stderr, 2); /* so that the failure reaches the terminal */
        close(fds[0]);
        fprintf(stderr, "%sError associating stderr (%s:%i)\n", g_dbg_msg_title, __FILE__,
                __LINE__);
        return FALSE;
    }
    g_stderr_fh = fds[0];
    return TRUE;
}

BOOL DEBUG_init(void)
{
    g_debug_window = WINS_create(nullptr, WIDTH, HEIGHT);
    return g_debug_window ? TRUE : FALSE;
}

/* stderr goes back to the terminal, so that whatever the exit handler's later stages
 * report is seen once curses has ended. */
void DEBUG_cleanup(void)
{
    if (g_stderr_fh >= 0) {
        KIVFILE_close(g_stderr_fh);
        if (g_terminal_stderr >= 0)
            dup2(g_terminal_stderr, 2);
        else
            close(2);
        g_stderr_fh = -1;
    }
    if (g_terminal_stderr >= 0) {
        close(g_terminal_stderr);
        g_terminal_stderr = -1;
    }
    WINS_delete(g_debug_window);
    g_debug_window = nullptr;
}

BOOL DEBUG_handle_message(KIVMSG_proc_msg *pm)
{
    DEBUG_message_row(pm, UTIL_ftime(), g_dmsg_buffer[g_dmsg_buffer_next],
                      sizeof g_dmsg_buffer[0]);
    g_dmsg_buffer_next = (g_dmsg_buffer_next + 1) % RING;
    return FALSE;
}

void DEBUG_message_row(const KIVMSG_proc_msg *pm, FTIME now, char *out, size_t size)
{
    char num[32];
    snprintf(num, sizeof num, "%0.1f", now);
    std::string time = num;
    snprintf(num, sizeof num, "0x%08X", unsigned(pm->flags));
    std::string names = std::string(",") + (pm->msg ? pm->msg->name : "") + "," +
                        (pm->dest_name ? pm->dest_name : "") + "," +
                        (pm->src_name ? pm->src_name : "") + "," + num;
    std::string address;
    if (pm->dsd && pm->dsd->name) {
        names += std::string(",(") + pm->dsd->name + ")";
        snprintf(num, sizeof num, "0x%08lx", (unsigned long)pm->pds);
        address = num;
    }
    /* Where the row is too long the numbers give way, not the names: first the data
     * address (cut at the window's edge), then the time's leading digits ('~' marks the
     * cut; the window's top row shows the whole clock). */
    if (size == 0)
        return;
    size_t width = std::min(size - 1, size_t(ROW));
    std::string row = time + names + address;
    if (row.size() > width && time.size() + names.size() > width &&
        names.size() + 2 <= width) {
        size_t keep = width - names.size() - 1;
        row = "~" + time.substr(time.size() - keep) + names;
    }
    UTIL_strncpynt(out, row.c_str(), width + 1);
}

void DEBUG_rawkeypress(int key)
{
    if (key == KEY_F(5))
        WINS_focus_window(g_debug_window);
    memmove(&g_debug_keys[1], &g_debug_keys[0], sizeof g_debug_keys[0] * (RING - 1));
    g_debug_keys[0] = {key, UTIL_ftime()};
}

void DEBUG_interpkeypress(int key)
{
    g_debug_last_interp_key = key;
}

BOOL DEBUG_keypress(int key)
{
    return WINS_default_keyhandler(g_debug_window, key);
}

void DEBUG_update(void)
{
    take_stderr_lines();
    if (g_debug_window)
        draw();
}

const char *DEBUG_stderr_line(int age)
{
    if (age < 0 || age >= RING)
        return "";
    return g_stderr_buffer[(g_stderr_buffer_next + age) % RING];
}

unsigned long DEBUG_stderr_dropped(void)
{
    return g_stderr_dropped;
}
