// The builtin registry: entries matched by "Type" without case, independent instances with
// their own records, failed set-ups left out, callbacks in configuration order, and the
// think schedule.
#include "builtin.h"
#include "builtins/bgenerate.h"
#include "iomux.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The callbacks are plain functions without access to the fixture, so they write to this shared
// log. Its order is what the tests compare, and SetUp empties it so that no test sees the events
// of another.
std::vector<std::string> g_events;

// A test builtin: its record keeps the entry's name and counts the messages it saw.
struct probe_prv {
    char name[32];
    int messages;
    // Handed over at init and compared in the later callbacks, which shows that an instance keeps
    // the same running record for its whole life.
    BUILTIN_running *br;
    FTIME again; // what think returns
};

// Reads the name from the record, so probe_init has to copy the name before it logs its first
// event.
void event(const char *what, void *prv)
{
    g_events.push_back(std::string(what) + " " + static_cast<probe_prv *>(prv)->name);
}

// Steered by the entry's own keys: Think sets the first due time, Again is what think will return,
// and Fail makes the set-up fail.
BOOL probe_init(void *prv, BUILTIN_common_params *cp, CONF_node *, CONF_node *local,
                BUILTIN_running *br)
{
    probe_prv *p = static_cast<probe_prv *>(prv);
    // These checks must come before anything is written to the record, or they would say nothing
    // about how the registry hands it over.
    EXPECT_EQ(p->messages, 0);
    EXPECT_EQ(p->br, nullptr) << "the record is zero-filled";
    EXPECT_EQ(cp->link, nullptr) << "no link during init";
    snprintf(p->name, sizeof p->name, "%s", CONF_name(local));
    p->br = br;
    event("init", prv);
    const char *think = CONF_lookup(local, "Think");
    const char *again = CONF_lookup(local, "Again");
    // Without Again the think returns -1, which asks for no further call.
    p->again = again ? atof(again) : -1.0;
    if (think)
        BUILTIN_schdule_think(br, atof(think));
    // Failure comes last, after the event and the schedule. A failing entry therefore still logs
    // its init, and leaves a pending think that the registry has to drop.
    return !CONF_bool(CONF_lookup(local, "Fail"), FALSE);
}

// The link is null during init and has to be g_lnk from here on.
void probe_post_init(void *prv, BUILTIN_common_params *cp, BUILTIN_running *br)
{
    EXPECT_EQ(cp->link, &g_lnk);
    EXPECT_EQ(br, static_cast<probe_prv *>(prv)->br) << "the running record stays where it was";
    event("post", prv);
}

void probe_msg(void *prv, BUILTIN_common_params *cp, BUILTIN_msg_params *mp, BUILTIN_running *br)
{
    EXPECT_EQ(cp->link, &g_lnk);
    EXPECT_NE(mp->pm, nullptr);
    EXPECT_EQ(br, static_cast<probe_prv *>(prv)->br);
    ++static_cast<probe_prv *>(prv)->messages;
    event("msg", prv);
}

// The return value is the next due time, in absolute seconds like curtime; a negative one ends the
// schedule.
FTIME probe_think(void *prv, BUILTIN_common_params *cp, BUILTIN_running *br)
{
    EXPECT_EQ(br, static_cast<probe_prv *>(prv)->br);
    EXPECT_NEAR(cp->curtime, UTIL_ftime(), 5.0);
    event("think", prv);
    return static_cast<probe_prv *>(prv)->again;
}

void probe_cleanup(void *prv, BUILTIN_running *)
{
    event("cleanup", prv);
}

// The members are set by position: cleanup stands before think and msg_proc, not at the end.
const BUILTIN_DECL PROBE = {sizeof(probe_prv), probe_init,  probe_post_init,
                            probe_cleanup,     probe_think, probe_msg};
// A row with only init: the registry must not call what it does not have.
const BUILTIN_DECL BARE = {sizeof(probe_prv), probe_init, nullptr, nullptr, nullptr, nullptr};

// Entries of type External or NO_SUCH_ROW find no row here and must start nothing.
const BUILTIN_DEFN TABLE[] = {{"PROBE", &PROBE}, {"BARE", &BARE}};

class ControlBuiltin : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_events.clear();
        root_ = CONF_alloc();
    }
    // The instances are ended before the tree they were set up from is freed. A test may already
    // have called BUILTIN_cleanup itself, so a second call has to be harmless.
    void TearDown() override
    {
        BUILTIN_cleanup();
        CONF_free(root_);
    }
    void set(const char *path, const char *value) { ASSERT_TRUE(CONF_set(root_, path, value)); }
    // The 2 is the number of rows in TABLE and has to change with it.
    void init() { ASSERT_TRUE(BUILTIN_init_table(root_, TABLE, 2)); }
    size_t count(const std::string &what)
    {
        size_t n = 0;
        for (const std::string &e : g_events)
            n += e == what;
        return n;
    }

    CONF_node *root_ = nullptr;
};

// Covers both what matches and what is skipped: C has no type, D and E have types without a row, F
// matches but fails, and G has a row with nothing but init.
TEST_F(ControlBuiltin, EntriesMatchByTypeWithoutCase)
{
    set("Control;A;Type", "probe");
    set("Control;B;Type", "PROBE");
    set("Control;C;Command", "no type at all");
    set("Control;D;Type", "External");
    set("Control;E;Type", "NO_SUCH_ROW");
    set("Control;F;Type", "Probe");
    set("Control;F;Fail", "TRUE");
    set("Control;G;Type", "bare");
    init();
    // F appears here because its init did run; its absence from the events below shows that it was
    // left out afterwards.
    EXPECT_EQ(g_events, (std::vector<std::string>{"init A", "init B", "init F", "init G"}));

    g_events.clear();
    BUILTIN_post_init();
    KIVMSG_proc_msg pm = {};
    BUILTIN_distribute_msg(&pm);
    BUILTIN_distribute_msg(&pm);
    BUILTIN_cleanup();
    // Each message goes to every instance before the next message does, so the pair A, B repeats.
    // G is missing because its row has no callbacks for these events.
    EXPECT_EQ(g_events, (std::vector<std::string>{"post A", "post B", "msg A", "msg B", "msg A",
                                                  "msg B", "cleanup A", "cleanup B"}));
}

// Tries a tree with no Control node and then one whose Control node has no children. Neither
// starts anything, and a negative next due time says that no think is scheduled.
TEST_F(ControlBuiltin, NoControlEntriesRunNothing)
{
    init();
    set("Control", "a node without children");
    init();
    BUILTIN_post_init();
    BUILTIN_run();
    EXPECT_TRUE(g_events.empty());
    EXPECT_LT(BUILTIN_next_due(), 0.0);
}

TEST_F(ControlBuiltin, ThinksRunWhenDueAsOftenAsTheyAsk)
{
    set("Control;Never;Type", "PROBE");               // never scheduled
    set("Control;Once;Type", "PROBE");
    set("Control;Once;Think", "0");                   // due at once, then never again
    set("Control;Every;Type", "PROBE");
    set("Control;Every;Think", "0");
    set("Control;Every;Again", "1.0");                // a time long past: every pass
    set("Control;Later;Type", "PROBE");
    set("Control;Later;Think", "4102444800");         // 2100: not in this test's lifetime
    set("Control;Failed;Type", "PROBE");
    set("Control;Failed;Think", "0");
    set("Control;Failed;Fail", "1");                  // left out: its schedule goes with it
    init();
    g_events.clear();
    for (int pass = 0; pass < 3; ++pass)
        BUILTIN_run();
    // The first pass runs Once and Every, the other two only Every. Its new due time of 1.0 is
    // already past, yet it runs once per pass: BUILTIN_run does not repeat a think within the same
    // pass.
    EXPECT_EQ(g_events, (std::vector<std::string>{"think Once", "think Every", "think Every",
                                                  "think Every"}));
    EXPECT_EQ(BUILTIN_next_due(), 1.0) << "due at every pass";
}

// A is due far in the future and B's negative time schedules nothing, so the next due time is A's
// alone.
TEST_F(ControlBuiltin, WithNothingDueRunReturnsAtOnce)
{
    set("Control;A;Type", "PROBE");
    set("Control;A;Think", "4102444800");
    set("Control;B;Type", "PROBE");
    set("Control;B;Think", "-1");
    init();
    g_events.clear();
    BUILTIN_run();
    EXPECT_EQ(count("think A") + count("think B"), 0u);
    EXPECT_EQ(BUILTIN_next_due(), 4102444800.0) << "the main loop may wait until then";
}

TEST_F(ControlBuiltin, TheTemplateBuiltinRunsAndDoesNothing)
{
    ASSERT_GE(g_n_builtin_decls, 1u);
    const BUILTIN_DECL *skel = nullptr;
    for (size_t i = 0; i < g_n_builtin_decls; ++i)
        if (std::string(g_builtin_decls[i].name) == "CONTROL_SKEL")
            skel = g_builtin_decls[i].dcl;
    // A missing row leaves skel null, and this stops the test before it is dereferenced.
    ASSERT_EQ(skel, &BDCL_CONTROL_SKEL);
    ASSERT_TRUE(skel->init && skel->post_init && skel->think && skel->msg_proc && skel->cleanup);
    EXPECT_GT(skel->sz_private, 0u);

    set("Control;One;Type", "control_skel");
    set("Control;Two;Type", "CONTROL_SKEL");
    // Uses the registry's own table, because init() of the fixture knows only the rows of TABLE.
    ASSERT_TRUE(BUILTIN_init(root_));
    BUILTIN_post_init();
    KIVMSG_proc_msg pm = {};
    BUILTIN_distribute_msg(&pm);
    BUILTIN_run();
    BUILTIN_running br = {};
    BUILTIN_common_params cp = {};
    int record = 0;
    // Calls think directly, since its return value cannot be seen through BUILTIN_run: -1 means
    // that the template never asks to be called again.
    EXPECT_EQ(skel->think(&record, &cp, &br), -1.0);
}

} // namespace
