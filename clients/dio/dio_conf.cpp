/*
 * Reads numbers from configuration text strictly, so that a typing error is rejected instead of
 * being read as some other number, and ends the program when a caller cannot go on.
 */
#include "dio_conf.h"

#include "libkiv.h"
#include "util.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* The text without blanks around it, when it fits. */
BOOL trimmed(const char *text, char *out, size_t size)
{
    // Text too long for the buffer is rejected, since a cut-off number could still look valid.
    if (!text || !UTIL_strncpynt(out, text, size))
        return FALSE;
    UTIL_strip_lead_trail_space(out);
    return out[0] != '\0';
}

} // namespace

BOOL DIO_parse_int(const char *text, long lo, long hi, long *out)
{
    char buf[32];
    if (!trimmed(text, buf, sizeof buf))
        return FALSE;
    for (const char *p = buf + (buf[0] == '-' || buf[0] == '+'); *p; ++p)
        if (!isdigit((unsigned char)*p))
            return FALSE;
    // strtol reports overflow through errno and does not clear it on success, so an old value must
    // be removed first.
    errno = 0;
    long v = strtol(buf, nullptr, 10);
    if (errno || v < lo || v > hi)
        return FALSE;
    *out = v;
    return TRUE;
}

BOOL DIO_parse_hex(const char *text, uint32_t *out)
{
    char buf[32];
    // Eight digits are the most that fit in 32 bits.
    if (!trimmed(text, buf, sizeof buf) || strlen(buf) > 8)
        return FALSE;
    for (const char *p = buf; *p; ++p)
        if (!isxdigit((unsigned char)*p))
            return FALSE;
    *out = (uint32_t)strtoul(buf, nullptr, 16);
    return TRUE;
}

void DIO_refuse(const char *prefix, const char *key, const char *text, const char *why)
{
    fprintf(stderr, "%sInvalid %s \"%s\" in [%s]: %s, aborting\n", g_dbg_msg_title, key,
            text ? text : "", prefix, why);
    exit(3);
}
