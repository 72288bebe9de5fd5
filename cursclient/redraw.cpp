/* One redraw pass of the console: every part of the screen in its fixed order, then the
 * terminal update. */
#include "cursclient.h"

#include "cursdialog.h"
#include "display.h"
#include "mainmenu.h"
#include "status.h"
#include "wins.h"

#include <curses.h>
#include <panel.h>

void CURSCLIENT_redraw(void)
{
    werase(stdscr);
    STATUS_update();
    WINS_update();
    MAINMENU_update();
    CURSDIALOG_update();
    DISPLAY_update();
    DEBUG_update();
    update_panels();
    doupdate();
}
