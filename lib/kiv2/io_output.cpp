/* Output sets: a program's analog outputs, and the set requests that reach them. */
#include "io_internal.h"

#include <algorithm>
#include <mutex>
#include <vector>

// Routes set requests to the callbacks of a program's analog outputs by name. Building a set
// collects outputs from the configuration, and registering a link asks for the request messages
// there. A request then searches every set in the shared list, so it does not matter which set
// registered the link. One mutex guards the list and the outputs in it, and program callbacks run
// outside that mutex.
struct io_output_set {
    struct Output {
        std::string name;
        IO_real_output_set_func set;
        void *pd;
    };
    std::vector<Output> outputs;
};

namespace {

std::mutex g_mutex;
std::vector<io_output_set *> g_sets; /* every set of the program, for the requests */

} // namespace

BOOL IO_real_output_init(IO_real_output_def *set)
{
    if (!set)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_mutex);
    // A set initialised again keeps its place in the list and loses only its outputs, so it is
    // never listed twice.
    if (set->impl) {
        set->impl->outputs.clear();
        return TRUE;
    }
    set->impl = new io_output_set;
    g_sets.push_back(set->impl);
    return TRUE;
}

BOOL IO_real_output_build(IO_real_output_def *set, CONF_node *subtree,
                          IO_real_output_define_func define)
{
    if (!set || !define || (!set->impl && !IO_real_output_init(set)))
        return FALSE;
    // Gathered apart from the set, so that `define` runs without the lock and requests see the new
    // outputs all at once.
    std::vector<io_output_set::Output> defined;
    for (int i = 0; i < CONF_num_children(subtree); i++) {
        CONF_node *child = CONF_child(subtree, i);
        IO_real_output_var_defn def = {};
        def.name = CONF_name(child);
        def.value = CONF_value(child);
        define(&def);
        if (def.valid && def.set && io_name_fits(def.name, "output set"))
            defined.push_back({def.name, def.set, def.set_pd});
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto &o : defined)
        set->impl->outputs.push_back(std::move(o));
    return TRUE;
}

BOOL IO_real_output_register_link(IO_real_output_def *set, KIVMSG_link *link)
{
    (void)set; /* requests reach every set of the program, built before or after this */
    static const int request[] = {MSG_IO_SET_REAL};
    return io_hook_link(link, request, 1);
}

void IO_real_output_delete(IO_real_output_def *set)
{
    if (!set || !set->impl)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::erase(g_sets, set->impl);
    delete set->impl;
    set->impl = nullptr;
}

void io_output_request(const std::string &name, double value)
{
    // Holds copies, names included, because the originals may vanish once the lock is released. If
    // two sets have the same output name, both callbacks are called.
    std::vector<io_output_set::Output> taken;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (io_output_set *s : g_sets)
            for (const auto &o : s->outputs)
                if (o.name == name)
                    taken.push_back(o);
    }
    /* Called without the lock: a callback may change the sets. */
    for (const auto &o : taken)
        o.set(o.name.c_str(), o.pd, value);
}
