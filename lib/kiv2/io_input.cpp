/* Input sets: a program's own analog channels, sampled, averaged, logged and published. */
#include "io_internal.h"

#include "avg.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Samples a program's analog channels and publishes them as messages. Building a set turns
// configuration children into channels, an update reads each channel through its callback into a
// last value and a shifting average, and the send calls pack those values for a link. A set joins
// a program-wide list when it is initialised, which the first build does if needed, and leaves it
// when deleted. The mutex guards that list and each set's link, which the resend path compares to
// find the sets that must publish again. Sending averages does not clear them; the caller does
// that separately.
const char *const DEFAULT_FORMAT = "*@03.4f";

} // namespace

struct io_input_set {
    struct Var {
        std::string name, fmt, desc;
        IO_real_input_get_func get;
        void *pd;
        double last = MISSING_VALUE;
        AVG_shifting avg;
    };
    std::vector<std::unique_ptr<Var>> vars; /* the table points into them: they never move */
    std::vector<LOG_map_defn> table;
    std::string list;
    KIVMSG_link *link = nullptr; /* where it publishes, so that it answers resend requests */
};

namespace {

std::mutex g_mutex;
std::vector<io_input_set *> g_sets;

// Two base rows and three channels give six rows, the last being a new LVT_END. The rows point
// into the channels' strings and averages, so they are valid only as long as the set.
void make_table(io_input_set *s, const LOG_map_defn *base)
{
    s->table.clear();
    for (const LOG_map_defn *r = base; r && r->type != LVT_END; ++r)
        s->table.push_back(*r);
    for (auto &v : s->vars)
        s->table.push_back({v->name.c_str(), v->fmt.c_str(), nullptr, LVT_AVG_SHIFTING, &v->avg,
                            nullptr, nullptr, nullptr, v->desc.c_str()});
    LOG_map_defn end = {};
    end.type = LVT_END;
    s->table.push_back(end);
}

// Base "x" with channels a and b gives "x;a;b"; a null or empty base gives "a;b", without a
// leading separator.
void make_list(io_input_set *s, const char *base_list)
{
    s->list = base_list ? base_list : "";
    for (auto &v : s->vars)
        s->list += (s->list.empty() ? "" : ";") + v->name;
}

/* Sends the values that `value` picks, 64 channels to a message. */
template <class Pick>
BOOL send_values(io_input_set *s, KIVMSG_link *link, int type, FTIME t, Pick value)
{
    BOOL ok = TRUE;
    const size_t per_message = sizeof(NET_IO_MultiReal::chans) / sizeof(NET_IO_Real);
    for (size_t first = 0; first < s->vars.size(); first += per_message) {
        NET_IO_MultiReal m = {};
        m.curtime = t;
        // The last message takes the remainder: 130 channels go out as 64, 64 and 2. An empty set
        // sends nothing and returns TRUE.
        size_t n = std::min(per_message, s->vars.size() - first);
        for (size_t i = 0; i < n; i++) {
            const auto &v = *s->vars[first + i];
            memcpy(m.chans[i].name, v.name.c_str(), v.name.size() + 1);
            m.chans[i].val = value(v);
        }
        m.n = unsigned(n);
        // The call comes before `ok` so that one failed message does not keep later ones from
        // being queued.
        ok = KIVMSG_queue_message(link, type, 1, nullptr, &m, sizeof m, "NET_IO_MultiReal") && ok;
    }
    return ok;
}

} // namespace

BOOL IO_real_input_init(IO_real_input_def *set)
{
    if (!set)
        return FALSE;
    // Must run before the lock is taken, because the delete locks the same non-recursive mutex.
    IO_real_input_delete(set);
    set->impl = new io_input_set;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sets.push_back(set->impl);
    return TRUE;
}

// A repeated build appends to the existing channels and remakes the table and list, so pointers
// handed out by an earlier build must be replaced.
BOOL IO_real_input_build(IO_real_input_def *set, CONF_node *subtree,
                         IO_real_input_define_func define, const LOG_map_defn *base,
                         LOG_map_defn **table, const char *base_list, const char **list)
{
    if (!set || !define || (!set->impl && !IO_real_input_init(set)))
        return FALSE;
    io_input_set *s = set->impl;
    for (int i = 0; i < CONF_num_children(subtree); i++) {
        CONF_node *child = CONF_child(subtree, i);
        IO_real_input_var_defn def = {};
        def.name = CONF_name(child);
        def.channel = CONF_value(child);
        define(&def);
        if (!def.valid || !def.get || !io_name_fits(def.name, "input set"))
            continue;
        auto v = std::make_unique<io_input_set::Var>();
        v->name = def.name;
        v->fmt = def.def_fmt ? def.def_fmt : DEFAULT_FORMAT;
        v->desc = std::string("channel ") + def.name;
        v->get = def.get;
        v->pd = def.get_pd;
        AVG_shift_init(&v->avg);
        s->vars.push_back(std::move(v));
    }
    make_table(s, base);
    make_list(s, base_list);
    if (table)
        *table = s->table.data();
    if (list)
        *list = s->list.c_str();
    return TRUE;
}

void IO_real_input_update(IO_real_input_def *set, LOG_avg_control *lac)
{
    if (!set || !set->impl)
        return;
    bool averaging = !lac || LOG_avg_averaging(lac);
    for (auto &v : set->impl->vars) {
        double value = MISSING_VALUE;
        // A failing callback may already have written to `value`, so it is set back to missing.
        // That still replaces `last`, but stays out of the average.
        if (!v->get(v->name.c_str(), v->pd, &value))
            value = MISSING_VALUE;
        v->last = value;
        if (averaging && !UTIL_is_missing(value))
            AVG_shift_add(&v->avg, value);
    }
}

BOOL IO_real_input_send_instant(IO_real_input_def *set, KIVMSG_link *link)
{
    if (!set || !set->impl)
        return FALSE;
    io_input_set *s = set->impl;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // One link is remembered, the latest. IO_real_input_send_avg does not set it, so a set
        // answers resends only after an instant send.
        s->link = link;
    }
    static const int resend[] = {MSG_IO_RESEND_REAL};
    io_hook_link(link, resend, 1);
    FTIME now = UTIL_ftime();
    BOOL ok = send_values(s, link, MSG_IO_INSTANT, now, [](const io_input_set::Var &v) { return v.last; });
    return send_values(s, link, MSG_IO_RUNNINGAVG, now, [](const io_input_set::Var &v) {
               return AVG_shift_running_avg(&v.avg);
           }) && ok;
}

BOOL IO_real_input_send_avg(IO_real_input_def *set, KIVMSG_link *link, FTIME start)
{
    if (!set || !set->impl)
        return FALSE;
    return send_values(set->impl, link, MSG_IO_AVG, start,
                       [](const io_input_set::Var &v) { return AVG_shift_avg(&v.avg); });
}

void IO_real_input_clear_avg(IO_real_input_def *set)
{
    if (!set || !set->impl)
        return;
    for (auto &v : set->impl->vars)
        AVG_shift_clear(&v->avg);
}

void IO_real_input_delete(IO_real_input_def *set)
{
    if (!set || !set->impl)
        return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        std::erase(g_sets, set->impl);
    }
    for (auto &v : set->impl->vars)
        AVG_shift_delete(&v->avg);
    delete set->impl;
    set->impl = nullptr;
}

void io_input_resend(KIVMSG_link *link)
{
    std::vector<io_input_set *> answering;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (io_input_set *s : g_sets)
            if (s->link == link)
                answering.push_back(s);
    }
    // The lock is released by now because IO_real_input_send_instant takes it again to store the
    // link.
    for (io_input_set *s : answering) {
        IO_real_input_def set = {s};
        IO_real_input_send_instant(&set, link);
    }
}
