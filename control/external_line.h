/* The line form in which external programs meet the bus: the header lines and message lines
 * written to a child, and the message lines a child writes, parsed into a message to send.
 * Pure text work, without the bus or the children. */
#ifndef KIV2_CONTROL_EXTERNAL_LINE_H
#define KIV2_CONTROL_EXTERNAL_LINE_H

#include "netmsg.h"

#include <string>
#include <string_view>
#include <vector>

/* Longest bus name a destination field may give. */
#define EXTERNAL_MAX_BUS_NAME 31

/* A message taken from a child's line, ready to queue. */
struct EXTERNAL_line_msg {
    const NETMSG_entry *msg = nullptr;
    DWORD flags = 0;
    std::string dest;        /* "" when it goes to every program */
    std::vector<BYTE> data;  /* the structure, empty when the type carries none */
    const char *ds_name = nullptr; /* the structure's name; none without data */
};

/* The header line of one catalogue type, without its line end:
 * "NAME,SOURCE,DESTINATION,FLAGS" and, for a type with a structure, "," and the structure's
 * column names. FALSE (no line) when the type names a structure the library does not know. */
BOOL EXTERNAL_format_header(const NETMSG_entry *msg, std::string &out);

/* The line of one received message, without its line end: "NAME,SOURCE,DESTINATION,0x%08X"
 * and, when it carries data of a known structure, "," and the values. FALSE when the data
 * do not fit the structure. */
BOOL EXTERNAL_format_message(const NETMSG_entry *msg, const char *src, const char *dest,
                             DWORD flags, const NETDSD_entry *dsd, const void *data,
                             std::string &out);

/* Parses a line a child wrote on its standard output (without its line end; a carriage
 * return before it is ignored). FALSE when the line is refused whole: `error` then holds
 * the report ("Error parsing message: ...", "Unable to find message ...", "Error on
 * structure lookup ..."), or is empty when memory ran out; nothing of the line may be sent. */
BOOL EXTERNAL_parse_line(std::string_view line, EXTERNAL_line_msg *out, std::string &error);

#endif
