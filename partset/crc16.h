// The checksum of the input file that every part header carries: CRC-16 with
// polynomial 0x1021, most significant bit first, start value 0xFFFF, no final
// XOR (check value 0x29B1 over "123456789").
#pragma once

#include <cstdint>

enum { CRC16_START = 0xFFFF };

// One step: returns the checksum after `byte`, given the value before it.
uint16_t crc16_update(uint16_t crc, uint8_t byte);

// The checksum of `count` bytes from CRC16_START (0xFFFF for no bytes).
uint16_t crc16_of(const uint8_t* bytes, uint32_t count);
