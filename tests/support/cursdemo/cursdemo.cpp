// A test program for the dialog library: opens one scenario's dialog on the terminal and
// writes what the callbacks receive to a log file, one line each, for tests driving it in
// tmux. Usage: cursdemo SCENARIO LOGFILE. An unclaimed 'q' ends it.
#include "cursdialog.h"

#include <cstdio>
#include <cstring>
#include <curses.h>
#include <panel.h>
#include <string>
#include <unistd.h>

namespace {

// Drives one scenario from start to quit in a curses loop. An open function builds the dialog, and
// each round of the loop in main then hands keys to the dialog library through distribute_key and
// redraws the screen. The callbacks report through log_line, which shares the log handle with
// main. The loop ends once distribute_key sets the quit flag, so the log must be open before a
// scenario is, and curses must be running before a dialog is built.
FILE *g_log;
bool g_quit;

void log_line(const std::string &line)
{
    std::fprintf(g_log, "%s\n", line.c_str());
    // A stream to a file is normally buffered, so without the flush a test watching the log would
    // not see the line until much later.
    std::fflush(g_log);
}

// ---- form: entries of each kind and two action buttons ----

void log_verify(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *, const char *text,
                CURSDIALOG_entry_action *)
{
    log_line("verify " + std::string(text));
}

void log_press_close(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *wd, void *,
                     CURSDIALOG_button_action *act)
{
    log_line("pressed " + std::string(CURSDIALOG_getvalue(wd, nullptr, 0)));
    act->close_dialog = TRUE;
}

void log_closed(CURSDIALOG_dialog *, void *user)
{
    log_line("closed " + std::string(static_cast<const char *>(user)));
}

void open_form()
{
    // The user data is a C string for log_closed, and its size 5 counts the four letters of "Form"
    // and the terminating zero.
    CURSDIALOG_dialog *d = CURSDIALOG_create(0, A_BOLD, "Form", 40, "Form", 5, log_closed, nullptr);
    CURSDIALOG_add_entry(d, 1, 1, 30, 2, 0, "Name: ", "", 20, log_verify, nullptr, 0, 0);
    CURSDIALOG_add_entry(d, 1, 2, 30, CURSDIALOG_STYLE_HIDDEN, 0, "Secret: ", "", 20, log_verify,
                         nullptr, 0, 0);
    // The numeric entry has the library's own callback in its verify slot, so log_verify travels
    // inside the parameter block, next to the limits 0 and 100.
    CURSDIALOG_DEFAULT_entry_numeric_param num = {0.0, 100.0, "%.1f", log_verify};
    CURSDIALOG_add_entry(d, 1, 3, 30, 2, 0, "Number: ", "50.0", 10,
                         CURSDIALOG_DEFAULT_entry_numeric, &num, sizeof num, 0);
    CURSDIALOG_add_button(d, 1, 5, 18, 1, 0, "OK", log_press_close, nullptr, 0, 0);
    CURSDIALOG_add_button(d, 19, 5, 18, 1, 0, "Cancel", log_press_close, nullptr, 0, 0);
}

// ---- password: the console's gate, continuation taken and cleared before it runs ----

struct Gate {
    void (*cb)(BOOL ok, void *param);
    void *param;
};

void continuation(BOOL ok, void *)
{
    log_line(ok ? "continuation TRUE" : "continuation FALSE");
}

void gate_verify(CURSDIALOG_dialog *, void *du, CURSDIALOG_widget *, void *, const char *text,
                 CURSDIALOG_entry_action *act)
{
    auto *g = static_cast<Gate *>(du);
    // Clearing cb marks the gate as answered. After "pw" the log gets "continuation TRUE", and a
    // later gate_closed finds cb null and adds just "closed prompt".
    auto cb = g->cb;
    g->cb = nullptr;
    act->close_dialog = TRUE;
    if (cb)
        cb(std::strcmp(text, "pw") == 0, g->param);
}

void gate_closed(CURSDIALOG_dialog *, void *du)
{
    auto *g = static_cast<Gate *>(du);
    // A cb still set here means that no text was submitted, so closing counts as a refusal:
    // "continuation FALSE" comes before "closed prompt".
    auto cb = g->cb;
    g->cb = nullptr;
    if (cb)
        cb(FALSE, g->param);
    log_line("closed prompt");
}

void open_password()
{
    Gate g = {continuation, nullptr};
    // COLS has a value only after initscr. On a terminal 80 columns wide the width is 160 / 3, cut
    // to 53.
    CURSDIALOG_dialog *d = CURSDIALOG_create(0, A_BOLD, "Enter password", 2 * COLS / 3, &g,
                                             sizeof g, gate_closed, nullptr);
    CURSDIALOG_widget *e = CURSDIALOG_add_entry(d, 1, 1, 0, CURSDIALOG_STYLE_HIDDEN, 0, "", "",
                                                63, gate_verify, nullptr, 0, 0);
    CURSDIALOG_force_entry_input(d, e);
}

// ---- big: forty rows and a last button far to the right, on a screen of 24 lines ----

void open_big()
{
    CURSDIALOG_dialog *d = CURSDIALOG_create(0, A_BOLD, "Big", 0, "Big", 4, log_closed, nullptr);
    for (int i = 1; i <= 40; ++i) {
        std::string label = "Item " + std::to_string(i);
        CURSDIALOG_add_button(d, 1, i, 0, 8, 0, label.c_str(), log_press_close, nullptr, 0, 0);
    }
    CURSDIALOG_add_button(d, 100, 41, 0, 3, 0, "Last", log_press_close, nullptr, 0, 0);
}

// ---- menu: a pick list of baud rates ----

int g_baud = 9600;

void baud_changed(void *target, void *)
{
    log_line("baud " + std::to_string(*static_cast<int *>(target)));
}

void open_menu()
{
    // The two arrays run in parallel and the 7 passed below counts both, so a new rate means
    // changing all three together.
    static const int bauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 115200};
    static const char *const names[] = {"1200", "2400", "4800", "9600", "19200", "38400",
                                        "115200"};
    MENUVALUE_create(bauds, names, &g_baud, sizeof g_baud, 7, baud_changed, nullptr, "Baud rate");
}

// ---- keys: no dialog, every key decoded is logged ----

void log_raw(int code)
{
    log_line("raw " + std::to_string(code));
}

void distribute_key(int key)
{
    // A key the dialog takes is neither logged nor tested for quitting, so a claimed 'q' does not
    // end the program. An unclaimed one sets the flag and is still logged, as "key 0x71".
    if (CURSDIALOG_keypress(key))
        return;
    if (key == 'q')
        g_quit = true;
    char hex[32];
    std::snprintf(hex, sizeof hex, "key 0x%x", key);
    log_line(hex);
}

bool open_scenario(const std::string &name)
{
    if (name == "form")
        open_form();
    else if (name == "password")
        open_password();
    else if (name == "big")
        open_big();
    else if (name == "menu")
        open_menu();
    else if (name != "keys")
        return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: %s form|password|big|menu|keys LOGFILE\n", argv[0]);
        return 1;
    }
    // Append mode keeps the lines of earlier runs on the same file.
    g_log = std::fopen(argv[2], "a");
    if (!g_log) {
        std::perror(argv[2]);
        return 1;
    }
    initscr();
    cbreak();
    noecho();
    // Without newline translation, Enter arrives as a carriage return and stays distinct from a
    // line feed.
    nonl();
    curs_set(0);
    set_escdelay(100);
    CURSDIALOG_init();
    std::string scenario = argv[1];
    if (!open_scenario(scenario)) {
        // The terminal is restored first, so that the message lands on the normal screen.
        endwin();
        std::fprintf(stderr, "%s: unknown scenario %s\n", argv[0], argv[1]);
        return 1;
    }
    // Written once the dialog exists but before the first redraw, so it does not promise that the
    // dialog is already visible.
    log_line("ready");
    bool raw = scenario == "keys";
    while (!g_quit) {
        CURSKEYS_handle_keys(raw ? log_raw : nullptr, distribute_key);
        werase(stdscr);
        mvprintw(LINES - 1, 0, "cursdemo %s: %s", scenario.c_str(),
                 CURSDIALOG_active() ? "dialog open" : "no dialog");
        CURSDIALOG_update();
        // The panels are stacked over stdscr in curses' virtual screen, then doupdate sends the
        // differences to the terminal in one go. The order matters, since doupdate shows just what
        // has been staged.
        update_panels();
        doupdate();
        usleep(10000);
    }
    CURSDIALOG_cleanup();
    endwin();
    return 0;
}
