// The uMAC frames' CRC-16 (MODBUS variant) against published check values.
#include "crc16.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

TEST(Crc16, KnownCheckValues)
{
    struct {
        std::vector<BYTE> bytes;
        WORD crc;
    } cases[] = {
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x4B37}, // the variant's check value
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0xCDC5},          // read 10 registers: C5 CD
        {{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x8776},          // sent as 76 87
        {{}, 0xFFFF},
        {{0x00}, 0x40BF},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CRC16_calccrc(c.bytes.data(), c.bytes.size()), c.crc)
            << "over " << c.bytes.size() << " bytes";
    EXPECT_EQ(CRC16_calccrc(nullptr, 5), 0xFFFF);
}

TEST(Crc16, FrameWithItsCrcLowByteFirstChecksToZero)
{
    // A uMAC command as the eavesdropper builds it: address 0, 1, length 9, sequence 0,
    // type 0, code 1, parameters 1 to 5, then the CRC low byte first.
    std::vector<BYTE> frame = {0x00, 0x01, 0x09, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05};
    WORD crc = CRC16_calccrc(frame.data(), frame.size());
    frame.push_back((BYTE)(crc & 0xFF));
    frame.push_back((BYTE)(crc >> 8));
    EXPECT_EQ(CRC16_calccrc(frame.data(), frame.size()), 0);
    frame[3] ^= 0x04; // one flipped bit is always found
    EXPECT_NE(CRC16_calccrc(frame.data(), frame.size()), 0);
}
