// Key decoding: raw code sequences of one pass and the keys the programs receive.
#include "curskeys.h"

#include "cursdialog.h"

#include <gtest/gtest.h>

#include <curses.h>

namespace {

constexpr int ESC = 27;

// One pass of input: the codes as read, and the keys expected once the pass has ended and a
// waiting ESC has been given out.
struct Case {
    const char *what;
    std::vector<int> raw;
    std::vector<int> keys;
};

TEST(CursKeys, DecodesOnePassOfCodes)
{
    // An ALT key is the character plus 0x10000, so '1' (0x31) becomes 0x10031. Only characters
    // combine with ESC: before a curses code or another ESC, the waiting ESC goes out as a key of
    // its own, and a second ESC can still start an ALT key. "ESC [" has to wait for one more code,
    // as only 'Z' makes it a reverse tab; any other code follows ALT-[ as a separate key.
    const Case cases[] = {
        {"plain characters pass", {'a', 'b', 13}, {'a', 'b', 13}},
        {"lone ESC stays ESC", {ESC}, {ESC}},
        {"ESC then character is ALT", {ESC, 'x'}, {CURSKEYS_ALT('x')}},
        {"ALT inside other keys", {'a', ESC, 'c', 'd'}, {'a', CURSKEYS_ALT('c'), 'd'}},
        {"ALT with a digit", {ESC, '1'}, {0x10031}},
        {"ALT with a meta character", {ESC, 0xE1}, {0x100E1}},
        {"meta characters pass", {0xE1, 0x80}, {0xE1, 0x80}},
        {"ESC [ Z is reverse tab", {ESC, '[', 'Z'}, {CURSKEYS_BACKTAB}},
        {"KEY_BTAB is reverse tab", {KEY_BTAB}, {CURSKEYS_BACKTAB}},
        {"ESC [ other is ALT-[ and the rest", {ESC, '[', 'A'}, {CURSKEYS_ALT('['), 'A'}},
        {"ESC [ at the end of the pass", {ESC, '['}, {CURSKEYS_ALT('[')}},
        {"two ESCs are two ESCs", {ESC, ESC}, {ESC, ESC}},
        {"ESC ESC x: the second starts ALT", {ESC, ESC, 'x'}, {ESC, CURSKEYS_ALT('x')}},
        {"ESC before a curses key", {ESC, KEY_UP}, {ESC, KEY_UP}},
        {"ESC before KEY_BTAB", {ESC, KEY_BTAB}, {ESC, CURSKEYS_BACKTAB}},
        {"curses codes pass", {KEY_F(1), KEY_ENTER, KEY_BACKSPACE, 127},
         {KEY_F(1), KEY_ENTER, KEY_BACKSPACE, 127}},
        {"control keys pass", {8, 9, 23}, {8, 9, 23}},
        {"nothing read", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(curskeys::decode(c.raw), c.keys) << c.what;
}

TEST(CursKeys, DecoderKeepsStateWithinAPassUntilFlushed)
{
    curskeys::Decoder dec;
    std::vector<int> out;
    // feed() appends to the vector and doesn't empty it, so the test clears it between the steps.
    dec.feed(ESC, out);
    EXPECT_TRUE(out.empty()) << "an ESC waits for what follows";
    dec.feed('[', out);
    EXPECT_TRUE(out.empty());
    dec.feed('Z', out);
    EXPECT_EQ(out, std::vector<int>{CURSKEYS_BACKTAB});
    out.clear();
    dec.feed(ESC, out);
    // The end of a pass is what tells a lone ESC from the start of an ALT key.
    dec.flush(out);
    EXPECT_EQ(out, std::vector<int>{ESC});
    out.clear();
    dec.feed('q', out);
    EXPECT_EQ(out, std::vector<int>{'q'}) << "a flush leaves no ESC behind";
}

} // namespace
