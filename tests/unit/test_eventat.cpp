// Timed events: order, repeats, parameters, stale handles, and callbacks that delete, add,
// reschedule and search while they run.
#include "eventat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Events are put into the library's one shared queue, EVENTAT_run is called with chosen times, and
// the order in which callbacks ran is read back from this log. Most tests use add and record,
// whose entries have the form name@scheduled time; others bring callbacks that act on the queue
// while it is being run. The fixture empties queue and log before each test, since both are
// global. Because log_text also empties the log, each check sees just the runs since the last one.
std::vector<std::string> g_log;

// The event gets this struct as raw bytes, so the name is a plain array and not a std::string,
// whose copied bytes would not own their text. Names hold up to seven characters.
struct Tag {
    char name[8];
    double period; // > 0: re-arm at the scheduled time + period
};

// The entry shows the scheduled time, not the time of the run. Repeats are counted from it as
// well, so a late run does not shift them: 100 with period 5 goes to 105 even when run at 1000.
void record(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param)
{
    Tag *tag = static_cast<Tag *>(param);
    g_log.push_back(std::string(tag->name) + "@" + std::to_string(int(ev->time)));
    if (tag->period > 0)
        action->repeat_time = ev->time + tag->period;
}

// The tag lives on this stack frame and is gone when the event runs, which works because the event
// keeps its own copy.
EVENTAT_event *add(FTIME t, const char *name, double period = 0)
{
    Tag tag{};
    snprintf(tag.name, sizeof tag.name, "%s", name);
    tag.period = period;
    return EVENTAT_add(t, record, &tag, sizeof tag);
}

class Eventat : public ::testing::Test {
protected:
    void SetUp() override
    {
        EVENTAT_clear();
        g_log.clear();
    }
    // Events still pending at the end of a test are dropped here, before locals or globals they
    // refer to are used again.
    void TearDown() override { EVENTAT_clear(); }
};

std::string log_text()
{
    std::string out;
    for (const std::string &s : g_log)
        out += (out.empty() ? "" : " ") + s;
    g_log.clear();
    return out;
}

} // namespace

TEST_F(Eventat, RunsDueEventsByTimeThenInsertionOrder)
{
    add(30, "c");
    add(10, "a1");
    add(20, "b");
    add(10, "a2");
    add(50, "late");
    EXPECT_EQ(EVENTAT_run(5), 0);
    // An event is due at exactly its time, not only after it.
    EXPECT_EQ(EVENTAT_run(10), 2);
    EXPECT_EQ(log_text(), "a1@10 a2@10");
    EXPECT_EQ(EVENTAT_run(40), 2);
    EXPECT_EQ(log_text(), "b@20 c@30");
    EXPECT_EQ(EVENTAT_run(40), 0);
}

TEST_F(Eventat, ZeroMeansNowFromTheLibraryClock)
{
    add(UTIL_ftime() - 1, "past");
    // An hour ahead leaves ample room for a slow test run, so just the first event is due by the
    // real clock.
    add(UTIL_ftime() + 3600, "future");
    EXPECT_EQ(EVENTAT_run(0.0), 1);
    EXPECT_EQ(log_text().substr(0, 5), "past@");
}

TEST_F(Eventat, RepeatRearmsButNeverTwiceInOneRun)
{
    EVENTAT_event *h = add(100, "r", 5);
    add(102, "x");
    // Far behind: the repeat at 105 is already due, but waits for the next run.
    EXPECT_EQ(EVENTAT_run(1000), 2);
    EXPECT_EQ(log_text(), "r@100 x@102");
    EXPECT_EQ(EVENTAT_timeofevent(h), 105);
    // Each run takes one step of the repeat, however far behind it is: 105 now, 110 in the next.
    EXPECT_EQ(EVENTAT_run(1000), 1);
    EXPECT_EQ(EVENTAT_run(1000), 1);
    EXPECT_EQ(log_text(), "r@105 r@110");
    EXPECT_TRUE(EVENTAT_delete(h));
    EXPECT_EQ(EVENTAT_run(1000), 0);
}

TEST_F(Eventat, OneShotEndsAndItsHandleGoesStale)
{
    EVENTAT_event *h = add(10, "once");
    EXPECT_EQ(EVENTAT_timeofevent(h), 10);
    EXPECT_EQ(EVENTAT_run(10), 1);
    // A stale handle answers with -1, null or false in each call, so callers may keep one after
    // the event has ended.
    EXPECT_EQ(EVENTAT_timeofevent(h), -1);
    EXPECT_EQ(EVENTAT_paramofevent(h), nullptr);
    EXPECT_FALSE(EVENTAT_delete(h));
    EXPECT_FALSE(EVENTAT_reschedule(h, 20));
    EXPECT_FALSE(EVENTAT_delete(nullptr));
    EXPECT_EQ(EVENTAT_findnext(h, EVENTAT_match_callback, record), nullptr);
    // A later event never takes over an old handle.
    EVENTAT_event *again = add(10, "again");
    EXPECT_NE(again, h);
    EXPECT_FALSE(EVENTAT_delete(h));
    EXPECT_EQ(EVENTAT_run(10), 1);
    EXPECT_EQ(log_text(), "once@10 again@10");
}

TEST_F(Eventat, ParameterIsCopiedAndKeepsStateBetweenRuns)
{
    // The first run moves the event by 100 and later ones by 10, so the resulting time shows
    // whether the flag cleared in one run is still cleared in the next.
    struct Counter {
        unsigned char align_first;
        int runs;
    } c{1, 0};
    auto cb = [](const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param) {
        Counter *k = static_cast<Counter *>(param);
        k->runs++;
        action->repeat_time = ev->time + (k->align_first ? 100 : 10);
        k->align_first = 0;
    };
    // Time 0 is taken literally here, while in EVENTAT_run it means now. The three runs go 0, 100,
    // 110 and leave the event at 120.
    EVENTAT_event *h = EVENTAT_add(0, cb, &c, sizeof c);
    c.runs = 99; // the event has its own copy
    EVENTAT_run(1);
    EVENTAT_run(1000);
    EVENTAT_run(1000);
    Counter *mine = static_cast<Counter *>(EVENTAT_paramofevent(h));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->runs, 3);
    EXPECT_EQ(EVENTAT_timeofevent(h), 120);
    EXPECT_EQ(c.runs, 99);
    // An event without a parameter is allowed. It must not run, since cb would write through the
    // null pointer; TearDown removes it.
    EXPECT_EQ(EVENTAT_paramofevent(EVENTAT_add(5, cb, nullptr, 0)), nullptr);
    // Refused are a size without data, a missing callback and a NaN time, which could not be
    // ordered among the others.
    EXPECT_EQ(EVENTAT_add(5, cb, nullptr, 4), nullptr);
    EXPECT_EQ(EVENTAT_add(5, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(EVENTAT_add(std::nan(""), cb, nullptr, 0), nullptr);
}

namespace {

EVENTAT_event *g_self;
// The callback below gets no parameter and finds its victim here, so this has to be set before the
// run.
EVENTAT_event *g_other;

void deletes_itself_and_other(const EVENTAT_event_params *ev, EVENTAT_event_action *action,
                              void *)
{
    g_log.push_back("deleter");
    // The repeat is asked for before the delete, to show that the delete wins.
    action->repeat_time = ev->time + 1;
    EXPECT_TRUE(EVENTAT_delete(ev->event));
    EXPECT_FALSE(EVENTAT_delete(ev->event));
    // This event is due in the same run but has not had its turn; deleted now, it must neither run
    // nor count.
    EXPECT_TRUE(EVENTAT_delete(g_other));
    EXPECT_EQ(EVENTAT_timeofevent(ev->event), -1);
}

// Both new events are already due, yet wait for the next run. Otherwise a callback that adds due
// events could keep one run going without end.
void adds_events(const EVENTAT_event_params *ev, EVENTAT_event_action *, void *)
{
    g_log.push_back("adder");
    add(ev->time, "now");
    add(ev->time - 10, "past");
}

} // namespace

TEST_F(Eventat, CallbackDeletesItselfAndAnotherDueEvent)
{
    g_self = EVENTAT_add(10, deletes_itself_and_other, nullptr, 0);
    g_other = add(10, "other");
    add(11, "kept");
    EXPECT_EQ(EVENTAT_run(100), 2);
    EXPECT_EQ(log_text(), "deleter kept@11");
    EXPECT_EQ(EVENTAT_run(100), 0); // no re-arm after the self-delete
}

TEST_F(Eventat, EventsAddedByACallbackRunAtTheNextRun)
{
    EVENTAT_add(10, adds_events, nullptr, 0);
    EXPECT_EQ(EVENTAT_run(100), 1);
    EXPECT_EQ(log_text(), "adder");
    EXPECT_EQ(EVENTAT_run(100), 2);
    // The waiting events run by time, not in the order they were added: 10 - 10 = 0 comes before
    // 10.
    EXPECT_EQ(log_text(), "past@0 now@10");
}

namespace {

// Written by schedule_entry on each run; -1 means it found no other event of its kind.
FTIME g_next_seen;

// Asks, as the schedule callbacks do, for the next pending event of its own kind.
void schedule_entry(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *)
{
    // The repeat is set before the search, so the search could find the running event at its new
    // time if it were not skipped.
    action->repeat_time = ev->time + 3600;
    EVENTAT_event *next = EVENTAT_findnext(nullptr, EVENTAT_match_callback, schedule_entry);
    g_next_seen = next ? EVENTAT_timeofevent(next) : -1;
}

} // namespace

TEST_F(Eventat, FindnextSkipsTheRunningEventAndFollowsRunOrder)
{
    EVENTAT_event *a = EVENTAT_add(900, schedule_entry, nullptr, 0);
    EVENTAT_event *b = EVENTAT_add(2700, schedule_entry, nullptr, 0);
    EVENTAT_event *x = add(1000, "x");
    // A null start searches from the front of the queue, a handle from behind that event; x, at
    // 1000 between the two, is passed over for its other callback.
    EXPECT_EQ(EVENTAT_findnext(nullptr, EVENTAT_match_callback, schedule_entry), a);
    EXPECT_EQ(EVENTAT_findnext(a, EVENTAT_match_callback, schedule_entry), b);
    EXPECT_EQ(EVENTAT_findnext(b, EVENTAT_match_callback, schedule_entry), nullptr);
    EXPECT_EQ(EVENTAT_findnext(nullptr, EVENTAT_match_callback, record), x);

    EVENTAT_run(900);
    EXPECT_EQ(g_next_seen, 2700); // not the running entry itself
    EXPECT_EQ(EVENTAT_findnext(nullptr, EVENTAT_match_callback, schedule_entry), b);
    // The repeat moved a from 900 to 900 + 3600 = 4500, behind b at 2700, so the search order has
    // turned round.
    EXPECT_EQ(EVENTAT_findnext(b, EVENTAT_match_callback, schedule_entry), a);
    EXPECT_EQ(EVENTAT_timeofevent(a), 4500);
}

TEST_F(Eventat, RescheduleMovesPendingAndRearmsRunning)
{
    EVENTAT_event *h = add(100, "moved");
    add(150, "fixed");
    EXPECT_TRUE(EVENTAT_reschedule(h, 200));
    EXPECT_EQ(EVENTAT_run(160), 1);
    EXPECT_EQ(log_text(), "fixed@150");
    EXPECT_TRUE(EVENTAT_reschedule(h, 150)); // into the past: due at once
    // A refused time leaves the event where it was, at 150.
    EXPECT_FALSE(EVENTAT_reschedule(h, std::nan("")));
    EXPECT_EQ(EVENTAT_run(160), 1);
    EXPECT_EQ(log_text(), "moved@150");

    auto self = [](const EVENTAT_event_params *ev, EVENTAT_event_action *, void *) {
        g_log.push_back("self");
        // Rescheduling from inside the callback keeps the event alive just as repeat_time does,
        // and its handle stays valid.
        EXPECT_TRUE(EVENTAT_reschedule(ev->event, ev->time + 60));
    };
    EVENTAT_event *s = EVENTAT_add(300, self, nullptr, 0);
    EVENTAT_run(300);
    EXPECT_EQ(EVENTAT_timeofevent(s), 360);
    EVENTAT_run(360);
    EXPECT_EQ(log_text(), "self self");
}

TEST_F(Eventat, NestedRunFromACallbackRunsTheOthersOnly)
{
    auto nested = [](const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *) {
        g_log.push_back("outer");
        action->repeat_time = ev->time + 1;
        // The outer event is due again at 11, before ev->now, but must not be started from within
        // itself.
        EVENTAT_run(ev->now);
    };
    EVENTAT_add(10, nested, nullptr, 0);
    add(20, "inner");
    // The count covers this call's own events; the inner one was counted by the nested call.
    EXPECT_EQ(EVENTAT_run(20), 1);
    EXPECT_EQ(log_text(), "outer inner@20");
}

TEST_F(Eventat, ClearFromACallbackEndsEverything)
{
    auto clearer = [](const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *) {
        g_log.push_back("clear");
        // The clear has to cancel this repeat too, or the event would come back at 11.
        action->repeat_time = ev->time + 1;
        EVENTAT_clear();
    };
    EVENTAT_add(10, clearer, nullptr, 0);
    add(10, "gone");
    EXPECT_EQ(EVENTAT_run(100), 1);
    EXPECT_EQ(EVENTAT_run(100), 0);
    EXPECT_EQ(log_text(), "clear");
}
