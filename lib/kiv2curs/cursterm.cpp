// The terminal modes of the programs that read keys with CURSKEYS_handle_keys.
#include "cursdialog.h"

#include <curses.h>
#include <termios.h>
#include <unistd.h>

void CURSKEYS_start_terminal(void)
{
    initscr();
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
}

BOOL CURSKEYS_free_control_keys(void)
{
    struct termios t;
    if (tcgetattr(STDIN_FILENO, &t) != 0)
        return FALSE;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    t.c_cc[VLNEXT] = _POSIX_VDISABLE;
    t.c_cc[VDISCARD] = _POSIX_VDISABLE;
    t.c_iflag &= ~(tcflag_t)(IXON | IXOFF);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0)
        return FALSE;
    def_prog_mode(); // curses restores these modes after a suspension of its own
    return TRUE;
}
