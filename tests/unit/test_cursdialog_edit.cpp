// The entry line editor: typing within the limit, deleting, moving, and the visible part.
#include "cursdialog_edit.h"

#include <gtest/gtest.h>

#include <curses.h>

using cursdialog::EditResult;
using cursdialog::LineEdit;

namespace {

// Each character must be reported as taken even when the limit keeps it out of the text, so tests
// can also use this on a full line.
void type(LineEdit &e, const std::string &text)
{
    for (char c : text)
        EXPECT_EQ(e.key(c), EditResult::TAKEN);
}

TEST(CursDialogEdit, TypingStopsAtMaximumLength)
{
    LineEdit e("", 5);
    // The last two characters are swallowed: neither the text nor the cursor moves past 5.
    type(e, "abcdefg");
    EXPECT_EQ(e.text(), "abcde");
    EXPECT_EQ(e.cursor(), 5u);
}

TEST(CursDialogEdit, StartingTextLongerThanLimitStaysWhole)
{
    // The limit holds back typing only; it doesn't cut the starting text. Deleting works above the
    // limit too, and the text may still be over it afterwards.
    LineEdit e("0123456789", 4);
    EXPECT_EQ(e.text(), "0123456789");
    EXPECT_EQ(e.cursor(), 10u) << "the edit starts at the end";
    type(e, "x");
    EXPECT_EQ(e.text(), "0123456789") << "no room to type";
    e.key(KEY_BACKSPACE);
    EXPECT_EQ(e.text(), "012345678");
}

TEST(CursDialogEdit, ZeroLimitMeansNoLimit)
{
    LineEdit e("", 0);
    type(e, std::string(300, 'z'));
    EXPECT_EQ(e.text().size(), 300u);
}

TEST(CursDialogEdit, CursorKeysAndDeletion)
{
    // Each case starts from a fresh "hello" with the cursor at 5 and room to type. The last two
    // members are the text and the cursor expected after all keys.
    struct Case {
        const char *what;
        std::vector<int> keys;
        const char *text;
        size_t cursor;
    };
    // In the cases with two KEY_LEFT the cursor goes from 5 to 3, between the two 'l'. 'X' then
    // gives "helXlo" with the cursor at 4, CTRL-U removes "hel" and CTRL-K removes "lo".
    const Case cases[] = {
        {"backspace key", {KEY_BACKSPACE}, "hell", 4},
        {"DEL as backspace", {127}, "hell", 4},
        {"CTRL-H as backspace", {8}, "hell", 4},
        {"left and insert", {KEY_LEFT, KEY_LEFT, 'X'}, "helXlo", 4},
        {"home and insert", {KEY_HOME, 'X'}, "Xhello", 1},
        {"CTRL-A and delete", {1, KEY_DC}, "ello", 0},
        {"end after home", {KEY_HOME, KEY_END}, "hello", 5},
        {"CTRL-E", {KEY_HOME, 5}, "hello", 5},
        {"backspace at start does nothing", {KEY_HOME, KEY_BACKSPACE}, "hello", 0},
        {"delete at end does nothing", {KEY_DC}, "hello", 5},
        {"left stops at start", {KEY_HOME, KEY_LEFT}, "hello", 0},
        {"right stops at end", {KEY_RIGHT}, "hello", 5},
        {"CTRL-U clears before cursor", {KEY_LEFT, KEY_LEFT, 21}, "lo", 0},
        {"CTRL-K clears after cursor", {KEY_LEFT, KEY_LEFT, 11}, "hel", 3},
        {"other control keys swallowed", {2, 4, 16}, "hello", 5},
    };
    for (const Case &c : cases) {
        LineEdit e("hello", 20);
        // A key without effect, such as backspace at the start, still counts as taken, so the
        // caller doesn't treat it as a key for something else.
        for (int k : c.keys)
            EXPECT_EQ(e.key(k), EditResult::TAKEN) << c.what;
        EXPECT_EQ(e.text(), c.text) << c.what;
        EXPECT_EQ(e.cursor(), c.cursor) << c.what;
    }
}

TEST(CursDialogEdit, EndingKeysAndForeignKeys)
{
    LineEdit e("x", 10);
    EXPECT_EQ(e.key('\r'), EditResult::CONFIRM);
    EXPECT_EQ(e.key('\n'), EditResult::CONFIRM);
    EXPECT_EQ(e.key(KEY_ENTER), EditResult::CONFIRM);
    EXPECT_EQ(e.key(27), EditResult::CANCEL);
    // These keys are handed back for the caller to act on: Tab and the vertical arrows, a function
    // key, an ALT code, a character above 127 and the resize notice. None of them may change the
    // text, and neither may the ending keys above.
    for (int k : {9, KEY_UP, KEY_DOWN, KEY_F(1), 0x10061, 0x20001, 0xE1, KEY_RESIZE})
        EXPECT_EQ(e.key(k), EditResult::NOT_MINE) << k;
    EXPECT_EQ(e.text(), "x");
}

TEST(CursDialogEdit, ViewFollowsTheCursorInANarrowField)
{
    LineEdit e("", 0);
    type(e, "abcdefghij"); // cursor after 'j', at 10
    // The cursor needs a cell too, so a field of 4 shows three characters before it: 10 - 3 = 7.
    EXPECT_EQ(e.view_start(4), 7u) << "shows \"hij\" and the cursor cell";
    e.key(KEY_HOME);
    EXPECT_EQ(e.view_start(4), 0u);
    for (int i = 0; i < 5; ++i)
        e.key(KEY_RIGHT);
    EXPECT_EQ(e.view_start(4), 2u) << "the cursor at 5 is the last cell";
    e.key(KEY_END);
    // The result isn't needed. The call puts the view at the tail, at 7, before the text is
    // emptied; a start left over from it would then show as 7 instead of 0.
    e.view_start(4);
    e.key(21); // CTRL-U empties the text
    EXPECT_EQ(e.view_start(4), 0u);
    LineEdit wide("abc", 0);
    EXPECT_EQ(wide.view_start(10), 0u) << "a short text shows from its start";
}

TEST(CursDialogEdit, ViewDoesNotHideTextWhileCellsStayBlank)
{
    LineEdit e("abcdefgh", 0);
    // With eight characters the start is 8 - 4 = 4. After two deletions it has to come back to 6 -
    // 4 = 2; staying at 4 would show "ef", the cursor and two blank cells while "cd" is hidden.
    EXPECT_EQ(e.view_start(5), 4u);
    e.key(KEY_BACKSPACE);
    e.key(KEY_BACKSPACE);
    EXPECT_EQ(e.view_start(5), 2u) << "\"cdef\" and the cursor fill the field";
}

} // namespace
