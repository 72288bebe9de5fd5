/* Subscriptions, the table of registered instruments and the rule that decides whether a
 * message reaches a link. The server applies the rule to choose where a message goes; the
 * library applies the same rule when it hands received messages to the program, so that
 * filters set after connecting (and messages replayed at connect) are honoured exactly. */
#ifndef KIV2_KIVMSG_FILTER_H
#define KIV2_KIVMSG_FILTER_H

#include "consts.h"
#include "netmsg.h"

#include <bitset>
#include <map>
#include <string>
#include <vector>

/* Every type number of the catalogue is below this. */
#define KIVMSG_TYPE_LIMIT 1024

/* One subscription. A broadcast matches when its type is `type` (or `type` is -1), its source
 * is named `tag` or carries it in its registration (or `tag` is empty), and its group words
 * hold every word of `group` (or `group` is empty). */
struct KIVMSG_filter {
    int type = -1;
    std::string tag;
    std::string group;
    std::bitset<KIVMSG_TYPE_LIMIT> types; /* the types that type and group admit */
};

/* Builds a filter; FALSE with the reason when the type is not in the catalogue or the tag or
 * group do not fit their fields (31 and 63 characters). NULL tag or group means any. */
BOOL KIVMSG_filter_make(int type, const char *tag, const char *group, KIVMSG_filter &out,
                        std::string &reason);

/* The registrations announced on the bus, by bus name; the latest one of a name holds. */
class KIVMSG_instrument_table {
public:
    void set(const std::string &name, const NET_SERVER_InstrumentInfo &info);
    void drop(const std::string &name);
    const NET_SERVER_InstrumentInfo *find(const std::string &name) const;
    NET_SERVER_InstrumentInfo *find(const std::string &name);
    /* TRUE when `source` is named `tag` or its registration carries that tag. */
    BOOL name_or_tag(const std::string &source, const std::string &tag) const;

private:
    std::map<std::string, NET_SERVER_InstrumentInfo> by_name_;
};

/* TRUE when a broadcast of `type` from `source` passes `filters`; no filter passes all. */
BOOL KIVMSG_filters_match(const std::vector<KIVMSG_filter> &filters, int type,
                          const std::string &source, const KIVMSG_instrument_table &table);

/* The delivery rule for one link named `name`: a message addressed to that name reaches it
 * whatever its filters; a message without destination, or with one and flag bit 0 set, is a
 * broadcast and reaches it when its filters pass it. */
BOOL KIVMSG_delivers(const std::string &name, const std::vector<KIVMSG_filter> &filters,
                     const KIVMSG_instrument_table &table, int type, uint32_t flags,
                     const std::string &source, const std::string &dest);

#endif
