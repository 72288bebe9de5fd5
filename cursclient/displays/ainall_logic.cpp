/* The lists of the input channels display. */
#include "ainall_logic.h"

#include "dewpoint.h"
#include "util.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <map>
#include <string>

namespace {

/* A channel name, cut to what the entry holds; ordered ignoring case. */
struct Name {
    // Entry::var.name has the same size, so store() can copy this array into it whole.
    char text[sizeof(AINALL_IO_var::name)];

    explicit Name(const char *from) { UTIL_strncpynt(text, from, sizeof text); }
};

struct NameLess {
    bool operator()(const Name &a, const Name &b) const
    {
        // Names that differ only in letter case compare equal, so "T_v1" and "T_V1" share one
        // entry, which keeps the first spelling.
        return UTIL_strcasecmp(a.text, b.text) < 0;
    }
};

/* The names one source holds in the list, in the spelling it sent. */
struct Source {
    // Lets forget() look up just this source's entries instead of walking the tree; its length is
    // also the count held against AINALL_MAX_NAMES_PER_SOURCE.
    std::vector<Name> names;
    bool reported = false; /* its first refused name was reported */
};

struct Entry {
    AINALL_IO_var var;
    // These point at the values of Impl::sources, so a source must be taken out of each entry it
    // owns before it is erased from the map.
    std::vector<const Source *> owners; /* the sources that named it */

    bool owned_by(const Source *s) const
    {
        return std::find(owners.begin(), owners.end(), s) != owners.end();
    }
};

/* An order-statistics tree: the i-th entry is found in logarithmic time, as is a name. */
using Tree = __gnu_pbds::tree<Name, Entry, NameLess, __gnu_pbds::rb_tree_tag,
                              __gnu_pbds::tree_order_statistics_node_update>;

bool has_prefix(const char *name, const char *prefix)
{
    size_t len = strlen(prefix);
    char head[sizeof(AINALL_IO_var::name)];
    if (len >= sizeof head)
        return false;
    // Cuts the name to the prefix's length before comparing: for "WS_1" and the prefix "ws", head
    // becomes "WS", which matches.
    snprintf(head, sizeof head, "%.*s", int(len), name);
    return UTIL_strcasecmp(head, prefix) == 0;
}

void add_matching(std::vector<const AINALL_IO_var *> &out, const AINALL_vars &vars,
                  const char *pattern, bool without_raw)
{
    /* The patterns are a prefix and '*': only the entries of that prefix can match. */
    std::string prefix(pattern, strcspn(pattern, "*"));
    for (const AINALL_IO_var *v : vars.with_prefix(prefix.c_str()))
        if (UTIL_wildcard_match(v->name, pattern) &&
            !(without_raw && UTIL_wildcard_match(v->name, "*Raw*")))
            out.push_back(v);
}

} // namespace

struct AINALL_vars::Impl {
    bool report;
    Tree entries;
    // A std::map keeps its values at fixed addresses while others come and go, which Entry::owners
    // relies on.
    std::map<std::string, Source> sources;

    /* Whether `from` may name one more entry; the first refusal is reported. */
    bool may_add(Source &from, const char *src)
    {
        if (from.names.size() < AINALL_MAX_NAMES_PER_SOURCE)
            return true;
        if (report && !from.reported)
            fprintf(stderr, "%sInput channels: %s sent more than %d channel names; its "
                    "later new names are not shown\n",
                    g_dbg_msg_title, src, AINALL_MAX_NAMES_PER_SOURCE);
        from.reported = true;
        return false;
    }
};

AINALL_vars::AINALL_vars(bool report) : impl_(new Impl{report, {}, {}}) {}

// Defined here because unique_ptr can only delete Impl where its full type is known.
AINALL_vars::~AINALL_vars() = default;

void AINALL_vars::store(const NET_IO_MultiReal &m, AINALL_AverageMode mode, const char *src)
{
    size_t n = m.n > 64 ? 64 : m.n;
    // A null sender counts as the source "", and forget() maps null the same way.
    if (!src)
        src = "";
    Source &from = impl_->sources[src];
    for (size_t k = 0; k < n; k++) {
        Name name(m.chans[k].name);
        if (!name.text[0])
            continue;
        auto it = impl_->entries.find(name);
        // The limit is checked before the insert, so a refused name leaves no entry without an
        // owner.
        if (it == impl_->entries.end()) {
            if (!impl_->may_add(from, src))
                continue;
            Entry e;
            memcpy(e.var.name, name.text, sizeof e.var.name);
            for (double &val : e.var.vals)
                val = MISSING_VALUE;
            it = impl_->entries.insert({name, e}).first;
        }
        Entry &e = it->second;
        // A known name that is new to this sender also counts towards its limit. At 1024 names it
        // is refused here and its value dropped, while names the sender already owns go on
        // updating.
        if (!e.owned_by(&from)) {
            if (!impl_->may_add(from, src))
                continue;
            e.owners.push_back(&from);
            from.names.push_back(name);
        }
        e.var.vals[mode] = m.chans[k].val;
    }
}

void AINALL_vars::forget(const char *src)
{
    auto s = impl_->sources.find(src ? src : "");
    if (s == impl_->sources.end())
        return;
    for (const Name &name : s->second.names) {
        auto it = impl_->entries.find(name);
        if (it == impl_->entries.end())
            continue;
        std::erase(it->second.owners, &s->second);
        if (it->second.owners.empty())
            impl_->entries.erase(it);
    }
    // Comes last, since the loop reads the names in this record and compares owners by its
    // address. The name count goes with it, so a returning source starts from zero.
    impl_->sources.erase(s);
}

size_t AINALL_vars::size() const
{
    return impl_->entries.size();
}

const AINALL_IO_var &AINALL_vars::operator[](size_t i) const
{
    return impl_->entries.find_by_order(i)->second.var;
}

std::vector<const AINALL_IO_var *> AINALL_vars::with_prefix(const char *prefix) const
{
    std::vector<const AINALL_IO_var *> out;
    // Names with a common prefix lie side by side in this order, so the walk starts at the first
    // name not below the prefix and stops at the first that lacks it. The pointers lead into the
    // tree and hold until their entry is forgotten.
    for (auto it = impl_->entries.lower_bound(Name(prefix));
         it != impl_->entries.end() && has_prefix(it->first.text, prefix); ++it)
        out.push_back(&it->second.var);
    return out;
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
    case AINALL_FM_TRH:
    case AINALL_FM_ALL: break;
    }
    return out;
}

std::vector<AINALL_triple> AINALL_triples(const AINALL_vars &vars)
{
    /* Only names that begin with 'T' or 'U' take part, and they lie in those two ranges. */
    std::map<Name, AINALL_triple, NameLess> pairs;
    for (const char *letter : {"T", "U"})
        for (const AINALL_IO_var *v : vars.with_prefix(letter)) {
            // with_prefix() ignores case, so this drops names with a small 't' or 'u'.
            if (v->name[0] != letter[0])
                continue;
            char name[sizeof(AINALL_triple::name)];
            snprintf(name, sizeof name, "Td%s", v->name + 1);
            AINALL_triple tr = {};
            memcpy(tr.name, name, sizeof tr.name);
            // try_emplace keeps a pair that is already there: "T_V11" makes "Td_V11" with t set,
            // and "U_V11" then finds the same key and fills in u.
            AINALL_triple &in = pairs.try_emplace(Name(name), tr).first->second;
            (letter[0] == 'T' ? in.t : in.u) = v;
        }
    std::vector<AINALL_triple> out;
    out.reserve(pairs.size());
    for (const auto &p : pairs)
        out.push_back(p.second);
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
    // Rounds up: 7 entries at 3 a page give (7 + 2) / 3 = 3 pages, and 0 entries give 0.
    return int((count + size_t(per_page) - 1) / size_t(per_page));
}

int AINALL_clamp_page(int page, int pages)
{
    if (page < 0)
        page = 0;
    // With no pages the upper bound is left out, so page 5 stays 5.
    if (pages > 0 && page >= pages)
        page = pages - 1;
    return page;
}
