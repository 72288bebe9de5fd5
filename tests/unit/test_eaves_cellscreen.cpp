// The eavesdropper's cell screen and send queue: rows, scrolling, resizes and bounds.
#include "cellscreen.h"

#include <gtest/gtest.h>

#include <curses.h>
#include <string>

unsigned long g_tick = 1;

namespace {

// The screen's rows as text, an empty cell as '_'; attributes dropped.
std::string rows_of(const CELLSCREEN &cs)
{
    std::string out;
    for (size_t i = 0; i < cs.size; i++) {
        if (i && i % (size_t)cs.cols == 0)
            out += '|';
        int c = cs.cells[i] & 0xFF;
        out += c ? (char)c : '_';
    }
    return out;
}

void add_text(CELLSCREEN &cs, const std::string &text, int attr = 0)
{
    for (char c : text)
        CELLSCREEN_add(&cs, (unsigned char)c, attr);
}

class CellScreen : public ::testing::Test {
protected:
    void TearDown() override { CELLSCREEN_clear(&cs); }
    CELLSCREEN cs = {};
};

TEST_F(CellScreen, CharactersBeforeTheFirstFitAreDropped)
{
    add_text(cs, "lost");
    ASSERT_TRUE(CELLSCREEN_fit(&cs, 4, 2));
    add_text(cs, "ab");
    EXPECT_EQ(rows_of(cs), "ab__|____");
}

TEST_F(CellScreen, RowsEndAtCrAndLfAndScrollFromTheBottom)
{
    struct Case {
        const char *input;
        const char *rows;
    } cases[] = {
        {"ab\r\ncd", "ab__|____|cd__"},       // CR LF leaves an empty row
        {"abcdef", "abcd|ef__|____"},         // a full row wraps
        {"a\nb\nc\nd", "b___|c___|d___"},     // the first row scrolls away
        {"abcd\n", "abcd|____|____"},         // LF at a row's end moves one row on
        {"a\n\n\n\n\n", "____|____|____"},    // LF past the end scrolls at once
        {"abcdefghijklmn", "efgh|ijkl|mn__"}, // a long line scrolls before each store
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        CELLSCREEN_clear(&cs);
        ASSERT_TRUE(CELLSCREEN_fit(&cs, 4, 3));
        add_text(cs, c.input);
        EXPECT_EQ(rows_of(cs), c.rows);
        EXPECT_LE(cs.ins, cs.size);
    }
}

TEST_F(CellScreen, NonPrintableBytesShowAsReverseDots)
{
    ASSERT_TRUE(CELLSCREEN_fit(&cs, 8, 1));
    CELLSCREEN_add(&cs, 'x', A_BOLD);
    CELLSCREEN_add(&cs, 7, A_BOLD);
    CELLSCREEN_add(&cs, 0xE9, 0);
    CELLSCREEN_add(&cs, ' ', 0);
    EXPECT_EQ(cs.cells[0], 'x' | (int)A_BOLD);
    EXPECT_EQ(cs.cells[1], '.' | (int)(A_BOLD | A_REVERSE));
    EXPECT_EQ(cs.cells[2], '.' | (int)A_REVERSE);
    EXPECT_EQ(cs.cells[3], ' ');
}

// Twenty thousand bytes without a line end, then the terminal shrinks: every store stays
// inside the array and the newest text is on the screen.
TEST_F(CellScreen, LongLinesAndShrinkingResizesStayInside)
{
    ASSERT_TRUE(CELLSCREEN_fit(&cs, 100, 29));
    add_text(cs, std::string(20000, 'x'));
    ASSERT_TRUE(CELLSCREEN_fit(&cs, 20, 7));
    EXPECT_GT(cs.ins, cs.size) << "the index stays where it was until the next character";
    add_text(cs, "END");
    EXPECT_LE(cs.ins, cs.size);
    std::string rows = rows_of(cs);
    EXPECT_NE(rows.find("END"), std::string::npos) << rows;

    ASSERT_TRUE(CELLSCREEN_fit(&cs, 40, 29));
    EXPECT_EQ(rows_of(cs).substr(0, 40), rows.substr(0, 20) + rows.substr(21, 20))
        << "rows re-wrap in the flat array";
    EXPECT_FALSE(CELLSCREEN_fit(&cs, 40, 0)) << "no room: no array";
    add_text(cs, "dropped");
    EXPECT_EQ(cs.cells, nullptr);
}

TEST(SendQueue, TakesFromTheFrontAndRefusesPastItsSize)
{
    SENDQUEUE q = {};
    for (int i = 0; i < SENDQUEUE_SIZE; i++)
        ASSERT_TRUE(SENDQUEUE_push(&q, (BYTE)i));
    EXPECT_FALSE(SENDQUEUE_push(&q, 1));
    BYTE out[SENDQUEUE_SIZE];
    EXPECT_EQ(SENDQUEUE_take(&q, out, 10), 10u);
    EXPECT_EQ(out[9], 9);
    EXPECT_EQ(SENDQUEUE_take(&q, out, 1000), (size_t)SENDQUEUE_SIZE - 10);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(SENDQUEUE_take(&q, out, 10), 0u);
}

} // namespace
