// Dialog geometry: sizes from content, placement on the screen, scrolling of dialogs larger
// than the screen so that every widget can be reached.
#include "cursdialog_layout.h"

#include <gtest/gtest.h>

#include <string>

using namespace cursdialog;

namespace {

// The geometry is worked out from the dialog's data alone, so no curses screen is set up. The
// tests that create dialogs use this fixture to have them dropped afterwards; placement and
// scrolling work on plain numbers and do without it.
class CursDialogLayout : public ::testing::Test {
protected:
    void TearDown() override { CURSDIALOG_cleanup(); }
};

TEST_F(CursDialogLayout, ContentWiderThanTheGivenWidthWidensTheDialog)
{
    // The eavesdropper's help: width 32, nine labels up to 51 characters, CLOSE on row 11.
    CURSDIALOG_dialog *d = CURSDIALOG_create(0, 0, "Help", 32, nullptr, 0, nullptr, nullptr);
    CURSDIALOG_add_label(d, 1, 1, 0, 0, "Press ENTER, CTRL-H, or CTRL-W to close this window");
    for (int row = 2; row <= 9; ++row)
        CURSDIALOG_add_label(d, 1, row, 0, 0, "      CTRL-X to toggle exclusive mode");
    // The lowest widget sets the height. Row 10 is empty but still counts, so the height is row 11
    // plus one for the count from zero and one for the bottom border.
    CURSDIALOG_add_button(d, 1, 11, 0, 3, 8, "CLOSE", CURSDIALOG_DEFAULT_button_close, nullptr,
                          0, 0);
    Rect r = dialog_size(*d);
    EXPECT_EQ(r.w, 53) << "column 1, 51 characters, the right border";
    EXPECT_EQ(r.h, 13) << "rows 0 to 12: border, 11 rows, border";
}

TEST_F(CursDialogLayout, GivenWidthAndTitleAreTheLeastWidth)
{
    // The button needs only 1 + 6 + 1 = 8 columns, so the given 32 stands. The second dialog gives
    // no width, and its title of 32 characters needs 32 + 4 = 36.
    CURSDIALOG_dialog *d = CURSDIALOG_create(0, 0, "Select port", 32, nullptr, 0, nullptr,
                                             nullptr);
    CURSDIALOG_add_button(d, 1, 5, 0, 3, 0, "OK", nullptr, nullptr, 0, 0);
    EXPECT_EQ(dialog_size(*d).w, 32);
    EXPECT_EQ(dialog_size(*d).h, 7);
    CURSDIALOG_dialog *t = CURSDIALOG_create(0, 0, "A rather long title for a dialog", 0,
                                             nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(dialog_size(*t).w, 36) << "title, a blank each side, the corners";
    EXPECT_EQ(dialog_size(*t).h, 3) << "an empty dialog still has a row inside";
}

TEST_F(CursDialogLayout, EntryWidths)
{
    CURSDIALOG_dialog *fixed = CURSDIALOG_create(0, 0, "", 26, nullptr, 0, nullptr, nullptr);
    // In a dialog of given width, an entry without its own width fills the row: 26 less column 1
    // and the right border is 24, and the label "Port: " takes 6 of that.
    CURSDIALOG_widget *port =
        CURSDIALOG_add_entry(fixed, 1, 1, 0, 2, 0, "Port: ", "", 63, nullptr, nullptr, 0, 0);
    EXPECT_EQ(widget_width(*port), 24) << "to the right border of a 26-wide dialog";
    EXPECT_EQ(field_width(*port), 18);
    EXPECT_EQ(dialog_size(*fixed).w, 26);

    // Without a dialog width there is no border to fill up to, so the field follows the entry's
    // limit: 10 + 1 = 11 cells. A limit of 63 would need 64 and is held at 41.
    CURSDIALOG_dialog *self = CURSDIALOG_create(0, 0, "", 0, nullptr, 0, nullptr, nullptr);
    CURSDIALOG_widget *a =
        CURSDIALOG_add_entry(self, 1, 1, 0, 2, 0, "Flask: ", "3", 10, nullptr, nullptr, 0, 0);
    EXPECT_EQ(field_width(*a), 11) << "room for the limit and the cursor";
    CURSDIALOG_widget *b =
        CURSDIALOG_add_entry(self, 1, 2, 0, 2, 0, "", "", 63, nullptr, nullptr, 0, 0);
    EXPECT_EQ(field_width(*b), 41) << "a long limit scrolls in a field of bounded width";
    // The label has 20 characters, so the given 30 leaves 10. In the next entry the label alone
    // has 10 and the given width is 3; the field is then raised to 1 rather than going negative.
    CURSDIALOG_widget *c =
        CURSDIALOG_add_entry(self, 1, 3, 30, 2, 0, "Error display time: ", "2.0", 20, nullptr,
                             nullptr, 0, 0);
    EXPECT_EQ(field_width(*c), 10) << "a given width covers label and field";
    CURSDIALOG_widget *tight =
        CURSDIALOG_add_entry(self, 1, 4, 3, 2, 0, "Setpoint: ", "", 10, nullptr, nullptr, 0, 0);
    EXPECT_EQ(field_width(*tight), 1) << "a width below the label still leaves the cursor";
}

TEST_F(CursDialogLayout, ButtonFaces)
{
    CURSDIALOG_dialog *d = CURSDIALOG_create(0, 0, "", 0, nullptr, 0, nullptr, nullptr);
    CURSDIALOG_widget *apply =
        CURSDIALOG_add_button(d, 1, 1, 18, 1, 0, "Apply", nullptr, nullptr, 0, 0);
    // The caption with its brackets has 9 characters, which leaves 9 blanks of the 18. The odd one
    // goes to the right: 4 before and 5 after.
    EXPECT_EQ(button_face(*apply), "    < Apply >     ");
    CURSDIALOG_widget *ok = CURSDIALOG_add_button(d, 1, 2, 0, 3, 0, "OK", nullptr, nullptr, 0, 0);
    EXPECT_EQ(button_face(*ok), "< OK >");
    EXPECT_EQ(widget_width(*ok), 6);
    // Style 8 shows the label without brackets, unlike styles 1 and 3 above.
    CURSDIALOG_widget *menu =
        CURSDIALOG_add_button(d, 1, 3, 0, 8, 'A', "A Aethalometer", nullptr, nullptr, 0, 0);
    EXPECT_EQ(button_face(*menu), "A Aethalometer");
}

TEST(CursDialogPlace, CentredNestedAndCutToTheScreen)
{
    // Only the width and height of the size matter as input; the level is the number of dialogs
    // below this one.
    struct Case {
        const char *what;
        Rect size;
        int level;
        Rect at;
    };
    // Centring gives (80 - 40) / 2 = 20 and (24 - 10) / 2 = 7, and each level adds two columns and
    // one row, up to five levels. The 78 by 22 dialog would be at 7, 4 on level 3 and is pulled
    // back to 2, 2, the last place where it fits. A side longer than the screen is cut to it and
    // starts at 0.
    const Case cases[] = {
        {"centred", {0, 0, 40, 10}, 0, {20, 7, 40, 10}},
        {"nested one level", {0, 0, 40, 10}, 1, {22, 8, 40, 10}},
        {"deep nesting shifts at most five levels", {0, 0, 40, 10}, 9, {30, 12, 40, 10}},
        {"kept on the screen", {0, 0, 78, 22}, 3, {2, 2, 78, 22}},
        {"taller than the screen", {0, 0, 30, 43}, 0, {25, 0, 30, 24}},
        {"wider than the screen", {0, 0, 120, 5}, 2, {0, 11, 80, 5}},
    };
    for (const Case &c : cases) {
        Rect at = place_dialog(c.size, 80, 24, c.level);
        EXPECT_EQ(at.x, c.at.x) << c.what;
        EXPECT_EQ(at.y, c.at.y) << c.what;
        EXPECT_EQ(at.w, c.at.w) << c.what;
        EXPECT_EQ(at.h, c.at.h) << c.what;
    }
}

TEST(CursDialogScroll, TheFocusStaysInsideTheBorder)
{
    // The offset is the first row or column of the dialog that the view shows, and pos and len are
    // the place of the focus within the dialog.
    struct Case {
        const char *what;
        int offset, view, total, pos, len, expect;
    };
    // The first and last cell of the view belong to the frame, so the focus must be between offset
    // + 1 and offset + view - 2. Row 30 in a view of 24 needs 30 - 22 = 8, and row 10 coming from
    // below needs 10 - 1 = 9. The offset is at most total - view, here 43 - 24 = 19, and an offset
    // that already shows the row is kept.
    const Case cases[] = {
        {"whole dialog in view", 5, 24, 20, 18, 1, 0},
        {"visible row keeps the offset", 3, 24, 43, 10, 1, 3},
        {"row below the view", 0, 24, 43, 30, 1, 8},
        {"last row", 0, 24, 43, 41, 1, 19},
        {"row above the view", 15, 24, 43, 10, 1, 9},
        {"first row", 19, 24, 43, 1, 1, 0},
        {"wider than the view shows its start", 0, 10, 50, 20, 30, 19},
        {"never past the end", 30, 24, 43, 41, 1, 19},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scroll_to_show(c.offset, c.view, c.total, c.pos, c.len), c.expect) << c.what;
}

TEST(CursDialogScroll, EveryRowOfATallDialogCanBeShown)
{
    const int total = 43, view = 24; // forty rows, the border, on 24 lines
    int offset = 0;
    // The offset is carried from row to row, as when the focus moves step by step. Going down
    // tests the lower edge of the view.
    for (int row = 1; row <= 41; ++row) {
        offset = scroll_to_show(offset, view, total, row, 1);
        EXPECT_GE(row - offset, 1) << row;
        EXPECT_LE(row - offset, view - 2) << row;
    }
    // Coming back from the last row tests the upper edge, starting from the largest offset.
    for (int row = 41; row >= 1; --row) {
        offset = scroll_to_show(offset, view, total, row, 1);
        EXPECT_GE(row - offset, 1) << row;
        EXPECT_LE(row - offset, view - 2) << row;
    }
}

} // namespace
