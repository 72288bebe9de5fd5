// The console's units on a curses screen of 80x24 whose output goes nowhere: the window
// manager (placement, focus, moves, sizes, terminal resizes, saved setup), the status line,
// the instrument display pattern with the skeleton display, and the display framework over a
// table of test displays.
#include "test_console_globals.h"

#include "cursdialog.h"
#include "dialog.h"
#include "display.h"
#include "dispgen.h"
#include "instdisp.h"
#include "mainmenu.h"
#include "status.h"
#include "wins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- Test displays ------------------------------------------------------------------------

std::vector<std::string> g_events; // "init X", "cleanup X", "msg X 234", "key X"
std::string g_taker;              // the source name whose display takes keys

// The private data of the test displays. The name is what the callbacks write into g_events, so
// the tests can tell the displays apart.
struct TestDisplay {
    char name[32];
};

BOOL test_init(void *prv, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *d = static_cast<TestDisplay *>(prv);
    // A persistent display belongs to no source and gets null match parameters, so it takes a
    // fixed name.
    UTIL_strncpynt(d->name, mps ? mps->src_name : "persistent", sizeof d->name);
    g_events.push_back(std::string("init ") + d->name);
    return TRUE;
}

// The event is logged before the refusal, so a test can see both that init was tried and that no
// cleanup followed it.
BOOL failing_init(void *, DISPLAY_common_params *, DISPLAY_match_params *, void *)
{
    g_events.push_back("init fails");
    return FALSE;
}

void test_cleanup(void *prv)
{
    g_events.push_back(std::string("cleanup ") + static_cast<TestDisplay *>(prv)->name);
}

// Logs the numeric message type as well as the name, so the tests can check which message came and
// in which order the displays got it.
void test_msg(void *prv, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    g_events.push_back(std::string("msg ") + static_cast<TestDisplay *>(prv)->name + " " +
                       std::to_string(mp->pm->msg->msg));
}

// The key is logged before the answer is given, so displays that refuse it also leave a trace.
// TRUE tells the framework to stop there.
BOOL test_key(void *prv, DISPLAY_common_params *, DISPLAY_keypress *kp, void *)
{
    auto *d = static_cast<TestDisplay *>(prv);
    g_events.push_back(std::string("key ") + d->name + " " + std::to_string(kp->key));
    return g_taker == d->name;
}

// A match display lives from a MSG_LOG_FLUSH from "MATCH" to a MSG_LOG_SWITCHFILES.
void *test_match(void *prv, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    int type = mp->pm->msg->msg;
    // A null prv means that no display exists yet, and the return value then decides whether one
    // is made. Otherwise prv is the living display.
    if (!prv) {
        if (type != MSG_LOG_FLUSH || strcmp(mp->pm->src_name, "MATCH") != 0)
            return nullptr;
        // The table row gives this display a size of 0 and no init, so the match function
        // allocates and names the private data itself.
        auto *d = static_cast<TestDisplay *>(calloc(1, sizeof(TestDisplay)));
        UTIL_strncpynt(d->name, "matched", sizeof d->name);
        g_events.push_back("match creates");
        return d;
    }
    // Returning prv keeps the display and returning null ends it. The source is not looked at
    // here, so a switch of files from another client ends it too.
    return type == MSG_LOG_SWITCHFILES ? nullptr : prv;
}

const DISPLAY_DECL DDCL_test_persistent = {sizeof(TestDisplay), test_init, test_cleanup,
                                           nullptr, test_msg, test_key, nullptr};
const DISPLAY_DECL DDCL_test_failing = {sizeof(TestDisplay), failing_init, test_cleanup,
                                        nullptr, test_msg, test_key, nullptr};
const DISPLAY_DECL DDCL_test_inst = {sizeof(TestDisplay), test_init, test_cleanup, nullptr,
                                     test_msg, test_key, nullptr};
// Size 0 and a null init go together with the match function at the end, which does the work of
// both.
const DISPLAY_DECL DDCL_test_match = {0, nullptr, test_cleanup, nullptr, test_msg, test_key,
                                      test_match};

} // namespace

// The table of this test program, in place of the console's own.
const DISPLAY_DEFN g_display_decls[] = {
    {"test_inst", &DDCL_test_inst},
    {"PERSISTENT_ONE", &DDCL_test_persistent},
    {"PERSISTENT_FAILS", &DDCL_test_failing},
    {"MATCHER", &DDCL_test_match},
    {"failing_inst", &DDCL_test_failing},
    {"inst_skel", &DDCL_inst_skel},
};
// The tests depend on the order of the rows: the first persistent row becomes uid 1 and the
// failing one uses up uid 2, so the first announced display gets 3. Putting another persistent row
// before them shifts these numbers.
const size_t g_n_display_decls = sizeof g_display_decls / sizeof g_display_decls[0];

namespace {

// ---- The screen ----------------------------------------------------------------------------

class Screen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // curses reads the terminal type and size from the environment when it starts, so these
        // three must be set before WINS_init.
        setenv("TERM", "xterm", 1);
        setenv("LINES", "24", 1);
        setenv("COLUMNS", "80", 1);
        // curses keeps the stream it starts with: it gets one that goes nowhere, and the
        // test's own output stays on stdout.
        FILE *real = stdout;
        stdout = fopen("/dev/null", "w");
        ASSERT_TRUE(WINS_init());
        stdout = real;
        // Tests change the screen size, and this puts it back to 24 rows by 80 columns whatever
        // the one before left.
        resizeterm(24, 80);
        STATUS_init();
        MAINMENU_init();
        // The globals outlive a test, so they are emptied here. A class that starts displays must
        // do so after this point, or their init events are lost.
        g_events.clear();
        g_taker.clear();
    }
    // The modules are closed in the reverse order of their start, with the window manager last,
    // since the others own windows or draw on the screen. DISPLAY_cleanup also runs after tests
    // that did not call DISPLAY_init, so it has to cope with that.
    void TearDown() override
    {
        CURSDIALOG_cleanup();
        DISPLAY_cleanup();
        MAINMENU_cleanup();
        STATUS_cleanup();
        WINS_cleanup();
        CONF_free(g_conf);
        // The next test starts without a configuration unless it allocates one, and a stale
        // pointer here would be freed twice.
        g_conf = nullptr;
    }

    static std::pair<int, int> pos(WINS_window *w)
    {
        int x, y;
        // getbegyx is a macro that assigns to its arguments, y first. The pair is turned round to
        // x, y, the order of WINS_absolute_move.
        getbegyx(w->win, y, x);
        return {x, y};
    }
    static std::pair<int, int> size(WINS_window *w)
    {
        int r, c;
        getmaxyx(w->win, r, c);
        // Returned as columns, rows, the order in which WINS_create takes them.
        return {c, r};
    }
    // The text and the bold cells of a screen row as the next refresh would show it.
    static std::string row_text(int row, int from, int n)
    {
        std::string s;
        // A curses cell holds the character together with its attributes, and the mask leaves the
        // character alone.
        for (int x = from; x < from + n; x++)
            s += char(mvinch(row, x) & A_CHARTEXT);
        return s;
    }
    // A row of a window's own surface, the line-drawing characters as their letters.
    static std::string window_row(WINS_window *w, int row)
    {
        std::string s;
        for (int x = 0; x < getmaxx(w->win); x++)
            s += char(mvwinch(w->win, row, x) & A_CHARTEXT);
        return s;
    }
    static bool bold_at(WINDOW *w, int row, int col)
    {
        return (mvwinch(w, row, col) & A_BOLD) != 0;
    }
};

using Pos = std::pair<int, int>;

// ---- Window manager -------------------------------------------------------------------------

TEST_F(Screen, WindowsAreNamedCentredAndHidden)
{
    // The sizes are given as columns, then rows. A window without a name gets a running number as
    // its ident and is not saveable, since such a number would not mean the same window in another
    // run.
    WINS_window *a = WINS_create(nullptr, 20, 10);
    WINS_window *b = WINS_create("", 20, 10);
    WINS_window *c = WINS_create(std::string(80, 'n').c_str(), 10, 5);
    ASSERT_TRUE(a && b && c);
    EXPECT_STREQ(a->ident, "0");
    EXPECT_STREQ(b->ident, "1");
    EXPECT_FALSE(a->saveable);
    EXPECT_EQ(strlen(c->ident), 64u);
    EXPECT_TRUE(c->saveable);
    EXPECT_FALSE(a->visible || a->focused);
    // Centred means (80 - 20) / 2 = 30 across and 12 - 5 = 7 down.
    EXPECT_EQ(pos(a), Pos(30, 7));
    EXPECT_EQ(pos(WINS_create(nullptr, 200, 40)), Pos(0, 0)) << "too big: at the origin";
    // Plain centring would put 23 rows at row 1 and cover the last line, so the window moves up to
    // row 0.
    EXPECT_EQ(pos(WINS_create(nullptr, 10, 23)), Pos(35, 0)) << "clear of the status line";
}

TEST_F(Screen, SavedPlacementIsRestoredWhenWhole)
{
    // The configuration has to be there before WINS_create, which reads the saved place while it
    // makes the window.
    g_conf = CONF_alloc();
    // TRUE, 1 and t count as shown, FALSE and 0 as hidden. An incomplete setup is dropped as a
    // whole: "partial" is centred and hidden although its XPos and Visible are set. A place
    // outside the screen is kept but pulled in, to 80 - 10 = 70 and 23 - 5 = 18.
    struct {
        const char *ident, *x, *y, *visible;
        Pos at;
        bool shown;
    } cases[] = {
        {"shown", "3", "4", "TRUE", {3, 4}, true},
        {"numbered", "5", "6", "1", {5, 6}, true},
        {"hidden", "7", "8", "FALSE", {7, 8}, false},
        {"zero", "7", "8", "0", {7, 8}, false},
        {"partial", "7", "", "TRUE", {35, 10}, false},
        {"offscreen", "79", "30", "t", {70, 18}, true},
    };
    for (const auto &c : cases) {
        CONF_set_va(g_conf, c.x, "Windows", c.ident, "XPos", NULL);
        CONF_set_va(g_conf, c.y, "Windows", c.ident, "YPos", NULL);
        CONF_set_va(g_conf, c.visible, "Windows", c.ident, "Visible", NULL);
    }
    for (const auto &c : cases) {
        WINS_window *w = WINS_create(c.ident, 10, 5);
        EXPECT_EQ(pos(w), c.at) << c.ident;
        EXPECT_EQ(bool(w->visible), c.shown) << c.ident;
        EXPECT_EQ(bool(w->focused), c.shown) << c.ident;
        // A shown window takes the focus only when it is free, so the window is hidden before the
        // next case expects the focus.
        if (c.shown)
            WINS_hide_window(w);
    }
}

TEST_F(Screen, TabWalksTheShownWindowsThatTakeTheFocus)
{
    WINS_window *w[5];
    for (auto &win : w)
        win = WINS_create(nullptr, 10, 3);
    // Window 2 refuses the focus and window 3 is not shown, so Tab has two different reasons to
    // skip.
    w[2]->flags = WINS_FLAG_NO_FOCUS;
    for (int i : {0, 1, 2, 4})
        WINS_show_window(w[i]);
    EXPECT_TRUE(w[0]->focused) << "the first shown window takes the focus";
    std::vector<int> order;
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(WINS_keypress('\t'));
        // The search goes on after a hit, so two windows focused at the same time would make the
        // list too long and fail the comparison.
        for (int j = 0; j < 5; j++)
            if (w[j]->focused)
                order.push_back(j);
    }
    // From window 0 Tab goes to 1, jumps over 2 and 3 to 4, and wraps to 0 and then 1.
    EXPECT_EQ(order, (std::vector<int>{1, 4, 0, 1}));
    EXPECT_TRUE(WINS_keypress(CURSKEYS_BACKTAB));
    EXPECT_TRUE(w[0]->focused);
    EXPECT_TRUE(WINS_keypress(CURSKEYS_BACKTAB));
    EXPECT_TRUE(w[4]->focused) << "backward from the head wraps to the tail";
}

TEST_F(Screen, TabWithOneOrNoFocusedWindowIsTakenAndChangesNothing)
{
    // Tab belongs to the window manager even when there is nothing to walk through, so it reports
    // the key as taken. An ordinary letter is left for others.
    EXPECT_TRUE(WINS_keypress('\t'));
    WINS_window *w = WINS_create(nullptr, 10, 3);
    WINS_show_window(w);
    EXPECT_TRUE(WINS_keypress('\t'));
    EXPECT_TRUE(w->focused);
    EXPECT_FALSE(WINS_keypress('x'));
}

TEST_F(Screen, HidingTheFocusedWindowHandsTheFocusBackward)
{
    WINS_window *summary = WINS_create(nullptr, 80, 23);
    summary->flags = WINS_FLAG_AT_BOTTOM;
    WINS_window *a = WINS_create(nullptr, 10, 3);
    WINS_window *b = WINS_create(nullptr, 10, 3);
    WINS_window *errors = WINS_create(nullptr, 10, 3);
    // The flag is set before the window is shown, because showing is the moment when a free focus
    // is given away.
    errors->flags = WINS_FLAG_NO_FOCUS;
    for (WINS_window *w : {summary, a, b, errors})
        WINS_show_window(w);
    WINS_focus_window(b);
    // Windows are searched backward from the hidden one, so b gives the focus to a, and a to the
    // bottom window.
    WINS_hide_window(b);
    EXPECT_TRUE(a->focused);
    EXPECT_FALSE(b->focused || b->visible);
    WINS_hide_window(a);
    EXPECT_TRUE(summary->focused) << "the bottom window when nothing else can";
    WINS_hide_window(summary);
    // The errors window is still shown but refuses the focus, so nobody has it after the last
    // hand-over.
    EXPECT_FALSE(errors->focused);
    EXPECT_TRUE(errors->visible);
    WINS_show_window(b);
    EXPECT_TRUE(b->focused) << "with no focus, the next shown window takes it";
}

TEST_F(Screen, AWindowThatNeverTakesTheFocusIsShownWithoutIt)
{
    WINS_window *errors = WINS_create(nullptr, 80, 6);
    errors->flags = WINS_FLAG_ON_TOP | WINS_FLAG_NO_FOCUS;
    // This is the first window shown and would take the free focus without its flag.
    WINS_show_window(errors);
    EXPECT_TRUE(errors->visible);
    EXPECT_FALSE(errors->focused);
    WINS_window *a = WINS_create(nullptr, 10, 3);
    WINS_show_window(a);
    EXPECT_TRUE(a->focused) << "the focus was still free";
}

TEST_F(Screen, ArrowsMoveTheFocusedWindowInsideTheScreen)
{
    WINS_window *w = WINS_create(nullptr, 10, 5);
    WINS_window *other = WINS_create(nullptr, 10, 5);
    // The handler answers FALSE without moving anything when its window lacks the focus, so a
    // caller may offer the key elsewhere.
    EXPECT_FALSE(WINS_default_keyhandler(w, KEY_LEFT)) << "not focused";
    WINS_focus_window(w);
    // With 10 columns and 5 rows the window fits up to x = 70 and y = 18, since row 23 belongs to
    // the status line.
    WINS_absolute_move(w, 70, 0);
    // A refused step still counts as a taken key. Only the position tells whether the window
    // moved.
    EXPECT_TRUE(WINS_default_keyhandler(w, KEY_RIGHT));
    EXPECT_EQ(pos(w), Pos(70, 0)) << "the right edge refuses the step";
    EXPECT_TRUE(WINS_default_keyhandler(w, KEY_UP));
    EXPECT_EQ(pos(w), Pos(70, 0));
    WINS_absolute_move(w, 0, 18);
    EXPECT_TRUE(WINS_default_keyhandler(w, KEY_DOWN));
    EXPECT_EQ(pos(w), Pos(0, 18)) << "the status line refuses the step";
    EXPECT_TRUE(WINS_default_keyhandler(w, KEY_UP));
    EXPECT_TRUE(WINS_default_keyhandler(w, KEY_RIGHT));
    EXPECT_EQ(pos(w), Pos(1, 17));
    EXPECT_FALSE(WINS_default_keyhandler(w, 'q'));
    // 27 is the escape key, which hides the focused window.
    EXPECT_TRUE(WINS_default_keyhandler(w, 27));
    EXPECT_FALSE(w->visible);
    (void)other;
}

TEST_F(Screen, DeletingAWindowLeavesOthersOfTheSameNameAlone)
{
    // Names need not be unique, so a delete has to go by the window itself. Deleting by name could
    // release b's surface and leave a behind.
    WINS_window *a = WINS_create("same", 10, 3);
    WINS_window *b = WINS_create("same", 12, 4);
    WINS_focus_window(a);
    WINS_delete(a);
    ASSERT_EQ(WINS_window_by_uid("same"), b);
    WINS_blank_window(b); // b's surface is still its own
    WINS_window_border(b, WINS_ATTR_TEXT);
    EXPECT_EQ(size(b), Pos(12, 4));
    WINS_delete(b);
    EXPECT_EQ(WINS_window_by_uid("same"), nullptr);
}

TEST_F(Screen, NewSizeKeepsThePlaceInsideTheScreen)
{
    WINS_window *w = WINS_create(nullptr, 10, 5);
    WINS_show_window(w);
    WINS_absolute_move(w, 60, 10);
    WINS_set_size(w, 30, 8);
    EXPECT_EQ(size(w), Pos(30, 8));
    // At x = 60 a width of 30 would reach column 90, so the window slides left to 80 - 30 = 50.
    // Its 8 rows still fit at row 10, and y stays.
    EXPECT_EQ(pos(w), Pos(50, 10));
    EXPECT_TRUE(w->visible);
    // A width of 0 is refused as a whole, so the height given with it has no effect either.
    WINS_set_size(w, 0, 8);
    EXPECT_EQ(size(w), Pos(30, 8)) << "an impossible size keeps the window";
}

TEST_F(Screen, TerminalResizeKeepsEveryWindowOnTheScreenAtItsSize)
{
    WINS_window *right = WINS_create(nullptr, 30, 10);
    WINS_window *big = WINS_create(nullptr, 75, 20);
    WINS_window *corner = WINS_create(nullptr, 10, 4);
    WINS_absolute_move(right, 50, 5);
    WINS_absolute_move(corner, 70, 19);
    // resizeterm changes only curses' own idea of the screen. The window manager learns of it from
    // the KEY_RESIZE that follows.
    resizeterm(16, 40);
    EXPECT_TRUE(WINS_keypress(KEY_RESIZE));
    for (WINS_window *w : {right, big, corner}) {
        auto [x, y] = pos(w);
        auto [c, r] = size(w);
        // Of the 16 rows, 15 are left above the status line. A window too big for the screen must
        // stand at 0 in that direction, and the others must fit whole.
        EXPECT_TRUE(x == 0 || x + c <= 40) << x << "+" << c;
        EXPECT_TRUE(y == 0 || y + r <= 15) << y << "+" << r;
    }
    EXPECT_EQ(pos(right), Pos(10, 5));
    // The corner window goes to 40 - 10 = 30 and 15 - 4 = 11, the nearest place where it fits.
    EXPECT_EQ(pos(corner), Pos(30, 11));
    EXPECT_EQ(pos(big), Pos(0, 0));
    resizeterm(24, 80);
    EXPECT_TRUE(WINS_keypress(KEY_RESIZE));
    EXPECT_EQ(size(big), Pos(75, 20)) << "back at the size its display asked for";
    EXPECT_EQ(size(right), Pos(30, 10));
    // Growing the screen gives the size back but not the old place: the window stays at 10, 5
    // where the small screen had put it.
    EXPECT_EQ(pos(right), Pos(10, 5));
}

TEST_F(Screen, SavedSetupHoldsNamedWindowsOnly)
{
    g_conf = CONF_alloc();
    WINS_window *named = WINS_create("inst_skel:S1", 30, 6);
    WINS_create(nullptr, 10, 3);
    WINS_absolute_move(named, 4, 2);
    WINS_show_window(named);
    // Writes the places into g_conf, where the lookups below find them as text.
    WINS_save_window_setup();
    EXPECT_STREQ(CONF_lookup_va(g_conf, "Windows", "inst_skel:S1", "XPos", NULL), "4");
    EXPECT_STREQ(CONF_lookup_va(g_conf, "Windows", "inst_skel:S1", "YPos", NULL), "2");
    EXPECT_STREQ(CONF_lookup_va(g_conf, "Windows", "inst_skel:S1", "Visible", NULL), "TRUE");
    // The unnamed window exists as well, so a single child shows that it was left out.
    EXPECT_EQ(CONF_num_children(CONF_lookup_tree(g_conf, "Windows")), 1);
}

// ---- Status line ---------------------------------------------------------------------------

TEST_F(Screen, StatusLineOrdersCharactersAndBrightensLoggingOnes)
{
    // The entries are sorted by character, not by the order of adding, so B, A, C, A reads AABC.
    // Among equal characters the later one stands first.
    STATUS_addentry('B', FALSE);
    STATUS_entry *a_old = STATUS_addentry('A', FALSE);
    STATUS_addentry('C', TRUE);
    STATUS_entry *a_new = STATUS_addentry('A', TRUE);
    // The screen is blanked first so that the cells read below can only come from this update.
    werase(stdscr);
    STATUS_update();
    EXPECT_EQ(row_text(23, 0, 4), "AABC");
    EXPECT_TRUE(bold_at(stdscr, 23, 0)) << "the later-added A comes first";
    EXPECT_FALSE(bold_at(stdscr, 23, 1));
    EXPECT_FALSE(bold_at(stdscr, 23, 2));
    EXPECT_TRUE(bold_at(stdscr, 23, 3));
    EXPECT_EQ(row_text(23, 46, 5), "UTC: ");
    STATUS_setlogging(a_new, FALSE);
    // The entry is removed by its handle, so of the two A's the older one goes and the rest moves
    // one cell left.
    STATUS_deleteentry(a_old);
    werase(stdscr);
    STATUS_update();
    EXPECT_EQ(row_text(23, 0, 4), "ABC ");
    EXPECT_FALSE(bold_at(stdscr, 23, 0));
}

// A control character in an identifier takes one cell, as in the root menu: the next
// entry keeps its own.
TEST_F(Screen, StatusLineDrawsControlCharactersAsOneCell)
{
    // curses would write this one as two cells and move to the next tab stop for the tab, which
    // would push the B away from its place. Each becomes one question mark instead. As a signed
    // character 0xE9 is -23, so it comes before 1 and 9.
    STATUS_addentry('\x01', FALSE);
    STATUS_addentry('\t', FALSE);
    STATUS_addentry('B', FALSE);
    STATUS_addentry(char(0xE9), FALSE);
    werase(stdscr);
    STATUS_update();
    EXPECT_EQ(row_text(23, 0, 5), "???B ") << "0xE9 sorts first, as a signed character";
}

// Titles and centred rows are bus texts too: a control character draws as a blank, and a
// text wider than the window's inside is cut there, so the corners and the left border of
// the next row stay.
TEST_F(Screen, TitlesAndCentredRowsStayInsideTheBorder)
{
    // Masked line-drawing cells read as letters: l and k are the upper corners, q the horizontal
    // line and x the vertical one.
    const std::string q8(8, 'q');
    // In 24 columns 22 are inside the border. GPS leaves 19 of them, 10 to the left and 9 to the
    // right, so the odd cell goes left. The second text has 6 characters and leaves 8 on both
    // sides, its last one being the blank that replaces the escape character.
    const struct {
        int cols;
        std::string text, top, row;
    } cases[] = {
        {24, "GPS", "l" + q8 + "qqGPS" + q8 + "qk", "x          GPS         x"},
        {24, "A\tB\nC\033", "l" + q8 + "A B C " + q8 + "k", "x        A B C         x"},
        {24, std::string(22, 'n'), "l" + std::string(22, 'n') + "k",
         "x" + std::string(22, 'n') + "x"},
        {24, "Long display name of a GPS receiver", "lLong display name of ak",
         "xLong display name of ax"},
        {25, std::string(23, 'n'), "l" + std::string(23, 'n') + "k",
         "x" + std::string(23, 'n') + "x"},
    };
    for (const auto &c : cases) {
        WINS_window *w = WINS_create(nullptr, c.cols, 4);
        ASSERT_NE(w, nullptr);
        WINS_draw_frame(w, c.text.c_str(), WINS_ATTR_TEXT);
        WINS_center_string(w, c.text.c_str(), 1);
        EXPECT_EQ(window_row(w, 0), c.top) << c.text;
        EXPECT_EQ(window_row(w, 1), c.row) << c.text;
        // curses continues an overlong text on the following row, so a clean row 2 shows that the
        // centred text was cut at the border.
        EXPECT_EQ(window_row(w, 2), "x" + std::string(size_t(c.cols) - 2, ' ') + "x") << c.text;
        WINS_delete(w);
    }
}

TEST_F(Screen, NarrowScreenHasNoClock)
{
    resizeterm(24, 33);
    werase(stdscr);
    STATUS_update();
    // No entries were added, so a wholly blank row means that the clock was left out rather than
    // cut short.
    EXPECT_EQ(row_text(23, 0, 33), std::string(33, ' '));
}

// ---- Display keys and dialog feet -----------------------------------------------------------

std::vector<DWORD> g_menus_opened; // uids the window keys opened a menu for
// Stands in for a display's own menu function and keeps the uid it was given, so the test can
// check both the number of calls and their order.
void record_menu(void *, DWORD uid) { g_menus_opened.push_back(uid); }
int g_applied = 0;
// Counts the runs of the action and asks the dialog to close, as a chosen button does.
void count_apply(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                 CURSDIALOG_button_action *act)
{
    ++g_applied;
    act->close_dialog = TRUE;
}

TEST_F(Screen, DisplayWindowKeysOpenTheMenuOnlyWhileFocused)
{
    g_menus_opened.clear();
    WINS_window *w = WINS_create(nullptr, 10, 5);
    int data = 0;
    // A display may have no window, so null is accepted and the key is not taken.
    EXPECT_FALSE(DIALOG_window_keypress(nullptr, 'm', &data, 7, record_menu));
    EXPECT_FALSE(DIALOG_window_keypress(w, 'm', &data, 7, record_menu)) << "not focused";
    WINS_focus_window(w);
    EXPECT_FALSE(DIALOG_window_keypress(w, 'q', &data, 7, record_menu));
    // An arrow goes through the normal window handling and counts as taken, yet opens no menu.
    EXPECT_TRUE(DIALOG_window_keypress(w, KEY_UP, &data, 7, record_menu)) << "a window key";
    EXPECT_TRUE(DIALOG_window_keypress(w, 'm', &data, 7, record_menu));
    EXPECT_TRUE(DIALOG_window_keypress(w, 'M', &data, 9, record_menu));
    // Two uids for six key presses: m and M each opened one menu with the uid passed to them, and
    // the other four opened none.
    EXPECT_EQ(g_menus_opened, (std::vector<DWORD>{7, 9}));
}

TEST_F(Screen, EnterInAValueDialogFootCancelsAndTheActionRunsOnlyWhenChosen)
{
    g_applied = 0;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Value", 0,
                                               nullptr, 0, nullptr, nullptr);
    ASSERT_NE(dlg, nullptr);
    // The same callback serves the apply button here and the Begin button below, so g_applied
    // shows whether either action ran.
    DIALOG_add_apply_cancel(dlg, 1, 1, 19, 18, count_apply);
    CURSDIALOG_update();
    // The focus starts on Cancel, so a hasty ENTER changes nothing.
    EXPECT_TRUE(CURSDIALOG_keypress('\n'));
    EXPECT_FALSE(CURSDIALOG_active()) << "ENTER on the focused Cancel closes";
    EXPECT_EQ(g_applied, 0);

    dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Value", 0, nullptr, 0, nullptr,
                            nullptr);
    ASSERT_NE(dlg, nullptr);
    DIALOG_add_action_cancel(dlg, 1, 1, 19, 18, "Begin", count_apply);
    CURSDIALOG_update();
    // The action stands to the left of Cancel. One step left and ENTER choose it, and count_apply
    // then closes the dialog.
    EXPECT_TRUE(CURSDIALOG_keypress(KEY_LEFT));
    EXPECT_TRUE(CURSDIALOG_keypress('\n'));
    EXPECT_FALSE(CURSDIALOG_active());
    EXPECT_EQ(g_applied, 1);
}

// ---- Instrument displays and the framework ---------------------------------------------------

class Frame : public Screen {
protected:
    void SetUp() override
    {
        // The base must come first: it empties g_events, and DISPLAY_init starts the persistent
        // displays, whose init events the first framework test expects to find.
        Screen::SetUp();
        DISPLAY_init();
    }
    // Builds a message as the bus would deliver it and hands it straight to the framework. The
    // displays have run when it returns, so a test can read g_events at once. The data is passed
    // by pointer and must live until then.
    void send(int type, const char *src, const void *data = nullptr, size_t size = 0)
    {
        KIVMSG_proc_msg pm = {};
        // The descriptors are looked up by type in the real message tables. The numbers in the
        // events, such as 234 or 151, come from there.
        pm.msg = NETPACK_find_msg_by_type(type);
        pm.dsd = NETMSG_find_ds_of_type(type);
        pm.src_name = src;
        pm.dest_name = "";
        pm.pds = data;
        pm.ds_size = size;
        DISPLAY_handle_message(&pm);
    }
    // Announces an instrument of the given type from the given source. The type chooses the row of
    // the display table, and an id of 0 means no status character.
    void announce(const char *src, const char *type, const char *display_name = "Skeleton",
                  char id = 'S')
    {
        NET_SERVER_InstrumentInfo ii = {};
        UTIL_strncpynt(ii.type, type, sizeof ii.type);
        UTIL_strncpynt(ii.display_name, display_name, sizeof ii.display_name);
        ii.id_ch = id;
        send(MSG_SERVER_INSTRUMENTINFO, src, &ii, sizeof ii);
    }
    // Sends the logging state of one source; displays of other sources have to ignore it.
    void log_info(const char *src, bool enabled)
    {
        NET_LOG_Info li = {BOOL(enabled)};
        send(MSG_LOG_INFO, src, &li, sizeof li);
    }
    std::vector<std::string> events_starting(const std::string &prefix)
    {
        std::vector<std::string> out;
        // rfind from position 0 can match only at the start, so this is a prefix test that does
        // not search the rest of the string.
        for (const auto &e : g_events)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }
};

using Events = std::vector<std::string>;

TEST_F(Frame, PersistentDisplaysStartFirstAndAFailedInitLeavesNone)
{
    // The exact list also shows that the failed init was not followed by a cleanup.
    EXPECT_EQ(g_events, (Events{"init persistent", "init fails"}));
    EXPECT_NE(DISPLAY_privatedata_by_uid(1), nullptr);
    EXPECT_EQ(DISPLAY_privatedata_by_uid(2), nullptr) << "the failed display took uid 2";
    announce("I1", "test_inst");
    // A uid is not given out again after a failure, so the first announced display gets 3.
    EXPECT_NE(DISPLAY_privatedata_by_uid(3), nullptr);
}

TEST_F(Frame, EachSourceGetsItsDisplaysOnceAndLosesThemWhenItEnds)
{
    announce("I1", "test_inst");
    // A client may announce itself again, and the second announcement must not start a second
    // display.
    announce("I1", "test_inst");
    announce("I2", "test_inst");
    announce("I3", "TEST_INST");    // case counts
    announce("I4", "PERSISTENT_ONE"); // persistent and match rows are never announced
    announce("I5", "MATCHER");
    announce("I6", "failing_inst");
    // I3 to I6 leave no entry here. The failing one was tried, but its event reads "init fails"
    // and does not have this prefix.
    EXPECT_EQ(events_starting("init I"), (Events{"init I1", "init I2"}));
    EXPECT_NE(DISPLAY_by_name("I1"), nullptr);
    EXPECT_EQ(DISPLAY_by_name("I6"), nullptr);

    g_events.clear();
    send(MSG_NOTIFY_CLIENT_TERMINATE, "");
    send(MSG_NOTIFY_CLIENT_TERMINATE, "I1");
    EXPECT_EQ(events_starting("cleanup"), Events{"cleanup I1"});
    EXPECT_EQ(DISPLAY_by_name("I1"), nullptr);
    EXPECT_NE(DISPLAY_by_name("I2"), nullptr);

    // A restarted client gets a new uid, so something that still holds the old one, such as an
    // open menu, finds nothing instead of the new display.
    DWORD old_uid = DISPLAY_by_name("I2")->uid;
    send(MSG_NOTIFY_CLIENT_TERMINATE, "I2");
    announce("I2", "test_inst");
    EXPECT_EQ(DISPLAY_privatedata_by_uid(old_uid), nullptr) << "a restarted client";
    EXPECT_NE(DISPLAY_by_name("I2")->uid, old_uid);
}

TEST_F(Frame, AnnouncedAndMatchedDisplaysSeeTheMessageThatMadeThem)
{
    announce("I1", "test_inst");
    // The display is made first and the message is handed out afterwards, so the newcomer sees its
    // own announcement.
    EXPECT_EQ(events_starting("msg I1"), Events{"msg I1 234"});
    g_events.clear();
    send(MSG_LOG_FLUSH, "MATCH");
    // The match functions run before the message is distributed. The new display is at the end of
    // the list, so it gets the message last.
    EXPECT_EQ(g_events, (Events{"match creates", "msg persistent 151", "msg I1 151",
                                "msg matched 151"}));
    g_events.clear();
    send(MSG_LOG_FLUSH, "OTHER");
    // The source matters only for making the display; once alive it gets this type from others
    // too.
    EXPECT_EQ(events_starting("msg matched"), Events{"msg matched 151"});
    g_events.clear();
    send(MSG_LOG_SWITCHFILES, "OTHER");
    send(MSG_LOG_INFO, "OTHER");
    // The message that ends a display still reaches it, and the LOG_INFO after it does not.
    EXPECT_EQ(events_starting("msg matched"), Events{"msg matched 161"});
    EXPECT_EQ(events_starting("cleanup"), Events{"cleanup matched"});
}

TEST_F(Frame, KeysGoInListOrderUntilADisplayTakesThem)
{
    announce("I1", "test_inst");
    announce("I2", "test_inst");
    g_taker = "I1";
    EXPECT_TRUE(DISPLAY_distribute_keypress('k'));
    EXPECT_EQ(g_events.back(), "key I1 107");
    // 107 is the code of k. I2 stands after I1 in the list and is not asked any more.
    EXPECT_EQ(events_starting("key"), (Events{"key persistent 107", "key I1 107"}));
    g_events.clear();
    g_taker.clear();
    EXPECT_FALSE(DISPLAY_distribute_keypress('k'));
    // With no taker the key passes through the persistent display, I1 and I2, and is then reported
    // as not taken.
    EXPECT_EQ(events_starting("key").size(), 3u);
}

TEST_F(Frame, SkeletonWindowCharacterAndMenuEntryFollowItsClient)
{
    announce("SKEL1", "inst_skel", "Skeleton one", 'K');
    // The window's name is made of the type and the source, so two clients of one type keep
    // separate saved places.
    WINS_window *w = WINS_window_by_uid("inst_skel:SKEL1");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(size(w), Pos(30, 6));
    EXPECT_FALSE(w->visible);

    werase(stdscr);
    STATUS_update();
    EXPECT_EQ(row_text(23, 0, 1), "K");
    EXPECT_TRUE(bold_at(stdscr, 23, 0)) << "logging until the client says otherwise";
    // The logging state is matched by source. Without that, one client's message would dim the
    // characters of the others.
    log_info("OTHER", false);
    STATUS_update();
    EXPECT_TRUE(bold_at(stdscr, 23, 0)) << "another source's logging state";
    log_info("SKEL1", false);
    STATUS_update();
    EXPECT_FALSE(bold_at(stdscr, 23, 0));
    log_info("SKEL1", true);
    STATUS_update();
    EXPECT_TRUE(bold_at(stdscr, 23, 0));

    EXPECT_FALSE(DISPLAY_distribute_keypress('m')) << "unfocused displays take no keys";
    // The menu entry was made for K and answers to a small k, so case does not count. It shows the
    // window and gives it the focus.
    EXPECT_TRUE(MAINMENU_keypress(CURSKEYS_ALT('k')));
    EXPECT_TRUE(w->focused);
    // The frame is drawn on update, so this has to run before the title and border cells are read.
    DISPLAY_update();
    std::string title;
    for (int x = 0; x < 30; x++)
        title += char(mvwinch(w->win, 0, x) & A_CHARTEXT);
    EXPECT_NE(title.find("Skeleton one"), std::string::npos) << title;
    EXPECT_TRUE(bold_at(w->win, 0, 0)) << "focused border";

    EXPECT_TRUE(DISPLAY_distribute_keypress('M'));
    EXPECT_TRUE(CURSDIALOG_active());
    // The border colour is chosen while drawing, so the window must be drawn again after the
    // dialog opened.
    DISPLAY_update();
    EXPECT_FALSE(bold_at(w->win, 0, 0)) << "no focus colour under a dialog";
    // The first menu entry hides the window, and the dialog closes with it.
    EXPECT_TRUE(CURSDIALOG_keypress('1'));
    EXPECT_FALSE(CURSDIALOG_active());
    EXPECT_FALSE(w->visible);

    // The end of the client takes away the window, the status character and the menu entry
    // together. One left behind would point to a display that is gone.
    send(MSG_NOTIFY_CLIENT_TERMINATE, "SKEL1");
    EXPECT_EQ(WINS_window_by_uid("inst_skel:SKEL1"), nullptr);
    werase(stdscr);
    STATUS_update();
    EXPECT_EQ(row_text(23, 0, 1), " ");
    EXPECT_FALSE(MAINMENU_keypress(CURSKEYS_ALT('k')));
}

TEST_F(Frame, HideButtonOfAGoneDisplayOnlyClosesTheMenu)
{
    announce("SKEL1", "inst_skel", "Skeleton one", 'K');
    // Shows and focuses the window, without which the m below would not open the menu.
    MAINMENU_keypress(CURSKEYS_ALT('K'));
    ASSERT_TRUE(DISPLAY_distribute_keypress('m'));
    send(MSG_NOTIFY_CLIENT_TERMINATE, "SKEL1");
    // A new display of the same type is made while the old menu is open. The button must not take
    // it for the one it was opened for.
    announce("SKEL2", "inst_skel", "Skeleton two", 0);
    EXPECT_TRUE(CURSDIALOG_keypress('1'));
    EXPECT_FALSE(CURSDIALOG_active());
}

TEST_F(Frame, InstrumentWithoutIdentifierHasNoCharacterButAMenuEntry)
{
    announce("SKEL1", "inst_skel", "Quiet", 0);
    werase(stdscr);
    STATUS_update();
    // The identifier is 0, so the status line shows nothing. The display itself is made as usual,
    // as its window shows.
    EXPECT_EQ(row_text(23, 0, 1), " ");
    ASSERT_NE(WINS_window_by_uid("inst_skel:SKEL1"), nullptr);
    log_info("SKEL1", false); // no character to change: nothing breaks
}

TEST_F(Frame, NoCommsBlinksWithTheTick)
{
    // The head is used directly here, without the framework, so this test has to call
    // INSTDISP_init and INSTDISP_cleanup itself.
    INSTDISP_head h = {};
    DISPLAY_match_params mps = {"B1", "inst_skel", "Blinker", 'b'};
    ASSERT_TRUE(INSTDISP_init(&h, &mps, 30, 6));
    std::vector<bool> bright;
    for (unsigned long tick = 0; tick < 8; tick++) {
        // The blinking depends on the global tick alone, so setting it by hand gives the whole
        // pattern without waiting.
        g_tick = tick;
        INSTDISP_draw_frame(&h);
        INSTDISP_draw_nocomms(&h, 4);
        // The 8 characters of NO COMMS are centred in the 28 inside the border, so N stands at 1 +
        // 10 = 11. It is there in the dim phase as well; only the brightness changes.
        EXPECT_EQ(char(mvwinch(h.win->win, 4, 11) & A_CHARTEXT), 'N');
        bright.push_back(bold_at(h.win->win, 4, 11));
    }
    // The brightness changes after two ticks, so a full cycle takes four.
    EXPECT_EQ(bright, (std::vector<bool>{true, true, false, false, true, true, false, false}));
    // Must run while curses is still up, before TearDown closes the window manager.
    INSTDISP_cleanup(&h);
    EXPECT_EQ(h.win, nullptr);
    // The tick is shared with the other tests, so it is not left at the last value of the loop.
    g_tick = 1;
}

} // namespace
