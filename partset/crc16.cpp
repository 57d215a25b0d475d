#include "crc16.h"

uint16_t crc16_update(uint16_t crc, uint8_t byte)
{
    // Byte-at-a-time form of the shift register: the eight shifts of one byte
    // folded into three XORs of the register with shifted copies of itself.
    crc = static_cast<uint16_t>((crc >> 8) | (crc << 8));
    crc ^= byte;
    crc ^= static_cast<uint16_t>((crc & 0xFF) >> 4);
    crc ^= static_cast<uint16_t>(crc << 12);
    crc ^= static_cast<uint16_t>((crc & 0xFF) << 5);
    return crc;
}

uint16_t crc16_of(const uint8_t* bytes, uint32_t count)
{
    uint16_t crc = CRC16_START;
    for (uint32_t i = 0; i < count; ++i)
        crc = crc16_update(crc, bytes[i]);
    return crc;
}
