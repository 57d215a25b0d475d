#include "context_chains.h"
#include "fatal.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

namespace {

enum { MAX_HASH_BITS = 20, STOP_LOOK_POSITIONS = 1 << 16 };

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
// key (every position counts as chained when `chained` is none); positions
// without a full context get no link. `key_of` is asked for every position
// with a full context, from the top down.
// Returns early, the links unfinished, once `stop` (none: never) is set.
template <typename KeyOf>
void link_by_key(uint16_t* next, int32_t n, int32_t context, const uint8_t* chained, size_t keys,
                 const std::atomic<bool>* stop, KeyOf key_of)
{
    std::vector<int32_t> lowest(keys, -1);
    for (int32_t i = n - 1; i >= 0; --i) {
        if ((i & (STOP_LOOK_POSITIONS - 1)) == 0 && stop != nullptr && stop->load(std::memory_order_relaxed))
            return;
        if (i < context - 1) {
            next[i] = 0;
            continue;
        }
        const uint32_t key = key_of(i);
        const int32_t above = lowest[key];
        next[i] = above >= 0 && above - i <= 65535 ? static_cast<uint16_t>(above - i) : 0;
        if (chained == nullptr || chained[i])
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

// The chains of one level: `level` 0 to CONTEXT_LEVELS - 1, or
// CONTEXT_LEVELS for the deep chain.
void build_level(context_chains* chains, int level, const uint8_t* data, int32_t n, const uint8_t* chained,
                 const std::atomic<bool>* stop)
{
    const int bits = hash_bits(n);
    if (level == 0) {
        link_by_key(chains->next[0], n, 2, chained, 65536, stop,
                    [data](int32_t i) { return static_cast<uint32_t>(data[i - 1] << 8 | data[i]); });
        return;
    }
    if (level == CONTEXT_LEVELS) {
        link_by_key(chains->deep, n, DEEP_CONTEXT, nullptr, size_t{1} << bits, stop, [data, bits](int32_t i) {
            const uint32_t key = static_cast<uint32_t>(data[i - 3]) << 24 | static_cast<uint32_t>(data[i - 2]) << 16 |
                                 static_cast<uint32_t>(data[i - 1]) << 8 | data[i];
            return (key * 0x9E3779B1u) >> (32 - bits);
        });
        return;
    }
    // Higher levels key a polynomial hash of the k bytes ending at i; a
    // collision only adds positions to a chain, which the build checks byte
    // by byte. The links are made from the top down, so the hash rolls
    // downwards: base is odd, so it has an inverse modulo 2^32.
    const int32_t k = CONTEXT_LENGTHS[level];
    const uint32_t base = 0x01000193u;
    uint32_t inverse = base;
    for (int round = 0; round < 5; ++round)
        inverse *= 2u - base * inverse;
    uint32_t top_weight = 1;  // base^(k - 1)
    for (int32_t t = 1; t < k; ++t)
        top_weight *= base;
    uint32_t h = 0;
    for (int32_t t = n - k; t < n; ++t)
        h = h * base + (t >= 0 ? data[t] : 0);
    int32_t at = n - 1;  // h is the hash of the k bytes ending here
    link_by_key(chains->next[level], n, k, chained, size_t{1} << bits, stop, [&](int32_t i) {
        while (at > i) {
            h = (h - data[at]) * inverse + top_weight * data[at - k];
            at -= 1;
        }
        return (h * 0x9E3779B1u) >> (32 - bits);
    });
}

}  // namespace

void context_chains_build(context_chains* chains, const uint8_t* data, int32_t n, const uint8_t* chained,
                          int32_t threads, const std::atomic<bool>* stop)
{
    for (uint16_t*& level : chains->next)
        level = allocate_links(n);
    chains->deep = allocate_links(n);
    // The levels are independent: each thread builds the next level left.
    std::atomic<int> next_level(0);
    auto build_levels = [&] {
        for (int level = next_level.fetch_add(1); level <= CONTEXT_LEVELS; level = next_level.fetch_add(1))
            build_level(chains, level, data, n, chained, stop);
    };
    std::vector<std::thread> helpers;
    // A thread the system cannot start leaves its levels to the others.
    try {
        for (int32_t t = 1; t < std::min<int32_t>(threads, CONTEXT_LEVELS + 1); ++t)
            helpers.emplace_back(build_levels);
    } catch (const std::system_error&) {
    }
    build_levels();
    for (std::thread& helper : helpers)
        helper.join();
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
