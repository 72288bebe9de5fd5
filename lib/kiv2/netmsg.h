/* The message catalogue: type numbers and names, group words, the structures the types carry
 * and their descriptors, the checks the bus link applies to received data, and the tabular
 * text form of structures used by the external-program bridge (NETPACK_). */
#ifndef KIV2_NETMSG_H
#define KIV2_NETMSG_H

#include "consts.h"
#include "generated/msg_list.h"
#include "net_ds/families.h"
#include <cstddef>

typedef enum NETDSD_field_type {
  NETDSD_FT_BOOL = 0, NETDSD_FT_CHAR = 1, NETDSD_FT_BYTE = 2, NETDSD_FT_SHORT = 3,
  NETDSD_FT_USHORT = 4, NETDSD_FT_INT = 5, NETDSD_FT_UINT = 6, NETDSD_FT_LONG = 7,
  NETDSD_FT_ULONG = 8, NETDSD_FT_SIZET = 9, NETDSD_FT_TIME = 10, NETDSD_FT_FTIME = 11,
  NETDSD_FT_DOUBLE = 12, NETDSD_FT_FLOAT = 13,
  NETDSD_FT_A_BOOL = 14, NETDSD_FT_A_CHAR = 15, NETDSD_FT_A_BYTE = 16, NETDSD_FT_A_SHORT = 17,
  NETDSD_FT_A_USHORT = 18, NETDSD_FT_A_INT = 19, NETDSD_FT_A_UINT = 20, NETDSD_FT_A_LONG = 21,
  NETDSD_FT_A_ULONG = 22, NETDSD_FT_A_SIZET = 23, NETDSD_FT_A_TIME = 24, NETDSD_FT_A_FTIME = 25,
  NETDSD_FT_A_DOUBLE = 26, NETDSD_FT_A_FLOAT = 27,
  NETDSD_FT_STRING = 28,
  NETDSD_FT_BIN = 29
} NETDSD_field_type;

/* One field of a structure. Arrays have `count` elements; a STRING holds `count` bytes
 * (at most count - 1 characters and the terminator). A BIN field whose type_name names a
 * structure of the catalogue holds `count` of those structures; `size` is the field's whole
 * byte size. */
typedef struct NETDSD_field {
  NETDSD_field_type ft;
  const char *name;
  size_t offset;
  size_t count;
  const char *comment;
  size_t size;
  const char *type_name;
} NETDSD_field;

typedef struct NETDSD_entry {
  const NETDSD_field *fields;
  size_t count_fields;
  const char *name;
  size_t total_size;
} NETDSD_entry;

/* One catalogue row. `ds_tie` is "" for a type that carries no data. */
typedef struct NETMSG_entry {
  NETMSG_type msg;
  const char *name;
  const char *meta_types;
  const char *ds_tie;
} NETMSG_entry;

#include "generated/net_msg_desc.h"
#include "generated/net_ds_desc.h"

/* ---- Lookups; none when not found ---- */
const NETMSG_entry *NETPACK_find_msg_by_type(int type);
const NETMSG_entry *NETPACK_find_msg_by_name(const char *name);
const NETDSD_entry *NETPACK_find_ds(const char *name);
/* The descriptor of the structure a type carries; none when it carries none. */
const NETDSD_entry *NETMSG_find_ds_of_type(int type);

/* ---- Subscriptions by group ----
 * A group text is a comma-separated list of words; a type matches when its group words hold
 * every word of the text (blanks around words and empty words are ignored; case is ignored).
 * An empty or absent group text matches every type. */
BOOL NETMSG_matches_group(const NETMSG_entry *entry, const char *group);

/* ---- Checks of received data ----
 * TRUE when `size` bytes of data are acceptable for the type: 0 (no data; lock commands and
 * others then take their defaults), or exactly the size of the type's structure. A type
 * outside the catalogue, or data for a type that carries none, is refused. */
BOOL NETMSG_size_ok(int type, size_t size);
/* Ends every STRING field of a structure of that descriptor (nested ones included) inside its
 * bound, so that a receiver never reads past a text that a sender left unterminated. */
void NETMSG_terminate_strings(const NETDSD_entry *ds, void *data);

#include "netpack.h"

#endif
