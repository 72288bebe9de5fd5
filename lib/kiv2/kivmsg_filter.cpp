/* Subscriptions, the registration table and the delivery rule shared by server and link. */
#include "kivmsg_filter.h"

#include <cstring>

namespace {

// Turns subscriptions into sets of message types and decides from them who gets a message.
// KIVMSG_filter_make does the catalogue lookups once, so that matching later costs one bit test
// and a look at the source. KIVMSG_delivers settles addressed messages first and leaves broadcasts
// to KIVMSG_filters_match, which asks the instrument table about tags. The table has no lock of
// its own.
std::string bounded_text(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

} // namespace

BOOL KIVMSG_filter_make(int type, const char *tag, const char *group, KIVMSG_filter &out,
                        std::string &reason)
{
    if (type != -1 && !NETPACK_find_msg_by_type(type)) {
        reason = "filter on unknown message type " + std::to_string(type);
        return FALSE;
    }
    // `out` is overwritten before the lengths are checked, so its content counts only on TRUE.
    out.type = type;
    out.tag = tag ? tag : "";
    out.group = group ? group : "";
    if (out.tag.size() >= sizeof(NET_SERVER_Filter::tag)) {
        reason = "filter tag \"" + out.tag + "\" is longer than " +
                 std::to_string(sizeof(NET_SERVER_Filter::tag) - 1) + " characters";
        return FALSE;
    }
    if (out.group.size() >= sizeof(NET_SERVER_Filter::group)) {
        reason = "filter group \"" + out.group + "\" is longer than " +
                 std::to_string(sizeof(NET_SERVER_Filter::group) - 1) + " characters";
        return FALSE;
    }
    out.types.reset();
    // With type 5 only bit 5 can be set; with -1 each catalogued type whose group words match is.
    // A type outside the group leaves the set empty: the filter is accepted but matches nothing.
    for (int t = 0; t < KIVMSG_TYPE_LIMIT; t++) {
        const NETMSG_entry *entry = NETPACK_find_msg_by_type(t);
        if (entry && (type == -1 || type == t) && NETMSG_matches_group(entry, out.group.c_str()))
            out.types.set(t);
    }
    return TRUE;
}

void KIVMSG_instrument_table::set(const std::string &name, const NET_SERVER_InstrumentInfo &info)
{
    by_name_[name] = info;
}

void KIVMSG_instrument_table::drop(const std::string &name)
{
    by_name_.erase(name);
}

// The pointer leads into the map: it survives changes to other names, but not drop() of this one.
const NET_SERVER_InstrumentInfo *KIVMSG_instrument_table::find(const std::string &name) const
{
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : &it->second;
}

NET_SERVER_InstrumentInfo *KIVMSG_instrument_table::find(const std::string &name)
{
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : &it->second;
}

BOOL KIVMSG_instrument_table::name_or_tag(const std::string &source, const std::string &tag) const
{
    // The name is compared first, so a source without a registration still matches by name.
    if (source == tag)
        return TRUE;
    const NET_SERVER_InstrumentInfo *info = find(source);
    // An empty tag would equal any blank tag field of the registration.
    if (!info || tag.empty())
        return FALSE;
    for (const NET_SERVER_InstrumentTag &t : info->tags)
        if (bounded_text(t.tag, sizeof t.tag) == tag)
            return TRUE;
    return FALSE;
}

BOOL KIVMSG_filters_match(const std::vector<KIVMSG_filter> &filters, int type,
                          const std::string &source, const KIVMSG_instrument_table &table)
{
    if (filters.empty())
        return TRUE;
    // bitset::test throws beyond its size, so type 1024 must stop here.
    if (type < 0 || type >= KIVMSG_TYPE_LIMIT)
        return FALSE;
    for (const KIVMSG_filter &f : filters)
        if (f.types.test(type) && (f.tag.empty() || table.name_or_tag(source, f.tag)))
            return TRUE;
    return FALSE;
}

BOOL KIVMSG_delivers(const std::string &name, const std::vector<KIVMSG_filter> &filters,
                     const KIVMSG_instrument_table &table, int type, uint32_t flags,
                     const std::string &source, const std::string &dest)
{
    if (!dest.empty() && dest == name)
        return TRUE;
    // Flags 2 with another link's name ends here; flags 3 goes on to the filters.
    if (!dest.empty() && !(flags & 1))
        return FALSE;
    return KIVMSG_filters_match(filters, type, source, table);
}
