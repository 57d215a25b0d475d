// Encodings built by hand from the widths of their four lists, for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "optimal/encoding.h"

// A class list from its widths with the given selector mode.
value_class* widths_list(const std::vector<int>& widths, int selector_mode);

// An encoding whose lists are given by their widths, with the selector modes
// the stream uses (unary lengths, 2-bit length-1 offsets, 4-bit others);
// released when it goes.
struct WidthsEncoding {
    encoding model;
    WidthsEncoding(const std::vector<int>& lengths, const std::vector<int>& offsets1,
                   const std::vector<int>& offsets2, const std::vector<int>& offsets3);
    ~WidthsEncoding();
    WidthsEncoding(const WidthsEncoding&) = delete;
    WidthsEncoding& operator=(const WidthsEncoding&) = delete;
    // The price of one step under this encoding, in bits.
    float cost(uint16_t offset, uint16_t length) const;
};
