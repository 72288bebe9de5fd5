/* Base types and constants shared by every program and by the wire layout of the messages. */
#ifndef KIV2_CONSTS_H
#define KIV2_CONSTS_H

#include <cstddef>
#include <cstdint>

/* Sizes are those of the wire layout: BOOL, BYTE and char are one byte, WORD two,
 * DWORD four, FTIME (seconds since 1970, UTC) an eight-byte double. */
typedef uint8_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef double FTIME;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* The value that stands for "no value" in averages, records and channels. */
#define MISSING_VALUE 9.999e-99

/* The families without a header of their own among the names programs include. */
#include "util.h"
#include "libkiv.h"
#include "crc16.h"

#endif
