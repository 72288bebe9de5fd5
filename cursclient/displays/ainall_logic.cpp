/* The lists of the input channels display. */
#include "ainall_logic.h"

#include "dewpoint.h"
#include "util.h"

#include <cstdio>
#include <cstring>

namespace {

/* The first entry whose name is not less than `name`, ignoring case. */
template <class T, class Name> size_t lower_bound(const std::vector<T> &list, const char *name,
                                                  Name name_of)
{
    size_t i = 0;
    while (i < list.size() && UTIL_strcasecmp(name_of(list[i]), name) < 0)
        i++;
    return i;
}

void add_matching(std::vector<const AINALL_IO_var *> &out, const AINALL_vars &vars,
                  const char *pattern, bool without_raw)
{
    for (const AINALL_IO_var &v : vars)
        if (UTIL_wildcard_match(v.name, pattern) &&
            !(without_raw && UTIL_wildcard_match(v.name, "*Raw*")))
            out.push_back(&v);
}

} // namespace

void AINALL_store(AINALL_vars &vars, const NET_IO_MultiReal &m, AINALL_AverageMode mode)
{
    size_t n = m.n > 64 ? 64 : m.n;
    for (size_t k = 0; k < n; k++) {
        char name[sizeof vars[0].name];
        UTIL_strncpynt(name, m.chans[k].name, sizeof name);
        if (!name[0])
            continue;
        size_t i = lower_bound(vars, name, [](const AINALL_IO_var &v) { return v.name; });
        if (i < vars.size() && UTIL_strcasecmp(vars[i].name, name) == 0) {
            vars[i].vals[mode] = m.chans[k].val;
            continue;
        }
        AINALL_IO_var v;
        memcpy(v.name, name, sizeof v.name);
        for (double &val : v.vals)
            val = MISSING_VALUE;
        v.vals[mode] = m.chans[k].val;
        vars.insert(vars.begin() + long(i), v);
    }
}

std::vector<const AINALL_IO_var *> AINALL_filtered(const AINALL_vars &vars, AINALL_FilterMode fm)
{
    std::vector<const AINALL_IO_var *> out;
    switch (fm) {
    case AINALL_FM_Q: add_matching(out, vars, "Q*", false); break;
    case AINALL_FM_PD: add_matching(out, vars, "Pd*", false); break;
    case AINALL_FM_WINDS:
        add_matching(out, vars, "WS*", true);
        add_matching(out, vars, "WD*", true);
        break;
    case AINALL_FM_TRH: break;
    case AINALL_FM_ALL:
        for (const AINALL_IO_var &v : vars)
            out.push_back(&v);
        break;
    }
    return out;
}

std::vector<AINALL_triple> AINALL_triples(const AINALL_vars &vars)
{
    std::vector<AINALL_triple> out;
    for (const AINALL_IO_var &v : vars) {
        if (v.name[0] != 'T' && v.name[0] != 'U')
            continue;
        char name[sizeof out[0].name];
        snprintf(name, sizeof name, "Td%s", v.name + 1);
        size_t i = lower_bound(out, name, [](const AINALL_triple &t) { return t.name; });
        if (i == out.size() || UTIL_strcasecmp(out[i].name, name) != 0) {
            AINALL_triple tr = {};
            memcpy(tr.name, name, sizeof tr.name);
            out.insert(out.begin() + long(i), tr);
        }
        (v.name[0] == 'T' ? out[i].t : out[i].u) = &v;
    }
    return out;
}

double AINALL_triple_td(const AINALL_triple &tr, AINALL_AverageMode am)
{
    if (!tr.t || !tr.u)
        return MISSING_VALUE;
    return calc_td(tr.t->vals[am], tr.u->vals[am]);
}

int AINALL_page_count(size_t count, int per_page)
{
    if (per_page <= 0)
        return 0;
    return int((count + size_t(per_page) - 1) / size_t(per_page));
}

int AINALL_clamp_page(int page, int pages)
{
    if (page < 0)
        page = 0;
    if (pages > 0 && page >= pages)
        page = pages - 1;
    return page;
}
