/* The one-definition mechanism of the message structures.
 *
 * A family header (net_ds/<family>.h) declares each of its structures once, as a list of
 * fields, and a list of its structures:
 *
 *   #define NET_IO_Real_FIELDS(F, S, SA) \
 *     F(STRING, name, 32, 0, "channel name") \
 *     F(DOUBLE, val, 1, 32, "value; 9.999e-99 when missing")
 *   #define NET_DS_IO(D) \
 *     D(NET_IO_Real, 40, "one channel value")
 *   NETDS_DECLARE_FAMILY(NET_DS_IO)
 *
 *   F(kind, name, count, offset, comment)    a field of a base kind: the NETDSD_FT_ name without
 *                                            its prefix (BOOL ... FLOAT scalar, count 1; A_BOOL ...
 *                                            A_FLOAT arrays of count; STRING and BIN of count bytes)
 *   S(type, name, offset, comment)           one nested structure
 *   SA(type, name, count, offset, comment)   an array of nested structures
 *   D(name, size, comment)                   a structure and its wire size in bytes
 *
 * NETDS_DECLARE_FAMILY gives the C++ structs in the wire layout (little-endian, 4-byte packing,
 * fixed-width members) and static_asserts of every size and offset of the lists; the descriptor
 * tables (net_ds/netds_tables.cpp) come from the same lists. Nested types are declared before
 * the structures that hold them. Widths follow the wire: int, long, time_t and size_t are 4
 * bytes; time_t is read as unsigned 32-bit seconds so that it holds until 2106. */
#ifndef KIV2_NET_DS_NETDS_H
#define KIV2_NET_DS_NETDS_H

#include "consts.h"
#include <cstddef>
#include <cstdint>

#define NETDS_CTYPE_BOOL BOOL
#define NETDS_CTYPE_CHAR char
#define NETDS_CTYPE_BYTE BYTE
#define NETDS_CTYPE_SHORT int16_t
#define NETDS_CTYPE_USHORT uint16_t
#define NETDS_CTYPE_INT int32_t
#define NETDS_CTYPE_UINT uint32_t
#define NETDS_CTYPE_LONG int32_t
#define NETDS_CTYPE_ULONG uint32_t
#define NETDS_CTYPE_SIZET uint32_t
#define NETDS_CTYPE_TIME uint32_t
#define NETDS_CTYPE_FTIME FTIME
#define NETDS_CTYPE_DOUBLE double
#define NETDS_CTYPE_FLOAT float
#define NETDS_CTYPE_A_BOOL NETDS_CTYPE_BOOL
#define NETDS_CTYPE_A_CHAR NETDS_CTYPE_CHAR
#define NETDS_CTYPE_A_BYTE NETDS_CTYPE_BYTE
#define NETDS_CTYPE_A_SHORT NETDS_CTYPE_SHORT
#define NETDS_CTYPE_A_USHORT NETDS_CTYPE_USHORT
#define NETDS_CTYPE_A_INT NETDS_CTYPE_INT
#define NETDS_CTYPE_A_UINT NETDS_CTYPE_UINT
#define NETDS_CTYPE_A_LONG NETDS_CTYPE_LONG
#define NETDS_CTYPE_A_ULONG NETDS_CTYPE_ULONG
#define NETDS_CTYPE_A_SIZET NETDS_CTYPE_SIZET
#define NETDS_CTYPE_A_TIME NETDS_CTYPE_TIME
#define NETDS_CTYPE_A_FTIME NETDS_CTYPE_FTIME
#define NETDS_CTYPE_A_DOUBLE NETDS_CTYPE_DOUBLE
#define NETDS_CTYPE_A_FLOAT NETDS_CTYPE_FLOAT
#define NETDS_CTYPE_STRING char
#define NETDS_CTYPE_BIN BYTE

/* The declared type's name as the descriptors record it. */
#define NETDS_TNAME_BOOL "BOOL"
#define NETDS_TNAME_CHAR "char"
#define NETDS_TNAME_BYTE "BYTE"
#define NETDS_TNAME_SHORT "short"
#define NETDS_TNAME_USHORT "unsigned short"
#define NETDS_TNAME_INT "int"
#define NETDS_TNAME_UINT "unsigned int"
#define NETDS_TNAME_LONG "long"
#define NETDS_TNAME_ULONG "unsigned long"
#define NETDS_TNAME_SIZET "size_t"
#define NETDS_TNAME_TIME "time_t"
#define NETDS_TNAME_FTIME "FTIME"
#define NETDS_TNAME_DOUBLE "double"
#define NETDS_TNAME_FLOAT "float"
#define NETDS_TNAME_A_BOOL NETDS_TNAME_BOOL
#define NETDS_TNAME_A_CHAR NETDS_TNAME_CHAR
#define NETDS_TNAME_A_BYTE NETDS_TNAME_BYTE
#define NETDS_TNAME_A_SHORT NETDS_TNAME_SHORT
#define NETDS_TNAME_A_USHORT NETDS_TNAME_USHORT
#define NETDS_TNAME_A_INT NETDS_TNAME_INT
#define NETDS_TNAME_A_UINT NETDS_TNAME_UINT
#define NETDS_TNAME_A_LONG NETDS_TNAME_LONG
#define NETDS_TNAME_A_ULONG NETDS_TNAME_ULONG
#define NETDS_TNAME_A_SIZET NETDS_TNAME_SIZET
#define NETDS_TNAME_A_TIME NETDS_TNAME_TIME
#define NETDS_TNAME_A_FTIME NETDS_TNAME_FTIME
#define NETDS_TNAME_A_DOUBLE NETDS_TNAME_DOUBLE
#define NETDS_TNAME_A_FLOAT NETDS_TNAME_FLOAT
#define NETDS_TNAME_STRING "STRING"
#define NETDS_TNAME_BIN "BYTE"

/* Scalars have no dimension; arrays, strings and blobs have `count` elements. */
#define NETDS_DIM_BOOL(n)
#define NETDS_DIM_CHAR(n)
#define NETDS_DIM_BYTE(n)
#define NETDS_DIM_SHORT(n)
#define NETDS_DIM_USHORT(n)
#define NETDS_DIM_INT(n)
#define NETDS_DIM_UINT(n)
#define NETDS_DIM_LONG(n)
#define NETDS_DIM_ULONG(n)
#define NETDS_DIM_SIZET(n)
#define NETDS_DIM_TIME(n)
#define NETDS_DIM_FTIME(n)
#define NETDS_DIM_DOUBLE(n)
#define NETDS_DIM_FLOAT(n)
#define NETDS_DIM_A_BOOL(n) [n]
#define NETDS_DIM_A_CHAR(n) [n]
#define NETDS_DIM_A_BYTE(n) [n]
#define NETDS_DIM_A_SHORT(n) [n]
#define NETDS_DIM_A_USHORT(n) [n]
#define NETDS_DIM_A_INT(n) [n]
#define NETDS_DIM_A_UINT(n) [n]
#define NETDS_DIM_A_LONG(n) [n]
#define NETDS_DIM_A_ULONG(n) [n]
#define NETDS_DIM_A_SIZET(n) [n]
#define NETDS_DIM_A_TIME(n) [n]
#define NETDS_DIM_A_FTIME(n) [n]
#define NETDS_DIM_A_DOUBLE(n) [n]
#define NETDS_DIM_A_FLOAT(n) [n]
#define NETDS_DIM_STRING(n) [n]
#define NETDS_DIM_BIN(n) [n]

/* ---- Struct declarations ---- */
#define NETDS_MEMBER(kind, name, count, off, comment) NETDS_CTYPE_##kind name NETDS_DIM_##kind(count);
#define NETDS_SMEMBER(type, name, off, comment) type name;
#define NETDS_SAMEMBER(type, name, count, off, comment) type name[count];
#define NETDS_STRUCT(sname, size, comment) \
  struct sname { sname##_FIELDS(NETDS_MEMBER, NETDS_SMEMBER, NETDS_SAMEMBER) };

/* ---- Layout checks: every size and every offset of the lists ---- */
#define NETDS_CHECK_OFF(kind, name, count, off, comment) \
  static_assert(offsetof(T, name) == (off), "wire offset of " #name);
#define NETDS_CHECK_SOFF(type, name, off, comment) \
  static_assert(offsetof(T, name) == (off), "wire offset of " #name);
#define NETDS_CHECK_SAOFF(type, name, count, off, comment) \
  static_assert(offsetof(T, name) == (off), "wire offset of " #name);
#define NETDS_CHECK(sname, size, comment) \
  static_assert(sizeof(sname) == (size), "wire size of " #sname); \
  struct netds_check_##sname { \
    using T = sname; \
    sname##_FIELDS(NETDS_CHECK_OFF, NETDS_CHECK_SOFF, NETDS_CHECK_SAOFF) \
  };

/* A time_t field holds unsigned 32-bit seconds (1970 to 2106): reading one is a plain
 * widening; writing one goes through this check, FALSE (field unchanged) when out of range. */
inline BOOL NETDS_put_time32(int64_t seconds, uint32_t *field)
{
  if (seconds < 0 || seconds > int64_t(UINT32_MAX))
    return FALSE;
  *field = uint32_t(seconds);
  return TRUE;
}

#define NETDS_DECLARE_FAMILY(family) \
  _Pragma("pack(push, 4)") family(NETDS_STRUCT) _Pragma("pack(pop)") family(NETDS_CHECK)

#endif
