// Dialog behaviour without a terminal: user data copies, focus, hot keys, entry editing and
// verification, closing from inside callbacks, nesting, and the password continuation.
#include "cursdialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <curses.h>

namespace {

// Key codes go straight into CURSDIALOG_keypress, and the tests judge the result by the callbacks'
// log, the entry texts and whether a dialog is still active. The fixture starts the library with
// an empty log and shuts it down after each test, which also closes dialogs a test left open.
// Small callbacks further down play the program's part: they verify text, ask for closes, open
// further dialogs or carry a password continuation. The order of log lines matters, since closes
// asked for inside a callback are carried out after it returns.
constexpr int ESC = 27, ENTER = 13, TAB = 9, CTRL_W = 23;

// Every callback writes a line here, so the tests can check what ran, in which order.
std::vector<std::string> g_log;

class CursDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is global and outlives a test; closing left-over dialogs in TearDown may also
        // have added lines.
        g_log.clear();
        ASSERT_TRUE(CURSDIALOG_init());
    }
    // Close callbacks of dialogs still open run here, after the test body's locals are gone. Their
    // user data must therefore be a copy or live longer than the body.
    void TearDown() override { CURSDIALOG_cleanup(); }

    static void keys(std::initializer_list<int> ks)
    {
        for (int k : ks)
            CURSDIALOG_keypress(k);
    }
    // Sends no ENTER, so an edit begun by the text is still open and unconfirmed afterwards.
    static void type(const std::string &text)
    {
        for (char c : text)
            CURSDIALOG_keypress(c);
    }
    static CURSDIALOG_dialog *dialog(const char *title = "", int width = 0,
                                     CURSDIALOG_dialog_callback close_cb = nullptr,
                                     CURSDIALOG_dialog_callback cleanup_cb = nullptr)
    {
        // The title doubles as the dialog's user data. The size counts the terminator, so
        // log_closed and log_cleanup can print the copy as a string.
        return CURSDIALOG_create(0, A_BOLD, title, width, title, std::strlen(title) + 1,
                                 close_cb, cleanup_cb);
    }
};

void log_press(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *wd, void *,
               CURSDIALOG_button_action *)
{
    // With a null buffer getvalue returns the widget's own text, for a button its label. The
    // action is left untouched, so the dialog stays open after the press.
    g_log.push_back(std::string("press ") + CURSDIALOG_getvalue(wd, nullptr, 0));
}

void log_verify(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *, const char *text,
                CURSDIALOG_entry_action *)
{
    // Leaving the action untouched accepts the typed text as the entry's new value.
    g_log.push_back(std::string("verify ") + text);
}

void log_closed(CURSDIALOG_dialog *, void *user)
{
    // Works just for dialogs whose user data is a terminated string, such as those made by
    // dialog().
    g_log.push_back(std::string("closed ") + static_cast<const char *>(user));
}

void log_cleanup(CURSDIALOG_dialog *, void *user)
{
    g_log.push_back(std::string("cleanup ") + static_cast<const char *>(user));
}

CURSDIALOG_widget *button(CURSDIALOG_dialog *d, int x, int y, const char *label,
                          int hotkey = 0, CURSDIALOG_button_callback cb = log_press)
{
    return CURSDIALOG_add_button(d, x, y, 0, 2, hotkey, label, cb, nullptr, 0, 0);
}

using Log = std::vector<std::string>;

// ---- Life cycle and user data -----------------------------------------------------------

TEST_F(CursDialog, KeysReachNoDialogWhenNoneIsOpen)
{
    EXPECT_FALSE(CURSDIALOG_active());
    // FALSE tells the caller that the key was not used and is still the program's to handle.
    EXPECT_FALSE(CURSDIALOG_keypress(ENTER));
    CURSDIALOG_update(); // no terminal: draws nothing, harms nothing
}

struct Counter {
    int presses;
    char name[8];
};

// Adds 1 to the dialog's counter and 10 to the widget's, so swapped pointers would show in the
// log. The cast holds only where both user data are a Counter.
void count_press(CURSDIALOG_dialog *, void *du, CURSDIALOG_widget *, void *wu,
                 CURSDIALOG_button_action *)
{
    static_cast<Counter *>(du)->presses++;
    static_cast<Counter *>(wu)->presses += 10;
    g_log.push_back(std::to_string(static_cast<Counter *>(du)->presses) + " " +
                    std::to_string(static_cast<Counter *>(wu)->presses));
}

TEST_F(CursDialog, UserDataIsCopiedAndTheCopyStaysMutable)
{
    Counter mine = {0, "dlg"};
    CURSDIALOG_dialog *d = CURSDIALOG_create(0, 0, "t", 0, &mine, sizeof mine, nullptr, nullptr);
    Counter btn = {0, "btn"};
    CURSDIALOG_add_button(d, 1, 1, 0, 2, 0, "B", count_press, &btn, sizeof btn, 0);
    // Had the library kept the pointers, the first press would log "101 110" instead of "1 10".
    mine.presses = 100; // the dialog holds its own copies
    btn.presses = 100;
    keys({ENTER, ENTER});
    EXPECT_EQ(g_log, (Log{"1 10", "2 20"}));
    EXPECT_EQ(mine.presses, 100);
    EXPECT_EQ(btn.presses, 100);
}

TEST_F(CursDialog, UserDataOfSizeZeroIsHandedOnAsThePointer)
{
    Counter shared = {0, "s"};
    CURSDIALOG_dialog *d = CURSDIALOG_create(0, 0, "t", 0, &shared, 0, nullptr, nullptr);
    CURSDIALOG_add_button(d, 1, 1, 0, 2, 0, "B", count_press, &shared, 0, 0);
    keys({ENTER});
    // Dialog and button point to the same Counter, so one press adds 1 and 10 to it.
    EXPECT_EQ(shared.presses, 11);
}

struct Seen {
    CURSDIALOG_dialog *dlg;
    void *dlg_user;
    CURSDIALOG_widget *wd;
    void *wd_user;
};
// Holds pointers into the dialog, which may be followed only while that dialog is open.
Seen g_seen;

void remember(CURSDIALOG_dialog *dlg, void *du, CURSDIALOG_widget *wd, void *wu,
              CURSDIALOG_button_action *)
{
    g_seen = {dlg, du, wd, wu};
}

TEST_F(CursDialog, ButtonCallbackGetsDialogWidgetAndBothCopies)
{
    int uid = 42;
    char ident[65] = "type:source";
    CURSDIALOG_dialog *d = CURSDIALOG_create(0, 0, "t", 0, &uid, sizeof uid, nullptr, nullptr);
    CURSDIALOG_widget *w = CURSDIALOG_add_button(d, 1, 1, 0, 2, '1', "1 Hide window", remember,
                                                 ident, sizeof ident, 0);
    keys({'1'});
    EXPECT_EQ(g_seen.dlg, d);
    EXPECT_EQ(g_seen.wd, w);
    // Stops the test here on null, because the lines below read through the pointer.
    ASSERT_NE(g_seen.dlg_user, nullptr);
    EXPECT_NE(g_seen.dlg_user, static_cast<void *>(&uid));
    EXPECT_EQ(*static_cast<int *>(g_seen.dlg_user), 42);
    EXPECT_STREQ(static_cast<char *>(g_seen.wd_user), "type:source");
    EXPECT_TRUE(CURSDIALOG_active()) << "a button that does not ask to close leaves it open";
}

TEST_F(CursDialog, CloseButtonRunsCloseThenCleanupOnce)
{
    CURSDIALOG_dialog *d = dialog("A", 0, log_closed, log_cleanup);
    CURSDIALOG_add_button(d, 1, 1, 0, 3, 0, "OK", CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
    keys({ENTER});
    // The close callback comes first and cleanup last, so the close callback can still use what
    // cleanup releases.
    EXPECT_EQ(g_log, (Log{"closed A", "cleanup A"}));
    EXPECT_FALSE(CURSDIALOG_active());
    EXPECT_FALSE(CURSDIALOG_keypress(ENTER));
}

TEST_F(CursDialog, EscAndCtrlWCloseTheDialog)
{
    for (int key : {ESC, CTRL_W}) {
        g_log.clear();
        dialog("A", 0, log_closed);
        EXPECT_TRUE(CURSDIALOG_keypress(key));
        EXPECT_EQ(g_log, Log{"closed A"}) << key;
        EXPECT_FALSE(CURSDIALOG_active());
    }
}

TEST_F(CursDialog, CleanupClosesEveryDialogWithItsCallbacks)
{
    dialog("A", 0, log_closed, log_cleanup);
    dialog("B", 0, log_closed, log_cleanup);
    // TearDown calls this a second time, so cleanup has to bear being run with nothing left open.
    // The topmost dialog goes first, hence B before A.
    CURSDIALOG_cleanup();
    EXPECT_EQ(g_log, (Log{"closed B", "cleanup B", "closed A", "cleanup A"}));
    EXPECT_FALSE(CURSDIALOG_active());
}

// ---- Focus and hot keys -------------------------------------------------------------------

TEST_F(CursDialog, TabFollowsCreationOrderSkippingLabelsAndWraps)
{
    CURSDIALOG_dialog *d = dialog();
    CURSDIALOG_add_label(d, 1, 1, 0, 0, "a label");
    button(d, 1, 2, "one");
    button(d, 1, 3, "two");
    CURSDIALOG_add_label(d, 1, 4, 0, 0, "another");
    button(d, 1, 5, "three");
    // Focus starts on "one". Two TABs reach "two" and, past the label, "three"; the next wraps to
    // "one", and the back tab wraps the other way to "three".
    keys({ENTER, TAB, ENTER, TAB, ENTER, TAB, ENTER, CURSKEYS_BACKTAB, ENTER});
    EXPECT_EQ(g_log, (Log{"press one", "press two", "press three", "press one", "press three"}));
}

TEST_F(CursDialog, ArrowsMoveToTheNearestWidgetInTheirDirection)
{
    struct Case {
        std::initializer_list<int> moves;
        const char *pressed;
    };
    // Each case starts on a1, the first button made. The last one goes right to b1, down to b2 and
    // left to a2, staying in row 2. When no widget lies further up or down, creation order
    // decides, which is why a3 leads to b1 and b1 back to a3.
    const Case cases[] = {
        {{KEY_DOWN}, "press a2"},
        {{KEY_RIGHT}, "press b1"},
        {{KEY_DOWN, KEY_DOWN, KEY_RIGHT}, "press b2"}, // nearest row in the next column
        {{KEY_DOWN, KEY_DOWN, KEY_DOWN}, "press b1"},  // down past the end: next in order
        {{KEY_RIGHT, KEY_UP}, "press a3"},             // up past the start: back in order
        {{KEY_UP}, "press a1"},                        // nothing before the first
        {{KEY_LEFT}, "press a1"},                      // nothing to the left
        {{KEY_RIGHT, KEY_DOWN, KEY_LEFT}, "press a2"},
    };
    for (const Case &c : cases) {
        g_log.clear();
        // Two columns as the root menu lays them out (column by column), the second shorter.
        CURSDIALOG_dialog *d = dialog();
        button(d, 1, 1, "a1");
        button(d, 1, 2, "a2");
        button(d, 1, 3, "a3");
        button(d, 10, 1, "b1");
        button(d, 10, 2, "b2");
        for (int k : c.moves)
            CURSDIALOG_keypress(k);
        keys({ENTER});
        EXPECT_EQ(g_log, Log{c.pressed});
        // Closing here gives the next case a fresh dialog with its focus back on a1.
        CURSDIALOG_close(d);
    }
}

TEST_F(CursDialog, ForcedFocusDecidesWhatEnterDoes)
{
    CURSDIALOG_dialog *d = dialog();
    button(d, 1, 1, "Apply");
    CURSDIALOG_widget *cancel = button(d, 19, 1, "Cancel");
    // Without this the first widget, Apply, would have the focus and take the ENTER.
    EXPECT_TRUE(CURSDIALOG_force_widget_focus(d, cancel));
    keys({ENTER});
    EXPECT_EQ(g_log, Log{"press Cancel"});
    CURSDIALOG_dialog *other = dialog();
    // The widget is a valid one that can take focus, so the refusal can come only from its
    // belonging to the dialog below.
    EXPECT_FALSE(CURSDIALOG_force_widget_focus(other, cancel)) << "not a widget of that dialog";
    CURSDIALOG_widget *label = CURSDIALOG_add_label(other, 1, 1, 0, 0, "text");
    EXPECT_FALSE(CURSDIALOG_force_widget_focus(other, label)) << "labels take no focus";
}

TEST_F(CursDialog, HotKeysPressTheirButtonInEitherCase)
{
    CURSDIALOG_dialog *d = dialog();
    button(d, 1, 1, "1 Hide window", '1');
    button(d, 1, 2, "V Display variables", 'V');
    button(d, 1, 3, "a lower", 'a');
    button(d, 1, 4, "A upper", 'A');
    button(d, 1, 5, "CLOSE", 8);
    // 'v' and 'V' both reach the one V button, but where 'a' and 'A' each have a button the exact
    // case wins. Hot key 8, the backspace character, also answers to curses' KEY_BACKSPACE.
    keys({'1', 'v', 'V', 'a', 'A', 8, KEY_BACKSPACE});
    EXPECT_EQ(g_log, (Log{"press 1 Hide window", "press V Display variables",
                          "press V Display variables", "press a lower", "press A upper",
                          "press CLOSE", "press CLOSE"}));
}

TEST_F(CursDialog, HotKeyFromASignedCharMatchesTheMetaKey)
{
    CURSDIALOG_dialog *d = dialog();
    // As a signed char 0xE9 is -23, while the key arrives as 233. The two must be brought to the
    // same range before they are compared.
    button(d, 1, 1, "meta", static_cast<signed char>(0xE9));
    EXPECT_TRUE(CURSDIALOG_keypress(0xE9));
    EXPECT_EQ(g_log, Log{"press meta"});
}

TEST_F(CursDialog, KeysLeftToTheProgram)
{
    CURSDIALOG_dialog *d = dialog();
    button(d, 1, 1, "b");
    // Function keys, Alt keys, a resize and a meta character that is no hot key here are handed
    // back, so the program can act on them while a dialog is open.
    for (int k : {KEY_F(1), KEY_F(5), KEY_F(12), CURSKEYS_ALT('x'), KEY_RESIZE, 0xE1})
        EXPECT_FALSE(CURSDIALOG_keypress(k)) << k;
    // These are swallowed although they press nothing; otherwise a stray letter would reach the
    // program behind the dialog.
    for (int k : {int('z'), 16, KEY_NPAGE, TAB})
        EXPECT_TRUE(CURSDIALOG_keypress(k)) << k;
    EXPECT_TRUE(g_log.empty());
}

// ---- Entries ---------------------------------------------------------------------------

TEST_F(CursDialog, TypedTextArrivesInTheVerifierAndStays)
{
    CURSDIALOG_dialog *d = dialog();
    CURSDIALOG_widget *e =
        CURSDIALOG_add_entry(d, 1, 1, 30, 2, 0, "Name: ", "old", 20, log_verify, nullptr, 0, 0);
    keys({ENTER});
    // The edit starts with the present text and the cursor at its end, so three backspaces clear
    // "old".
    keys({KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE});
    type("new");
    EXPECT_STREQ(CURSDIALOG_getvalue(e, nullptr, 0), "old") << "not confirmed yet";
    keys({ENTER});
    EXPECT_EQ(g_log, Log{"verify new"});
    EXPECT_STREQ(CURSDIALOG_getvalue(e, nullptr, 0), "new");
}

TEST_F(CursDialog, TypingOnAFocusedEntryStartsTheEdit)
{
    CURSDIALOG_dialog *d = dialog();
    CURSDIALOG_widget *e =
        CURSDIALOG_add_entry(d, 1, 1, 0, 2, 0, "N: ", "12", 10, log_verify, nullptr, 0, 0);
    // The '3' both opens the edit and is its first new character, appended to "12".
    type("34");
    keys({ENTER});
    EXPECT_EQ(g_log, Log{"verify 1234"});
    EXPECT_STREQ(CURSDIALOG_getvalue(e, nullptr, 0), "1234");
}

TEST_F(CursDialog, LeavingOrEscapingAnEditKeepsTheOldText)
{
    CURSDIALOG_dialog *d = dialog("A", 0, log_closed);
    CURSDIALOG_widget *e =
        CURSDIALOG_add_entry(d, 1, 1, 0, 2, 0, "", "kept", 10, log_verify, nullptr, 0, 0);
    button(d, 1, 2, "Apply");
    keys({ENTER});
    type("xyz");
    // TAB drops the edited text without running the verifier, so the log holds just the button's
    // press.
    keys({TAB, ENTER}); // Apply without confirming the entry
    EXPECT_EQ(g_log, Log{"press Apply"});
    EXPECT_STREQ(CURSDIALOG_getvalue(e, nullptr, 0), "kept");
    g_log.clear();
    keys({CURSKEYS_BACKTAB, ENTER});
    type("xyz");
    keys({ESC});
    EXPECT_STREQ(CURSDIALOG_getvalue(e, nullptr, 0), "kept");
    EXPECT_TRUE(CURSDIALOG_active()) << "ESC in an ordinary edit only ends the edit";
    keys({ESC});
    EXPECT_EQ(g_log, Log{"closed A"});
}

void revert_unless_hex(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *wd, void *,
                       const char *text, CURSDIALOG_entry_action *act)
{
    // The span of leading hex digits equals the length only if no other character occurs. Empty
    // text passes too and becomes "0000".
    if (std::strspn(text, "0123456789abcdefABCDEF") != std::strlen(text)) {
        // Asks the library to put back the text from before the edit; returning at once keeps the
        // refusal out of the log.
        act->revert_value = TRUE;
        return;
    }
    char buf[16];
    // Masks to 16 bits and pads to four digits: "a1" gives "00A1", and "12345" would give "2345".
    // The result fits the buffer whatever was typed.
    std::snprintf(buf, sizeof buf, "%04lX", std::strtoul(text, nullptr, 16) & 0xFFFF);
    // Setting the value from within the verifier replaces the typed text, so the entry shows the
    // normalised form after ENTER.
    CURSDIALOG_setvalue(wd, buf);
    g_log.push_back(std::string("verify ") + text); // the typed text outlives setvalue
}

TEST_F(CursDialog, VerifierRewritesOrRevertsTheText)
{
    CURSDIALOG_dialog *d = dialog();
    CURSDIALOG_widget *e =
        CURSDIALOG_add_entry(d, 1, 1, 0, 2, 0, "DOT: ", "00FF", 5, revert_unless_hex, nullptr, 0, 0);
    keys({ENTER, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE});
    type("a1");
    keys({ENTER});
    EXPECT_STREQ(CURSDIALOG_getvalue(e, nullptr, 0), "00A1");
    EXPECT_EQ(g_log, Log{"verify a1"});
    keys({ENTER});
    type("zz");
    keys({ENTER});
    EXPECT_STREQ(CURSDIALOG_getvalue(e, nullptr, 0), "00A1") << "refused text reverted";
}

void close_on_verify(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *, const char *text,
                     CURSDIALOG_entry_action *act)
{
    g_log.push_back(std::string("verify ") + text);
    // The flag lets the library close the dialog once the verifier is done, so no close call is
    // needed here.
    act->close_dialog = TRUE;
}

TEST_F(CursDialog, ForcedInputOpensEditingAndVerifierMayClose)
{
    CURSDIALOG_dialog *d = dialog("Port", 26, log_closed);
    CURSDIALOG_widget *e = CURSDIALOG_add_entry(d, 1, 1, 0, 2, 0, "Port: ", "/dev/ttyUSB0", 63,
                                                close_on_verify, nullptr, 0, 0);
    // The entry is in edit mode without an ENTER first. The backspace then removes the final 0 of
    // "/dev/ttyUSB0" and the 1 takes its place.
    ASSERT_TRUE(CURSDIALOG_force_entry_input(d, e));
    keys({KEY_BACKSPACE});
    type("1");
    keys({ENTER});
    EXPECT_EQ(g_log, (Log{"verify /dev/ttyUSB1", "closed Port"}));
}

TEST_F(CursDialog, SetValueDuringAnEditRestartsIt)
{
    CURSDIALOG_dialog *d = dialog();
    CURSDIALOG_widget *e =
        CURSDIALOG_add_entry(d, 1, 1, 0, 2, 0, "", "abc", 10, log_verify, nullptr, 0, 0);
    CURSDIALOG_force_entry_input(d, e);
    type("d");
    // Throws away the pending "abcd" and goes on editing from "xy", so the following z makes
    // "xyz".
    EXPECT_TRUE(CURSDIALOG_setvalue(e, "xy"));
    type("z");
    keys({ENTER});
    EXPECT_EQ(g_log, Log{"verify xyz"});
    CURSDIALOG_widget *b = button(d, 1, 2, "b");
    EXPECT_FALSE(CURSDIALOG_setvalue(b, "no")) << "only entries hold a value";
}

TEST_F(CursDialog, HotKeyOnAnEntryStartsItsEdit)
{
    CURSDIALOG_dialog *d = dialog();
    button(d, 1, 1, "first");
    CURSDIALOG_add_entry(d, 1, 2, 0, 2, 'N', "N: ", "", 10, log_verify, nullptr, 0, 0);
    // The hot key moves from the focused button to the entry and opens its edit, but is not itself
    // inserted: the verifier sees "5", not "n5".
    keys({'n'});
    type("5");
    keys({ENTER});
    EXPECT_EQ(g_log, Log{"verify 5"});
}

TEST_F(CursDialog, GetValueCopiesIntoABufferWithinItsSize)
{
    CURSDIALOG_dialog *d = dialog();
    CURSDIALOG_widget *e =
        CURSDIALOG_add_entry(d, 1, 1, 0, 2, 0, "", "abcdef", 10, nullptr, nullptr, 0, 0);
    char buf[4] = "zzz";
    EXPECT_EQ(CURSDIALOG_getvalue(e, buf, sizeof buf), buf);
    // Four bytes hold three characters and the terminator, so "abcdef" is cut to "abc".
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(CURSDIALOG_getvalue(nullptr, buf, sizeof buf), nullptr);
    CURSDIALOG_widget *b = button(d, 1, 2, "[ ] Enable colors");
    // A button's text is changed through setlabel, since setvalue refuses anything but entries.
    EXPECT_TRUE(CURSDIALOG_setlabel(b, "[*] Enable colors"));
    EXPECT_STREQ(CURSDIALOG_getvalue(b, nullptr, 0), "[*] Enable colors");
}

// ---- The numeric verifier ----------------------------------------------------------------

std::vector<std::string> g_passed;

void record_pass(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *, const char *text,
                 CURSDIALOG_entry_action *)
{
    // Stands in the numeric verifier's parameter as the callback for accepted numbers, and keeps
    // the text so it can be compared with what the entry shows.
    g_passed.push_back(text);
}

struct NumericCase {
    const char *typed;
    // The entry's text after ENTER: the reformatted number, or the starting "7" when the input was
    // refused.
    const char *shown;
    // Whether record_pass is expected to run. It is false for an accepted number too when the
    // parameter names no callback.
    bool passed;
};

void check_numeric(const CURSDIALOG_DEFAULT_entry_numeric_param *param,
                   std::initializer_list<NumericCase> cases)
{
    for (const NumericCase &c : cases) {
        // The fixture does not clear this list, so each case has to.
        g_passed.clear();
        CURSDIALOG_dialog *d = CURSDIALOG_create(0, 0, "", 0, nullptr, 0, nullptr, nullptr);
        // The starting "7" is what a refusal must bring back. The parameter travels as the
        // widget's user data, so its size is passed with it, or 0 when there is none.
        CURSDIALOG_widget *e = CURSDIALOG_add_entry(
            d, 1, 1, 0, 2, 0, "", "7", 20, CURSDIALOG_DEFAULT_entry_numeric, param,
            param ? sizeof *param : 0, 0);
        CURSDIALOG_force_entry_input(d, e);
        // Removes the "7", so the verifier gets exactly the typed text.
        CURSDIALOG_keypress(KEY_BACKSPACE);
        for (const char *p = c.typed; *p; ++p)
            CURSDIALOG_keypress(*p);
        CURSDIALOG_keypress(ENTER);
        EXPECT_STREQ(CURSDIALOG_getvalue(e, nullptr, 0), c.shown) << "typed " << c.typed;
        EXPECT_EQ(g_passed.size(), c.passed ? 1u : 0u) << "typed " << c.typed;
        // EXPECT_EQ goes on after a failure, so the list may still be empty here and must not be
        // indexed then.
        if (c.passed && !g_passed.empty()) {
            EXPECT_EQ(g_passed[0], c.shown) << "handed on as shown";
        }
        CURSDIALOG_close(d);
    }
}

TEST_F(CursDialog, NumericVerifierChecksRangeAndReformats)
{
    // Both bounds belong to the range, so 0 and 100 pass. "%.1f" turns 12.34 into "12.3", and
    // "1e2" is checked by its value, 100. A nan compares false with either bound, so a plain range
    // test would not catch it.
    CURSDIALOG_DEFAULT_entry_numeric_param p = {0.0, 100.0, "%.1f", record_pass};
    check_numeric(&p, {
                          {"12.34", "12.3", true},
                          {"0", "0.0", true},
                          {"100", "100.0", true},
                          {" 5 ", "5.0", true},
                          {"+5", "5.0", true},
                          {"1e2", "100.0", true},
                          {"100.01", "7", false},
                          {"-0.5", "7", false},
                          {"abc", "7", false},
                          {"12abc", "7", false},
                          {"", "7", false},
                          {"inf", "7", false},
                          {"nan", "7", false},
                          {"+-1", "7", false},
                          {"0x10", "7", false},
                      });
}

TEST_F(CursDialog, NumericVerifierWithoutParameterKeepsTheTypedNumber)
{
    // With no parameter there is no range, format or callback: a valid number stays as typed.
    // "1e999" is refused because it is too large for a double.
    check_numeric(nullptr, {
                               {"3.14159", "3.14159", false},
                               {"9.999e-99", "9.999e-99", false},
                               {"-1e300", "-1e300", false},
                               {"x", "7", false},
                               {"1e999", "7", false},
                           });
}

TEST_F(CursDialog, NumericVerifierIgnoresAFormatThatIsNotForOneDouble)
{
    // Each format lacks a conversion, takes another type, needs more than one argument or ends in
    // a bare percent sign. Giving it to printf with a single double would be wrong, so the typed
    // text stays while the number is still accepted and handed on.
    for (const char *fmt : {"%d", "%s", "%.1f %.1f", "%n", "", "%*f", "100%"}) {
        CURSDIALOG_DEFAULT_entry_numeric_param p = {0.0, 100.0, "", record_pass};
        std::snprintf(p.fmt, sizeof p.fmt, "%s", fmt);
        check_numeric(&p, {{"42.5", "42.5", true}});
    }
    // A doubled percent sign takes no argument, so this format is usable: 42.5 is padded to width
    // 5 and followed by "%".
    CURSDIALOG_DEFAULT_entry_numeric_param p = {0.0, 100.0, "%5.1f%%", record_pass};
    check_numeric(&p, {{"42.5", " 42.5%", true}});
    CURSDIALOG_DEFAULT_entry_numeric_param full = {0.0, 1e16, "", nullptr};
    // The search for conversions must stop at the end of the field, as there is no terminator to
    // stop it. With no conversion found, "3" stays as typed.
    std::memset(full.fmt, 'x', sizeof full.fmt); // no terminator within the field
    check_numeric(&full, {{"3", "3", false}});
}

// ---- Closing from inside callbacks, nesting --------------------------------------------

struct Nested {
    // The next dialog to close, or null at the end of a chain. Each dialog has its own copy of the
    // struct, so this has to be set before the create call.
    CURSDIALOG_dialog *other;
    char name[8];
};

void close_self_then_use(CURSDIALOG_dialog *dlg, void *du, CURSDIALOG_widget *wd, void *,
                         CURSDIALOG_button_action *)
{
    CURSDIALOG_close(dlg);
    // All of this must still be valid: the close waits until this callback returns.
    g_log.push_back(std::string("after close ") + static_cast<char *>(du) + " " +
                    CURSDIALOG_getvalue(wd, nullptr, 0));
    // A dialog waiting to be closed no longer counts as active, although its data and widgets can
    // still be read.
    EXPECT_FALSE(CURSDIALOG_active());
    CURSDIALOG_close(dlg); // asking twice changes nothing
}

TEST_F(CursDialog, CloseFromInsideACallbackWaitsUntilItReturns)
{
    CURSDIALOG_dialog *d = dialog("A", 0, log_closed, log_cleanup);
    button(d, 1, 1, "Go", 0, close_self_then_use);
    keys({ENTER});
    // One "closed A" in spite of two requests, and after the callback's own line.
    EXPECT_EQ(g_log, (Log{"after close A Go", "closed A", "cleanup A"}));
}

void open_b(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *, CURSDIALOG_button_action *)
{
    CURSDIALOG_dialog *b =
        CURSDIALOG_create(0, 0, "B", 0, "B", 2, log_closed, nullptr);
    button(b, 1, 1, "in B");
}

TEST_F(CursDialog, DialogsNestAndKeysGoToTheTopmost)
{
    CURSDIALOG_dialog *a = dialog("A", 0, log_closed);
    button(a, 1, 1, "open B", 0, open_b);
    keys({ENTER});
    // The first ENTER opened B from A's button and was used up by that. This one finds B on top
    // and presses the button there.
    keys({ENTER});
    EXPECT_EQ(g_log, Log{"press in B"});
    keys({ESC});
    EXPECT_EQ(g_log, (Log{"press in B", "closed B"}));
    EXPECT_TRUE(CURSDIALOG_active()) << "A is still open";
    keys({ESC});
    EXPECT_EQ(g_log.back(), "closed A");
    EXPECT_FALSE(CURSDIALOG_active());
}

TEST_F(CursDialog, ClosingADialogBelowTheTopLeavesTheTopInCharge)
{
    CURSDIALOG_dialog *a = dialog("A", 0, log_closed, log_cleanup);
    CURSDIALOG_dialog *b = dialog("B", 0, log_closed);
    button(b, 1, 1, "in B");
    CURSDIALOG_close(a);
    // A closes at once, since no callback is running, and its callbacks run although B lies above
    // it.
    EXPECT_EQ(g_log, (Log{"closed A", "cleanup A"}));
    keys({ENTER});
    EXPECT_EQ(g_log.back(), "press in B");
    CURSDIALOG_close(a); // gone: left alone
    CURSDIALOG_close(b);
    EXPECT_FALSE(CURSDIALOG_active());
}

void close_other(CURSDIALOG_dialog *, void *du, CURSDIALOG_widget *, void *,
                 CURSDIALOG_button_action *act)
{
    // Asks for the other dialog first and its own close second, through the action. The order of
    // the requests decides the order of the closes.
    CURSDIALOG_close(static_cast<Nested *>(du)->other);
    act->close_dialog = TRUE;
}

void close_chain(CURSDIALOG_dialog *, void *du)
{
    auto *n = static_cast<Nested *>(du);
    g_log.push_back(std::string("closed ") + n->name);
    // Asking from within a close callback adds a further request while earlier ones are still
    // being worked off.
    if (n->other)
        CURSDIALOG_close(n->other);
}

TEST_F(CursDialog, ClosesAskedForByCloseCallbacksAllHappenInOrder)
{
    // Built from the end of the chain, because a dialog's handle must exist before it is copied
    // into the next one's data.
    Nested nc = {nullptr, "C"};
    CURSDIALOG_dialog *c = CURSDIALOG_create(0, 0, "", 0, &nc, sizeof nc, close_chain, nullptr);
    Nested nb = {c, "B"};
    CURSDIALOG_dialog *b = CURSDIALOG_create(0, 0, "", 0, &nb, sizeof nb, close_chain, nullptr);
    Nested na = {b, "A"};
    CURSDIALOG_dialog *a = CURSDIALOG_create(0, 0, "", 0, &na, sizeof na, close_chain, nullptr);
    button(a, 1, 1, "close", 0, close_other); // closes B, then itself; B's close closes C
    keys({ENTER});
    // B and then A are asked for during the press; C joins behind them when B's callback runs. A's
    // callback asks for B again, which is closed by then and adds no second line.
    EXPECT_EQ(g_log, (Log{"closed B", "closed A", "closed C"}));
    EXPECT_FALSE(CURSDIALOG_active());
}

// ---- The password gate's continuation ------------------------------------------------------

// The dialog data of a gated command, as the console's password prompt carries it.
struct Gate {
    // Null once the continuation has been taken. The verifier and the close callback share this
    // field in the dialog's copy, and that is what keeps the call to one.
    void (*cb)(BOOL pass_ok, void *param);
    void *param;
};

void continuation(BOOL ok, void *param)
{
    g_log.push_back(std::string("continuation ") + (ok ? "TRUE " : "FALSE ") +
                    static_cast<const char *>(param));
}

// Sound form: take the continuation, clear it, call it; close by asking through the action.
void gate_verify(CURSDIALOG_dialog *, void *du, CURSDIALOG_widget *, void *, const char *text,
                 CURSDIALOG_entry_action *act)
{
    auto *g = static_cast<Gate *>(du);
    auto cb = g->cb;
    // Cleared before the call, so gate_closed finds null and adds no refusal after the answer
    // given here.
    g->cb = nullptr;
    act->close_dialog = TRUE;
    if (cb)
        cb(std::strcmp(text, "secret") == 0, g->param);
}

// The order the prompt was first written in: close, check, call, then clear.
void gate_verify_close_first(CURSDIALOG_dialog *dlg, void *du, CURSDIALOG_widget *, void *,
                             const char *text, CURSDIALOG_entry_action *)
{
    auto *g = static_cast<Gate *>(du);
    // Relies on the close being put off. If it happened at once, gate_closed would refuse and
    // clear the continuation, and the next line would call through null.
    CURSDIALOG_close(dlg);
    g->cb(std::strcmp(text, "secret") == 0, g->param);
    g->cb = nullptr;
}

void gate_closed(CURSDIALOG_dialog *, void *du)
{
    auto *g = static_cast<Gate *>(du);
    auto cb = g->cb;
    g->cb = nullptr;
    // A continuation still present means no verdict was given, as after ESC, so the command is
    // refused and its caller is not left without an answer.
    if (cb)
        cb(FALSE, g->param);
    g_log.push_back("prompt closed");
}

void open_gate(CURSDIALOG_entry_callback verify)
{
    // Static because Gate's copy holds just the pointer; the text must outlive this function.
    static char param[] = "cmd";
    // A local is enough here, since the dialog is given its size and copies it.
    Gate g = {continuation, param};
    CURSDIALOG_dialog *d =
        CURSDIALOG_create(0, A_BOLD, "Enter password", 53, &g, sizeof g, gate_closed, nullptr);
    CURSDIALOG_widget *e = CURSDIALOG_add_entry(d, 1, 1, 0, CURSDIALOG_STYLE_HIDDEN, 0, "", "",
                                                63, verify, nullptr, 0, 0);
    ASSERT_TRUE(CURSDIALOG_force_entry_input(d, e));
}

TEST_F(CursDialog, PasswordContinuationRunsExactlyOnce)
{
    struct Case {
        const char *what;
        CURSDIALOG_entry_callback verify;
        const char *typed;
        int end_key;
        const char *result;
    };
    // "sec" followed by ESC never reaches the verifier, so the refusal comes from gate_closed. A
    // single ESC ends this prompt, where the ordinary entry needed two.
    const Case cases[] = {
        {"right password", gate_verify, "secret", ENTER, "continuation TRUE cmd"},
        {"wrong password", gate_verify, "guess", ENTER, "continuation FALSE cmd"},
        {"ESC abandons the prompt", gate_verify, "sec", ESC, "continuation FALSE cmd"},
        {"close first, right", gate_verify_close_first, "secret", ENTER, "continuation TRUE cmd"},
        {"close first, wrong", gate_verify_close_first, "x", ENTER, "continuation FALSE cmd"},
    };
    for (const Case &c : cases) {
        g_log.clear();
        open_gate(c.verify);
        for (const char *p = c.typed; *p; ++p)
            CURSDIALOG_keypress(*p);
        CURSDIALOG_keypress(c.end_key);
        // Comparing the whole log shows that the continuation ran once and before the prompt's
        // last line.
        EXPECT_EQ(g_log, (Log{c.result, "prompt closed"})) << c.what;
        EXPECT_FALSE(CURSDIALOG_active()) << c.what;
    }
}

TEST_F(CursDialog, PasswordPromptClosedFromOutsideRefusesOnce)
{
    open_gate(gate_verify);
    // No key was pressed, so the answer can come only from the close callback.
    CURSDIALOG_cleanup();
    EXPECT_EQ(g_log, (Log{"continuation FALSE cmd", "prompt closed"}));
}

// ---- Pick lists ---------------------------------------------------------------------------

void log_changed(void *target, void *user)
{
    // Reads the target as an int, so it suits int lists and not the byte list below. By now the
    // new value has been written.
    g_log.push_back(std::to_string(*static_cast<int *>(target)) + " " +
                    static_cast<const char *>(user));
}

TEST_F(CursDialog, PickListOpensOnTheCurrentValueAndWritesTheChoice)
{
    const int bauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 115200};
    const char *names[] = {"1200", "2400", "4800", "9600", "19200", "38400", "115200"};
    int baud = 9600;
    char user[] = "baud";
    ASSERT_NE(MENUVALUE_create(bauds, names, &baud, sizeof baud, 7, log_changed, user,
                               "Baud rate"),
              nullptr);
    // The list opens on 9600, the fourth value, so one step down picks 19200. Opening on the first
    // value would have given 2400.
    keys({KEY_DOWN, ENTER});
    EXPECT_EQ(baud, 19200);
    EXPECT_EQ(g_log, Log{"19200 baud"});
    EXPECT_FALSE(CURSDIALOG_active());
}

TEST_F(CursDialog, PickListOfBytesLeavesTheTargetOnEsc)
{
    const unsigned char parity[] = {0, 1, 2};
    const char *names[] = {"None", "Odd", "Even"};
    // The target sits between two other bytes, so a write wider than the given size of 1 would
    // show in a neighbour.
    struct {
        unsigned char bits, parity, stop;
    } port = {8, 1, 1};
    MENUVALUE_create(parity, names, &port.parity, 1, 3, nullptr, nullptr, "Parity");
    // Moving the selection writes nothing by itself; the target changes when ENTER confirms.
    keys({KEY_DOWN, ESC});
    EXPECT_EQ(port.parity, 1);
    MENUVALUE_create(parity, names, &port.parity, 1, 3, nullptr, nullptr, "Parity");
    keys({KEY_DOWN, ENTER});
    EXPECT_EQ(port.parity, 2);
    EXPECT_EQ(port.bits, 8) << "only the element is written";
    EXPECT_EQ(port.stop, 1);
    // A list without values has nothing to pick, so no dialog is made and the caller gets null.
    EXPECT_EQ(MENUVALUE_create(parity, names, &port.parity, 1, 0, nullptr, nullptr, "x"), nullptr);
}

} // namespace
