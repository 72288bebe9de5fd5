// The console's logic without a screen: the password's stored form and its gate, the root
// menu's shortcuts, labels and layout, and the status line's clock.
#include "test_console_globals.h"

#include "cursdialog.h"
#include "mainmenu.h"
#include "passwd.h"
#include "status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int ENTER = 13, ESC = 27, TAB = 9;

// Feeds a text to the open dialog one key at a time. The cast keeps bytes above 127 from arriving
// as negative key codes where char is signed.
void type(const std::string &text)
{
    for (char c : text)
        CURSDIALOG_keypress((unsigned char)c);
}

void key(int k)
{
    CURSDIALOG_keypress(k);
}

// ---- The stored form ------------------------------------------------------------------------

TEST(PasswdStoredForm, HashIsSaltedOneWayAndVerifies)
{
    char a[PASSWD_STORED_SIZE], b[PASSWD_STORED_SIZE];
    // An ASSERT, since everything below reads the two buffers.
    ASSERT_TRUE(PASSWD_hash("station secret", a, sizeof a));
    ASSERT_TRUE(PASSWD_hash("station secret", b, sizeof b));
    EXPECT_EQ(a[0], '$');
    EXPECT_STRNE(a, b) << "every hash has its own salt";
    EXPECT_EQ(std::string(a).find("station"), std::string::npos);
    EXPECT_TRUE(PASSWD_is_hashed(a));
    EXPECT_TRUE(PASSWD_verify(a, "station secret"));
    EXPECT_TRUE(PASSWD_verify(b, "station secret"));
    EXPECT_FALSE(PASSWD_verify(a, "station secreT"));
    EXPECT_FALSE(PASSWD_verify(a, ""));
    EXPECT_FALSE(PASSWD_verify(a, a)) << "the stored form itself is no password";
}

TEST(PasswdStoredForm, ValuesWithoutAKnownMarkerArePlainText)
{
    // Without a known marker the whole strings are compared, so neither a shorter nor a longer
    // text opens. A leading '$' alone does not make a value a hash: "$notahash" still opens by
    // being typed as it is.
    struct {
        const char *stored, *typed;
        bool hashed, opens;
    } cases[] = {
        {"plain", "plain", false, true},
        {"plain", "plai", false, false},
        {"plain", "plainx", false, false},
        {"$notahash", "$notahash", false, true},
        {"ab", "ab", false, true}, // the old two-character crypt salt form is no marker
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PASSWD_is_hashed(c.stored), c.hashed) << c.stored;
        EXPECT_EQ(PASSWD_verify(c.stored, c.typed), c.opens) << c.stored << " / " << c.typed;
    }
}

// ---- The gate ---------------------------------------------------------------------------------

struct GateLog {
    // Holds one element per call, so comparing the vector checks both the answer and how often the
    // continuation ran.
    std::vector<bool> calls;
    bool returned = false;     // checkpass had returned when the call came
    bool during_call = false;
};

GateLog g_gate;

// The continuation given to the gate. As check() sets returned only after PASSWD_checkpass comes
// back, a call made before that is recorded as during_call.
void record_gate(BOOL pass_ok, void *param)
{
    auto *log = static_cast<GateLog *>(param);
    log->calls.push_back(pass_ok);
    log->during_call = !log->returned;
}

// Gives every test its own configuration tree and an empty log. The password, the dialog and
// g_gate are global, so they have to be reset around each test.
class PasswdGate : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_conf = CONF_alloc();
        g_gate = GateLog();
    }
    void TearDown() override
    {
        // The dialog is closed first, because closing an open prompt still runs its continuation.
        // PASSWD_init comes last, after g_conf is null, so that it cannot read the freed tree.
        CURSDIALOG_cleanup();
        CONF_free(g_conf);
        g_conf = nullptr;
        PASSWD_init();
    }
    void with_password(const char *stored)
    {
        // The value must be in the tree before PASSWD_init, which takes it from there.
        CONF_set(g_conf, "Settings;Password", stored);
        PASSWD_init();
    }
    void check()
    {
        PASSWD_checkpass(record_gate, &g_gate);
        g_gate.returned = true;
    }
    // Saves first, so that the lookup sees the module's present password and not what the test put
    // into the tree. A missing entry reads as an empty string.
    std::string stored() const
    {
        PASSWD_save_config();
        const char *v = CONF_lookup(g_conf, "Settings;Password");
        return v ? v : "";
    }
};

TEST_F(PasswdGate, NoPasswordOpensAtOnceWithoutAPrompt)
{
    PASSWD_init();
    check();
    // Exactly one call, with true; a second call would make the vector longer.
    EXPECT_EQ(g_gate.calls, std::vector<bool>{true});
    EXPECT_TRUE(g_gate.during_call);
    EXPECT_FALSE(CURSDIALOG_active());
}

TEST_F(PasswdGate, EveryWayOutOfThePromptRunsTheContinuationOnce)
{
    char hash[PASSWD_STORED_SIZE];
    ASSERT_TRUE(PASSWD_hash("letmein", hash, sizeof hash));
    // The answers are lambdas without captures, so they convert to plain function pointers. Each
    // one ends the prompt in a different way, and a caller waiting for its continuation must hear
    // of all of them.
    struct {
        const char *what;
        void (*answer)();
        bool opens;
    } cases[] = {
        {"right password", [] { type("letmein"); key(ENTER); }, true},
        {"wrong password", [] { type("letmeout"); key(ENTER); }, false},
        {"empty answer", [] { key(ENTER); }, false},
        {"ESC", [] { type("let"); key(ESC); }, false},
        {"closed from outside", [] { CURSDIALOG_cleanup(); }, false},
    };
    for (const auto &c : cases) {
        with_password(hash);
        // This also clears returned, which the round before left true and which would spoil
        // during_call.
        g_gate = GateLog();
        check();
        ASSERT_TRUE(CURSDIALOG_active()) << c.what;
        // While the prompt is open nothing has been decided, so no call may have come yet.
        EXPECT_TRUE(g_gate.calls.empty()) << c.what;
        c.answer();
        EXPECT_FALSE(CURSDIALOG_active()) << c.what;
        EXPECT_EQ(g_gate.calls, std::vector<bool>{c.opens}) << c.what;
        // The prompt is already gone here; a second close must not find the continuation again.
        CURSDIALOG_cleanup();
        EXPECT_EQ(g_gate.calls.size(), 1u) << c.what << ": closing again calls nothing";
    }
}

TEST_F(PasswdGate, PlainPasswordFromAnOlderFileOpensAndIsSavedHashed)
{
    with_password("oldplain");
    check();
    type("oldplain");
    key(ENTER);
    EXPECT_EQ(g_gate.calls, std::vector<bool>{true});

    std::string saved = stored();
    EXPECT_TRUE(PASSWD_is_hashed(saved.c_str())) << saved;
    EXPECT_EQ(saved.find("oldplain"), std::string::npos);
    EXPECT_TRUE(PASSWD_verify(saved.c_str(), "oldplain"));
    // A new hash would take a new salt and differ, so equal texts show that saving does not hash
    // the value again.
    EXPECT_EQ(stored(), saved) << "a hashed value is saved as it stands";

    // The tree now holds the hash, so the same typed password has to pass by the hashed form this
    // time.
    PASSWD_init(); // as after a restart with the saved file
    g_gate = GateLog();
    check();
    type("oldplain");
    key(ENTER);
    EXPECT_EQ(g_gate.calls, std::vector<bool>{true});
}

TEST_F(PasswdGate, LongPlainValueIsCutTo63Characters)
{
    // Plain values are compared over their whole length, so 63 typed characters open only if the
    // 70 stored ones were cut to 63 as well.
    std::string plain(70, 'p');
    with_password(plain.c_str());
    check();
    type(plain.substr(0, 63));
    key(ENTER);
    EXPECT_EQ(g_gate.calls, std::vector<bool>{true});
}

TEST_F(PasswdGate, ChangeDialogStoresOnlyTheHashAndAnEmptyEntryRemovesThePassword)
{
    PASSWD_init();
    PASSWD_display_change_dialog();
    ASSERT_TRUE(CURSDIALOG_active());
    type("fresh pass");
    key(ENTER); // confirms the entry
    key(TAB);   // to OK
    key(ENTER);
    EXPECT_FALSE(CURSDIALOG_active());
    std::string saved = stored();
    EXPECT_TRUE(PASSWD_is_hashed(saved.c_str())) << saved;
    EXPECT_TRUE(PASSWD_verify(saved.c_str(), "fresh pass"));

    // No PASSWD_init in between: the new password takes effect as soon as the dialog is accepted.
    check();
    ASSERT_TRUE(CURSDIALOG_active()) << "the gate now asks";
    type("fresh pass");
    key(ENTER);
    EXPECT_EQ(g_gate.calls, std::vector<bool>{true});

    // The dialog opens with an empty entry and not with the current password, so accepting it
    // untouched removes the password.
    PASSWD_display_change_dialog();
    key(TAB); // the empty entry, then OK
    key(ENTER);
    EXPECT_EQ(stored(), "");
    g_gate = GateLog();
    check();
    EXPECT_EQ(g_gate.calls, std::vector<bool>{true});
    EXPECT_FALSE(CURSDIALOG_active());
}

TEST_F(PasswdGate, CancelInTheChangeDialogKeepsThePassword)
{
    with_password("keepme");
    PASSWD_display_change_dialog();
    type("other");
    key(ENTER);
    key(TAB);
    // One step beyond OK, so the text typed above is dropped.
    key(TAB); // Cancel
    key(ENTER);
    EXPECT_FALSE(CURSDIALOG_active());
    // PASSWD_verify takes both the plain and the hashed form, so this holds whichever of them the
    // save wrote.
    EXPECT_TRUE(PASSWD_verify(stored().c_str(), "keepme"));
}

// ---- Root menu ----------------------------------------------------------------------------------

std::vector<std::string> g_chosen;

// The menu callback logs the text given as its entry's parameter, so g_chosen shows which entries
// ran and in what order.
void chosen(void *p)
{
    g_chosen.push_back(static_cast<const char *>(p));
}

class RootMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_chosen.clear();
        MAINMENU_init();
    }
    void TearDown() override { MAINMENU_cleanup(); }
};

TEST_F(RootMenu, LabelsCarryLetterAndDigitShortcuts)
{
    // A letter or digit shortcut is shown before the name; any other shortcut gives two blanks,
    // which keeps the names aligned.
    struct {
        char sc;
        const char *name, *label;
    } cases[] = {
        {'A', "Aethalometer", "A Aethalometer"},
        {'7', "Counter", "7 Counter"},
        {'#', "Hash", "  Hash"},
        {0, "Top", "  Top"},
        {(char)255, "Bottom", "  Bottom"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(MAINMENU_addentry(c.sc, c.name, chosen, nullptr)->name, c.label);
    EXPECT_STREQ(MAINMENU_addentry('X', nullptr, chosen, nullptr)->name, "X ");
    std::string long_name(100, 'n');
    // The limit covers the whole label: "L " and 61 letters of the name make 63 characters.
    EXPECT_EQ(strlen(MAINMENU_addentry('L', long_name.c_str(), chosen, nullptr)->name), 63u);
}

TEST_F(RootMenu, AltAndMetaChooseEveryEntryOfTheShortcutInEitherCase)
{
    // The shortcuts are stored in both cases, 'A' and 'b', so the match has to fold the entry's
    // letter as well as the key's.
    MAINMENU_addentry('A', "first A", chosen, (void *)"A1");
    MAINMENU_addentry('A', "second A", chosen, (void *)"A2");
    MAINMENU_addentry('b', "b", chosen, (void *)"b");
    MAINMENU_addentry(1, "control", chosen, (void *)"ctl");
    struct {
        // Alt comes as a CURSKEYS_ALT code, Meta as the letter with its eighth bit set: 'A' | 0x80
        // is 0xC1.
        int key;
        std::vector<std::string> runs;
    } cases[] = {
        {CURSKEYS_ALT('A'), {"A2", "A1"}}, // equal shortcuts: the newer first
        {CURSKEYS_ALT('a'), {"A2", "A1"}},
        {CURSKEYS_ALT('B'), {"b"}},
        {'A' | 0x80, {"A2", "A1"}},
        {CURSKEYS_ALT(1), {}}, // no printable shortcut: never chosen by a key
        {CURSKEYS_ALT('z'), {}},
    };
    for (const auto &c : cases) {
        g_chosen.clear();
        // The return value tells whether an entry ran, so a key without a match can go on to
        // someone else.
        EXPECT_EQ(MAINMENU_keypress(c.key), !c.runs.empty()) << c.key;
        EXPECT_EQ(g_chosen, c.runs) << c.key;
    }
    // A letter without Alt or Meta is not a menu key.
    EXPECT_FALSE(MAINMENU_keypress('x'));
}

// Global because the lambda below has no captures and its entry's address is known only once
// MAINMENU_addentry has returned.
MAINMENU_entry *g_self_deleting = nullptr;

// The menu goes on after a callback that has removed its own entry, so it must not read that entry
// once the callback returns.
TEST_F(RootMenu, AnEntryMayDeleteItselfWhileChosen)
{
    g_self_deleting = MAINMENU_addentry('D', "gone", [](void *) {
        MAINMENU_deleteentry(g_self_deleting);
        g_chosen.push_back("deleted");
    }, nullptr);
    // Added later under the same shortcut, so it runs first and the deletion comes after it.
    MAINMENU_addentry('D', "stays", chosen, (void *)"stays");
    EXPECT_TRUE(MAINMENU_keypress(CURSKEYS_ALT('D')));
    EXPECT_EQ(g_chosen, (std::vector<std::string>{"stays", "deleted"}));
    g_chosen.clear();
    // A second press shows that the entry is gone and that the list around it still works.
    EXPECT_TRUE(MAINMENU_keypress(CURSKEYS_ALT('D')));
    EXPECT_EQ(g_chosen, std::vector<std::string>{"stays"});
}

TEST_F(RootMenu, SettingsComeFromTheTreeAndGoBack)
{
    g_conf = CONF_alloc();
    CONF_set(g_conf, "Settings;ErrorDisplayTime", "7.25");
    CONF_set(g_conf, "Settings;EnableColor", "f");
    // SetUp already ran this without these settings; running it again reads them from the tree.
    MAINMENU_init();
    EXPECT_DOUBLE_EQ(g_errordisp_show_time, 7.25);
    EXPECT_FALSE(g_conf_enable_color);
    g_errordisp_show_time = 3;
    g_conf_enable_color = TRUE;
    // Saving takes the values from the globals: the time is written with one decimal and the flag
    // as a word.
    MAINMENU_save_config();
    EXPECT_STREQ(CONF_lookup(g_conf, "Settings;ErrorDisplayTime"), "3.0");
    EXPECT_STREQ(CONF_lookup(g_conf, "Settings;EnableColor"), "TRUE");
    CONF_free(g_conf);
    g_conf = nullptr;
    // With no tree the defaults apply, so the display time becomes 2.0 and does not stay at the 3
    // set above.
    MAINMENU_init();
    EXPECT_DOUBLE_EQ(g_errordisp_show_time, 2.0);
    EXPECT_TRUE(g_conf_enable_color);
}

TEST(RootMenuLayout, RowsAreHalvedUntilTheyFitAndColumnsStayOnTheScreen)
{
    // On 24 lines up to 19 rows fit; above that the rows are halved as long as the columns, each
    // one wider than its label, fit the width. 40 labels of 25 stop at 20 rows, since 2 x 26 = 52
    // fits in 80 but 4 x 26 = 104 does not, even though 20 is over the limit. A single label stays
    // at one row.
    struct {
        int n, w, lines, cols, per_column;
    } cases[] = {
        {6, 20, 24, 80, 6},
        {19, 20, 24, 80, 19},
        {20, 20, 24, 80, 10},
        {40, 10, 24, 80, 10},  // halved twice: 10 to a column in 4 columns
        {40, 18, 24, 80, 10},  // 4 columns of 19 still fit
        {40, 25, 24, 80, 20},  // 4 columns of 26 would not: 2 columns of 20
        {40, 50, 24, 80, 40},  // one column, however tall
        {1, 10, 1, 80, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MAINMENU_rows_per_column(c.n, c.w, c.lines, c.cols), c.per_column)
            << c.n << " labels of " << c.w << " on " << c.cols << "x" << c.lines;
}

// ---- Status line clock -------------------------------------------------------------------------

TEST(StatusClock, DecimalDayAndUtcText)
{
    // The decimal day starts at 1 on 1 January, so noon on day 366 is 366.5. The time of day is
    // cut to whole seconds but the day is rounded: 0.75 s vanishes from 12:00:00, while 0.75 /
    // 86400 = 0.0000087 lifts 60.5 to 60.50001.
    struct {
        FTIME t;
        const char *text;
    } cases[] = {
        {1672531200.0, "UTC: 2023-01-01 00:00:00   1.00000"},
        {1735646400.0, "UTC: 2024-12-31 12:00:00 366.50000"}, // leap year
        {1704067200.0 + 86399.5, "UTC: 2024-01-01 23:59:59   1.99999"},
        {1709208000.0 + 0.75, "UTC: 2024-02-29 12:00:00  60.50001"},
    };
    for (const auto &c : cases) {
        char out[64];
        STATUS_format_clock(c.t, out, sizeof out);
        EXPECT_STREQ(out, c.text);
        // The day is padded to nine characters, so the text has the same length on day 1 as on day
        // 366.
        EXPECT_EQ(strlen(out), size_t(STATUS_CLOCK_LEN));
    }
}

} // namespace
