// The hourly schedules of the cut-point and humidograph builtins: which entry fell due most
// recently at the start and when each entry is first due, from the start-up cases of the
// cut-point schedule (entries 1.1 s ahead of their offsets) and the humidograph's (on time),
// and the search for one instance's events.
#include "builtins/schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 2026-03-02 00:00:00 UTC: every case starts within its hours.
const double DAY = 1772409600;
double at(int h, int m, double s = 0) { return DAY + h * 3600 + m * 60 + s; }

TEST(ControlSchedule, HourStartIsUtc)
{
    EXPECT_EQ(SCHEDULE_hour_start(at(10, 40, 12.5)), at(10, 0));
    EXPECT_EQ(SCHEDULE_hour_start(at(23, 59, 59.9)), at(23, 0));
    EXPECT_EQ(SCHEDULE_hour_start(at(11, 0)), at(11, 0));
}

TEST(ControlSchedule, ChosenEntryFellDueMostRecently)
{
    const struct Case {
        const char *why;
        std::vector<double> offsets;
        double lead, now;
        int chosen;
        std::vector<double> due;
    } cases[] = {
        {"fine at 0, coarse at 30:00, 10:40: coarse passed at 10:29:58.9", {0, 1800}, 1.1,
         at(10, 40), 1, {at(10, 59, 58.9), at(11, 29, 58.9)}},
        {"the same at 10:10: fine passed at 09:59:58.9", {0, 1800}, 1.1, at(10, 10), 0,
         {at(10, 59, 58.9), at(10, 29, 58.9)}},
        {"only entries later in the hour: the latest, due in the previous hour", {2700, 3000},
         1.1, at(10, 10), 1, {at(10, 44, 58.9), at(10, 49, 58.9)}},
        {"humidograph on time: 30:00 taken at 10:40", {0, 1800}, 0, at(10, 40), 1,
         {at(11, 0), at(11, 30)}},
        {"equal times: the first stays", {600, 600}, 0, at(10, 40), 0, {at(11, 10), at(11, 10)}},
        {"an entry due now is not passed: its event takes it", {2400, 600}, 0, at(10, 40), 1,
         {at(10, 40), at(11, 10)}},
        {"no entries", {}, 0, at(10, 40), -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<double> due(c.offsets.size());
        EXPECT_EQ(SCHEDULE_plan(c.offsets.data(), c.offsets.size(), c.lead, c.now, due.data()),
                  c.chosen);
        for (size_t i = 0; i < due.size(); ++i)
            EXPECT_NEAR(due[i], c.due[i], 1e-6) << i;
    }
}

void noop(const EVENTAT_event_params *, EVENTAT_event_action *, void *) {}
void other(const EVENTAT_event_params *, EVENTAT_event_action *, void *) {}

// Two instances of one builtin type: each finds and ends only its own events.
TEST(ControlSchedule, EventsBelongToTheirOwner)
{
    int a = 0, b = 0;
    struct Param {
        void *owner;
        int cut;
    };
    Param pb = {&b, 1}, pa = {&a, 2}, po = {&a, 3};
    ASSERT_TRUE(EVENTAT_add(at(11, 0), noop, &pb, sizeof pb));
    ASSERT_TRUE(EVENTAT_add(at(11, 1), other, &po, sizeof po));
    ASSERT_TRUE(EVENTAT_add(at(11, 2), noop, &pa, sizeof pa));
    EVENTAT_event *e = SCHEDULE_next_event(noop, &a);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(EVENTAT_timeofevent(e), at(11, 2));
    EXPECT_EQ(static_cast<Param *>(EVENTAT_paramofevent(e))->cut, 2);
    EXPECT_EQ(EVENTAT_timeofevent(SCHEDULE_next_event(noop, &b)), at(11, 0));
    SCHEDULE_delete_events(noop, &a);
    EXPECT_EQ(SCHEDULE_next_event(noop, &a), nullptr);
    EXPECT_NE(SCHEDULE_next_event(noop, &b), nullptr);
    EXPECT_NE(SCHEDULE_next_event(other, &a), nullptr);
    EVENTAT_clear();
}

} // namespace
