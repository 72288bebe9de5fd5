/* CRC16: the 16-bit check of the uMAC I/O modules' frames.
 *
 * The variant is CRC-16/MODBUS, the one such serial I/O modules use: polynomial 0x8005
 * taken bit-reflected (0xA001), initial value 0xFFFF, bytes taken least significant bit
 * first, no final XOR. Frames carry it low byte first; the CRC of a frame that ends in
 * its own CRC so stored is 0. Check value: "123456789" gives 0x4B37. */
#ifndef KIV2_CRC16_H
#define KIV2_CRC16_H

#include "consts.h"

/* The CRC of the `n` bytes at `data` (0xFFFF for none). */
WORD CRC16_calccrc(const void *data, size_t n);

#endif
