/* KIVMSG set-up from the configuration: connection parameters, the server's host and the
 * instrument's registration record with its tags. */
#include "kivmsg_link.h"

#include "conf.h"

#include <cstring>

void KIVMSG_init_params(KIVMSG_connect_params *params)
{
    if (params)
        *params = KIVMSG_connect_params{};
}

// An empty RemoteHost in the program's subtree counts as unset and falls through to the global
// one, so it cannot select the local server while a global host is set.
const char *KIVMSG_get_host_str(CONF_node *root, CONF_node *local)
{
    const char *host = local ? CONF_lookup(local, "RemoteHost") : nullptr;
    if (host && *host)
        return host;
    host = CONF_lookup(root, "Global;RemoteHost");
    return host && *host ? host : nullptr;
}

void KIVMSG_register_init(NET_SERVER_InstrumentInfo *ii)
{
    if (ii)
        memset(ii, 0, sizeof *ii);
}

void KIVMSG_do_tags(NET_SERVER_InstrumentInfo *ii, CONF_node *root, CONF_node *local)
{
    (void)root; /* tags belong to each program's own subtree */
    if (!ii)
        return;
    // Cleared before the lookup, so a reused record loses its old tags even when "Tags" is absent,
    // and unused slots stay empty strings.
    memset(ii->tags, 0, sizeof ii->tags);
    const char *text = local ? CONF_lookup(local, "Tags") : nullptr;
    if (!text)
        return;
    const size_t max_tags = sizeof ii->tags / sizeof ii->tags[0];
    const size_t max_len = sizeof ii->tags[0].tag - 1;
    size_t count = 0;
    std::string list = text;
    // The last tag sets `at` to size + 1, which ends the loop. For "a, b" (size 4), `at` goes 0,
    // 2, 5; for "a,", it reaches 2, where substr still allows an empty tag.
    for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            comma = list.size();
        std::string tag = list.substr(at, comma - at);
        at = comma + 1;
        // For a tag of blanks alone, this erases everything, and the next line then erases from
        // npos + 1, which is 0, harmlessly.
        tag.erase(0, tag.find_first_not_of(" \t"));
        tag.erase(tag.find_last_not_of(" \t") + 1);
        if (tag.empty())
            continue;
        if (tag.size() > max_len) {
            LIBKIV_report("tag \"%s\" is longer than %zu characters; skipped", tag.c_str(), max_len);
            continue;
        }
        // Tested only when another usable tag turns up, so a full list with a trailing comma
        // reports nothing; empty and overlong tags take no slot.
        if (count == max_tags) {
            LIBKIV_report("more than %zu tags in \"%s\"; \"%s\" and the rest skipped", max_tags,
                          text, tag.c_str());
            return;
        }
        memcpy(ii->tags[count++].tag, tag.c_str(), tag.size() + 1);
    }
}
