/* TEST family (240-242): no program of the station sends these. MSG_TEST_ONE carries a
 * structure with one field of every kind, so that a station tool can check its handling of
 * the bridge's text form end to end, and the library's own tests cover every kind. */
#ifndef KIV2_NET_DS_TEST_H
#define KIV2_NET_DS_TEST_H

#include "net_ds/netds.h"
#include "net_ds/io.h"

#define NET_TEST_Kinds_FIELDS(F, S, SA) \
  F(BOOL, b, 1, 0, "") \
  F(CHAR, c, 1, 1, "") \
  F(BYTE, y, 1, 2, "") \
  F(SHORT, s, 1, 4, "") \
  F(USHORT, us, 1, 6, "") \
  F(INT, i, 1, 8, "") \
  F(UINT, ui, 1, 12, "") \
  F(LONG, l, 1, 16, "") \
  F(ULONG, ul, 1, 20, "") \
  F(SIZET, sz, 1, 24, "") \
  F(TIME, t, 1, 28, "") \
  F(FTIME, ft, 1, 32, "") \
  F(DOUBLE, d, 1, 40, "") \
  F(FLOAT, f, 1, 48, "") \
  F(A_BOOL, ab, 3, 52, "") \
  F(A_CHAR, ac, 3, 55, "") \
  F(A_BYTE, ay, 3, 58, "") \
  F(A_SHORT, as, 3, 62, "") \
  F(A_USHORT, aus, 3, 68, "") \
  F(A_INT, ai, 3, 76, "") \
  F(A_UINT, aui, 3, 88, "") \
  F(A_LONG, al, 3, 100, "") \
  F(A_ULONG, aul, 3, 112, "") \
  F(A_SIZET, asz, 3, 124, "") \
  F(A_TIME, at, 3, 136, "") \
  F(A_FTIME, aft, 3, 148, "") \
  F(A_DOUBLE, ad, 3, 172, "") \
  F(A_FLOAT, af, 3, 196, "") \
  F(STRING, str, 16, 208, "") \
  F(BIN, bin, 5, 224, "") \
  S(NET_IO_Real, one, 232, "") \
  SA(NET_IO_LockID, locks, 2, 272, "")

#define NET_DS_TEST(D) \
  D(NET_TEST_Kinds, 280, "one field of every kind")

NETDS_DECLARE_FAMILY(NET_DS_TEST)

#endif
