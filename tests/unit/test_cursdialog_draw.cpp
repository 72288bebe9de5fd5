// Drawing of dialogs on a curses screen that writes to /dev/null: the composed screen is
// read back cell by cell, attributes included, after each pass.
#include "cursdialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <curses.h>
#include <panel.h>

// The panel library keeps one record for stdscr from the first panel to the end of the
// process; the leak checker is told so. That the dialogs give back their own panels is
// checked after every test instead.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:new_panel\n";
}

namespace {

// Each test gets its own curses screen, so nothing drawn by one test can show up in the next.
// Tests create dialogs, call pass() to compose them and then read the result through cell(), row()
// or find_row(). They needn't close their dialogs: TearDown() has the library drop whatever is
// still open.
class CursDialogDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keys reach the dialogs only through CURSDIALOG_keypress(); the input stream is there
        // because newterm() needs one.
        out_ = std::fopen("/dev/null", "w");
        in_ = std::fopen("/dev/null", "r");
        ASSERT_TRUE(out_ && in_);
        screen_ = newterm("xterm", out_, in_);
        ASSERT_NE(screen_, nullptr);
        // Fixes the size whatever the environment or the terminal description says. The literal
        // rows 11, 22 and 23 and the 80-character background row in the tests depend on it.
        resize_term(24, 80);
        ASSERT_TRUE(CURSDIALOG_init());
    }
    void TearDown() override
    {
        // The dialogs go while their screen still exists. panel_below() with a null argument gives
        // the topmost panel, so null means that the deck is empty. The streams are closed last
        // because the screen writes to them until delscreen().
        CURSDIALOG_cleanup();
        EXPECT_EQ(panel_below(nullptr), nullptr) << "every dialog's panel is gone";
        endwin();
        delscreen(screen_);
        std::fclose(out_);
        std::fclose(in_);
    }

    // One pass as the programs run it: their own drawing, the dialogs, the refresh.
    static void pass()
    {
        // The order decides what covers what. The program's own drawing goes to the virtual screen
        // first, update_panels() then lays the dialogs' panels over it, and doupdate() sends the
        // sum once. Row 11 is filled because a centred three-row dialog takes rows 10 to 12 of 24
        // and so must cover part of it.
        werase(stdscr);
        mvwaddstr(stdscr, 11, 0, std::string(80, '#').c_str());
        wnoutrefresh(stdscr);
        CURSDIALOG_update();
        update_panels();
        doupdate();
    }
    // curscr holds what curses believes the terminal shows, so the value is only as new as the
    // last doupdate(). A test has to call pass() after a change before it reads cells.
    static chtype cell(int y, int x) { return mvwinch(curscr, y, x); }
    static std::string row(int y)
    {
        std::string text;
        // The mask drops colours, attributes and the alternate character set flag. Line drawing
        // cells therefore come out as their plain letters, such as 'l' for the upper left corner,
        // 'k' for the upper right and 'x' for a vertical line.
        for (int x = 0; x < COLS; ++x)
            text += static_cast<char>(cell(y, x) & A_CHARTEXT);
        return text;
    }
    static int find_row(const std::string &text)
    {
        // Searches from the top and returns the first match, so a text that occurs twice gives the
        // upper row. The -1 for no match is no valid row; tests assert on it before they use the
        // result as one.
        for (int y = 0; y < LINES; ++y)
            if (row(y).find(text) != std::string::npos)
                return y;
        return -1;
    }
    static void keys(std::initializer_list<int> ks)
    {
        // Only the dialogs' state changes here; the screen shows it after the next pass().
        for (int k : ks)
            CURSDIALOG_keypress(k);
    }

    FILE *out_ = nullptr, *in_ = nullptr;
    SCREEN *screen_ = nullptr;
};

// A_BOLD is passed as the focus attribute, which the reverse video test looks for. Width 0 leaves
// the width to the title and the widgets.
CURSDIALOG_dialog *plain(const char *title, int width = 0)
{
    return CURSDIALOG_create(0, A_BOLD, title, width, nullptr, 0, nullptr, nullptr);
}

TEST_F(CursDialogDraw, DialogFloatsAboveTheProgramAndLeavesWhenClosed)
{
    CURSDIALOG_dialog *d = plain("Disk operations");
    CURSDIALOG_add_button(d, 1, 1, 0, 2, 0, "Flush buffers", nullptr, nullptr, 0, 0);
    pass();
    int y = find_row("Disk operations");
    ASSERT_GE(y, 0);
    EXPECT_NE(row(y + 1).find("Flush buffers"), std::string::npos);
    EXPECT_EQ(find_row(std::string(80, '#')), -1) << "the dialog covers part of the row";
    // The pass after the close has to bring back the covered part of row 11, which shows that no
    // cell of the dialog stays on the screen.
    CURSDIALOG_close(d);
    pass();
    EXPECT_EQ(find_row("Disk operations"), -1);
    EXPECT_EQ(row(11), std::string(80, '#'));
}

// A title takes one cell per byte, as labels do: a control or 8-bit character shows as '?',
// so the top border and the left border of the next row stay where they are.
TEST_F(CursDialogDraw, TitleCharactersThatAreNoTextShowAsQuestionMarks)
{
    // Nine bytes have to give nine cells. Written raw, the tab would advance by several cells and
    // the newline would leave the row, so the border would no longer line up.
    CURSDIALOG_dialog *d = plain("Neph\tA\nB\xe9");
    CURSDIALOG_add_button(d, 1, 1, 0, 2, 0, "1 Hide window", nullptr, nullptr, 0, 0);
    pass();
    int y = find_row(" Neph?A?B? ");
    ASSERT_GE(y, 0) << row(11);
    std::string top = row(y), next = row(y + 1);
    // The corners are searched in the title row, where the background is blank. The next row is
    // row 11, with '#' on both sides of the dialog, so its borders are checked at the columns
    // found here.
    size_t left = top.find_first_not_of(' '), right = top.find_last_not_of(' ');
    EXPECT_EQ(top[left], 'l');
    EXPECT_EQ(top[right], 'k');
    EXPECT_EQ(next[left], 'x');
    EXPECT_EQ(next[right], 'x');
}

TEST_F(CursDialogDraw, FocusIsShownInReverseVideo)
{
    CURSDIALOG_dialog *d = plain("Confirm");
    // Two 18-wide buttons at columns 1 and 19 stand side by side without overlap, so both captions
    // are in one row.
    CURSDIALOG_add_button(d, 1, 1, 18, 1, 0, "Yes", nullptr, nullptr, 0, 0);
    CURSDIALOG_widget *no = CURSDIALOG_add_button(d, 19, 1, 18, 1, 0, "No", nullptr, nullptr, 0, 0);
    // The focus is put on the second button so that the test can't pass merely because the first
    // widget has it by default.
    CURSDIALOG_force_widget_focus(d, no);
    pass();
    int y = find_row("< Yes >");
    ASSERT_GE(y, 0);
    int yes_x = static_cast<int>(row(y).find("< Yes >"));
    int no_x = static_cast<int>(row(y).find("< No >"));
    EXPECT_FALSE(cell(y, yes_x) & A_REVERSE);
    EXPECT_TRUE(cell(y, no_x) & A_REVERSE);
    EXPECT_TRUE(cell(y, no_x) & A_BOLD) << "in the focus attribute";
    // Steps back from No to Yes. Both cells are read again, as the old focus must lose its mark
    // when the new one gets it.
    keys({CURSKEYS_BACKTAB});
    pass();
    EXPECT_TRUE(cell(y, yes_x) & A_REVERSE);
    EXPECT_FALSE(cell(y, no_x) & A_REVERSE);
}

TEST_F(CursDialogDraw, HiddenEntryShowsNothingOfItsText)
{
    CURSDIALOG_dialog *d = plain("Enter password", 53);
    CURSDIALOG_widget *e = CURSDIALOG_add_entry(d, 1, 1, 0, CURSDIALOG_STYLE_HIDDEN, 0, "", "",
                                                63, nullptr, nullptr, 0, 0);
    // Starts the input in the entry, so that the characters that follow go into its text.
    CURSDIALOG_force_entry_input(d, e);
    for (char c : std::string("hunter2"))
        CURSDIALOG_keypress(c);
    pass();
    int y = find_row("Enter password");
    ASSERT_GE(y, 0);
    std::string top = row(y);
    size_t left = top.find_first_not_of(' '), right = top.find_last_not_of(' ');
    // Only the part between the borders is compared, since the '#' background lies outside them.
    // Any visible character fails the test, a masking asterisk as well as the text itself;
    // attributes are dropped, so a blank reverse cell would pass.
    std::string inside = row(y + 1).substr(left + 1, right - left - 1);
    EXPECT_EQ(inside, std::string(inside.size(), ' ')) << "nothing inside the borders";
    // Enter ends the input. The text must stay hidden when the entry is drawn without being
    // edited, too.
    keys({13});
    pass();
    EXPECT_EQ(find_row("hunter2"), -1);
}

TEST_F(CursDialogDraw, EditShowsTheTailOfALongTextWithTheCursor)
{
    // The entry runs from column 1 to the right border of the 26-wide dialog, which is 24 cells.
    // The label takes 6 of them and leaves a field of 18. The text has 28 characters and the
    // cursor stands at 28, so the view starts at 28 - 17 = 11, with "/by-id".
    CURSDIALOG_dialog *d = plain("", 26);
    CURSDIALOG_widget *e = CURSDIALOG_add_entry(d, 1, 1, 0, 2, 0, "Port: ",
                                                "/dev/serial/by-id/usb-FTDI-0", 63, nullptr,
                                                nullptr, 0, 0);
    CURSDIALOG_force_entry_input(d, e);
    pass();
    int y = find_row("Port: ");
    ASSERT_GE(y, 0);
    std::string r = row(y);
    size_t field = r.find("Port: ") + 6;
    EXPECT_EQ(r.substr(field, 18), "/by-id/usb-FTDI-0 ") << "the tail and the cursor cell";
    // The last of the 18 field cells, which the cursor needs for itself at the end of the text.
    int cx = static_cast<int>(field) + 17;
    EXPECT_TRUE(cell(y, cx) & A_REVERSE) << "the cursor one past the last character";
    EXPECT_TRUE(cell(y, cx - 1) & A_UNDERLINE) << "the field";
    // With the cursor at 0 the view goes back to the start, and all 18 cells can hold text.
    keys({KEY_HOME});
    pass();
    EXPECT_EQ(row(y).substr(field, 18), "/dev/serial/by-id/");
    EXPECT_TRUE(cell(y, static_cast<int>(field)) & A_REVERSE) << "cursor on the first cell";
}

TEST_F(CursDialogDraw, NestedDialogIsDrawnOnTop)
{
    // Both dialogs are three rows high. The first takes rows 10 to 12 and the second, one level
    // deeper, rows 11 to 13. The first one's title in row 10 stays visible, while its button in
    // row 11 lies under the second one's top border.
    CURSDIALOG_dialog *a = plain("Client options", 40);
    CURSDIALOG_add_button(a, 1, 1, 0, 2, 0, "[*] Enable colors", nullptr, nullptr, 0, 0);
    CURSDIALOG_dialog *b = plain("Set password", 40);
    CURSDIALOG_add_entry(b, 1, 1, 0, CURSDIALOG_STYLE_HIDDEN, 0, "Password: ", "", 63, nullptr,
                         nullptr, 0, 0);
    pass();
    int ya = find_row("Client options"), yb = find_row("Set password");
    ASSERT_GE(ya, 0);
    ASSERT_GE(yb, 0);
    EXPECT_GT(yb, ya) << "shifted down by its level";
    EXPECT_EQ(find_row("Enable colors"), -1) << "covered by the dialog above";
    // The lower dialog was only covered, so its button must be back after the next pass without
    // any call for that dialog.
    CURSDIALOG_close(b);
    pass();
    EXPECT_NE(find_row("Enable colors"), -1);
}

TEST_F(CursDialogDraw, WideContentAndColumnZeroButtons)
{
    CURSDIALOG_dialog *d = plain("Help", 32);
    CURSDIALOG_add_label(d, 1, 1, 0, 0, "Press ENTER, CTRL-H, or CTRL-W to close this window");
    CURSDIALOG_add_button(d, 0, 2, 0, 3, 0, "Cancel", nullptr, nullptr, 0, 0);
    pass();
    int y = find_row("Press ENTER");
    ASSERT_GE(y, 0);
    EXPECT_NE(row(y).find("close this window"), std::string::npos) << "the whole label shows";
    std::string below = row(y + 1);
    size_t label_x = row(y).find("Press");
    // The button is at column 0 and the label at column 1, so the button starts one cell to the
    // left of the label, where the border would be.
    EXPECT_EQ(below.find("< Cancel >"), label_x - 1) << "over the left border";
}

TEST_F(CursDialogDraw, TallDialogScrollsToTheFocusAndKeepsItsFrame)
{
    CURSDIALOG_dialog *d = plain("Big");
    for (int i = 1; i <= 40; ++i) {
        std::string label = "Item " + std::to_string(i);
        CURSDIALOG_add_button(d, 1, i, 10, 8, 0, label.c_str(), nullptr, nullptr, 0, 0);
    }
    pass();
    EXPECT_NE(row(0).find("Big"), std::string::npos);
    // The blank after the number keeps "Item 10" to "Item 19" from matching.
    EXPECT_NE(row(1).find("Item 1 "), std::string::npos);
    EXPECT_EQ(find_row("Item 23"), -1);
    keys({CURSKEYS_BACKTAB}); // to the last
    pass();
    EXPECT_NE(row(0).find("Big"), std::string::npos) << "the frame stays";
    EXPECT_NE(row(22).find("Item 40"), std::string::npos) << row(22);
    EXPECT_NE(row(1).find("Item 19"), std::string::npos) << row(1);
    EXPECT_EQ(row(23).find("Item"), std::string::npos) << "the bottom border is not overdrawn";
    keys({'\t'}); // wraps to the first
    pass();
    EXPECT_NE(row(1).find("Item 1 "), std::string::npos) << row(1);
}

TEST_F(CursDialogDraw, ScreenTooSmallHidesAndThenShowsAgain)
{
    CURSDIALOG_dialog *d = plain("Small");
    CURSDIALOG_add_button(d, 1, 1, 0, 2, 0, "Visible", nullptr, nullptr, 0, 0);
    pass();
    ASSERT_NE(find_row("Visible"), -1);
    // Two lines can't hold even the smallest dialog, which has three rows. The pass at this size
    // is needed so that the dialogs are really updated while there is no room; the background row
    // 11 doesn't exist then, and curses refuses to draw it.
    resize_term(2, 80);
    pass();
    resize_term(24, 80);
    pass();
    EXPECT_NE(find_row("Visible"), -1);
    // A screen without room hides the dialog but doesn't close it.
    EXPECT_TRUE(CURSDIALOG_active());
}

} // namespace
