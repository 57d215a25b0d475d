#include "context_chains.h"
#include "fatal.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

enum { MAX_HASH_BITS = 20 };

// Enough buckets for n positions, so that a small input does not pay for a
// big table.
int hash_bits(int32_t n)
{
    int bits = 8;
    while (bits < MAX_HASH_BITS && (int32_t{1} << bits) < n)
        bits += 1;
    return bits;
}

// Links every position to the lowest chained position above it with the same
// key; positions without a full context get no link.
template <typename KeyOf>
void link_by_key(uint16_t* next, int32_t n, int32_t context, const uint8_t* chained, size_t keys,
                 KeyOf key_of)
{
    std::vector<int32_t> lowest(keys, -1);
    for (int32_t i = n - 1; i >= 0; --i) {
        if (i < context - 1) {
            next[i] = 0;
            continue;
        }
        const uint32_t key = key_of(i);
        const int32_t above = lowest[key];
        next[i] = above >= 0 && above - i <= 65535 ? static_cast<uint16_t>(above - i) : 0;
        if (chained[i])
            lowest[key] = i;
    }
}

uint16_t* allocate_links(int32_t n)
{
    uint16_t* links = static_cast<uint16_t*>(malloc(sizeof(uint16_t) * (static_cast<size_t>(n) + 1)));
    if (links == nullptr) {
        fatal_report(1, FATAL_VIA_STDERR, "error, can't allocate the match graph\n");
    }
    return links;
}

}  // namespace

void context_chains_build(context_chains* chains, const uint8_t* data, int32_t n, const uint8_t* chained)
{
    for (uint16_t*& level : chains->next)
        level = allocate_links(n);
    chains->deep = allocate_links(n);
    link_by_key(chains->next[0], n, 2, chained, 65536,
                [data](int32_t i) { return static_cast<uint32_t>(data[i - 1] << 8 | data[i]); });

    // Higher levels key a polynomial hash of the context; a collision only
    // adds positions to a chain, which the build checks byte by byte.
    std::vector<uint32_t> hashes(static_cast<size_t>(n));
    const int bits = hash_bits(n);
    {
        const std::vector<uint8_t> every(static_cast<size_t>(n) + 1, 1);
        link_by_key(chains->deep, n, DEEP_CONTEXT, every.data(), size_t{1} << bits, [data, bits](int32_t i) {
            const uint32_t key = static_cast<uint32_t>(data[i - 3]) << 24 | static_cast<uint32_t>(data[i - 2]) << 16 |
                                 static_cast<uint32_t>(data[i - 1]) << 8 | data[i];
            return (key * 0x9E3779B1u) >> (32 - bits);
        });
    }
    for (int level = 1; level < CONTEXT_LEVELS; ++level) {
        const int32_t k = CONTEXT_LENGTHS[level];
        const uint32_t base = 0x01000193u;
        uint32_t drop = 1;  // base^k
        for (int32_t t = 0; t < k; ++t)
            drop *= base;
        uint32_t h = 0;
        for (int32_t i = 0; i < n; ++i) {
            h = h * base + data[i];
            if (i >= k)
                h -= drop * data[i - k];
            hashes[static_cast<size_t>(i)] = h;
        }
        link_by_key(chains->next[level], n, k, chained, size_t{1} << bits, [&hashes, bits](int32_t i) {
            return (hashes[static_cast<size_t>(i)] * 0x9E3779B1u) >> (32 - bits);
        });
    }
}

void context_chains_free(context_chains* chains)
{
    for (uint16_t*& level : chains->next) {
        free(level);
        level = nullptr;
    }
    free(chains->deep);
    chains->deep = nullptr;
}
