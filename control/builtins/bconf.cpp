/* Reading the keys of a builtin's entry (see bconf.h). */
#include "bconf.h"

#include "libkiv.h"
#include "report.h"
#include "util.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

BCONF_entry BCONF_entry_of(CONF_node *local)
{
    return BCONF_entry{local, CONF_name(local)};
}

void BCONF_complain(const BCONF_entry *e, const char *key, const char *text, const char *what)
{
    fprintf(stderr, "%sControl;%s: %s \"%s\" %s\n", g_dbg_msg_title, e->name, key,
            text ? text : "", what);
}

// Colons separate base-60 parts, so "1:30" is 90 seconds.
double BCONF_parse_duration(const char *text)
{
    return UTIL_parse_delimited_inc(text, ":", 60);
}

// Zero is accepted as a duration. The default is returned unchecked, so a caller may pass a value
// that this function would refuse from the configuration.
double BCONF_duration(const BCONF_entry *e, const char *key, double def)
{
    const char *text = CONF_lookup(e->local, key);
    if (!text)
        return def;
    double d = BCONF_parse_duration(text);
    if (UTIL_is_missing(d) || !std::isfinite(d) || d < 0) {
        BCONF_complain(e, key, text, "is no duration; ignored");
        return def;
    }
    return d;
}

double BCONF_number(const BCONF_entry *e, const char *key, double def)
{
    const char *text = CONF_lookup(e->local, key);
    if (!text)
        return def;
    double v = UTIL_atofv(text);
    // The finite check also refuses infinities and NaN, which would otherwise spread through later
    // arithmetic.
    if (UTIL_is_missing(v) || !std::isfinite(v)) {
        BCONF_complain(e, key, text, "is no number; ignored");
        return def;
    }
    return v;
}

BOOL BCONF_bool(const BCONF_entry *e, const char *key, BOOL def)
{
    return CONF_bool(CONF_lookup(e->local, key), def);
}

void BCONF_channel(const BCONF_entry *e, const char *key, const char *def, char out[32])
{
    const char *text = CONF_lookup(e->local, key);
    // The 32 bytes include the terminator, hence the 31 characters in the report.
    if (!UTIL_strncpynt(out, text ? text : def, 32))
        BCONF_complain(e, key, text, "is longer than 31 characters; cut there");
}

// `text` must not be NULL, since strdup reads it. On success the caller owns the copy and releases
// it with free; on failure *out is NULL.
BOOL BCONF_keep_text(const char *text, char **out, const char *expr)
{
    if ((*out = strdup(text)) != nullptr)
        return TRUE;
    REPORT_assertion_errno(REPORT_HERE, expr, errno);
    return FALSE;
}

BOOL BCONF_hour_offset(const BCONF_entry *e, const char *subtree, const char *name,
                       double *offset)
{
    double d = BCONF_parse_duration(name);
    // The range test is negated as a whole so that NaN, which fails every comparison, is refused
    // too. "59:59" gives 3599 and passes; "60:00" gives 3600 and does not.
    if (UTIL_is_missing(d) || !(d >= 0 && d < 3600)) {
        char key[96];
        // This key serves only the report; *offset is left untouched on failure.
        snprintf(key, sizeof key, "%s;%s", subtree, name);
        BCONF_complain(e, key, name, "is no offset in the hour (0 to 59:59); entry ignored");
        return FALSE;
    }
    *offset = d;
    return TRUE;
}

BOOL BCONF_name_in(const char *name, const char *const *names)
{
    // The NULL at the end is the only stop, so an empty list still needs it and gives FALSE.
    for (; *names; ++names)
        if (UTIL_strcasecmp(name, *names) == 0)
            return TRUE;
    return FALSE;
}
