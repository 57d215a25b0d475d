// Shortcuts through the same-byte chains for the match graph's build.
//
// For a position i and a context length k, the chain of level k links i to
// the lowest chained position above it whose k bytes ending there equal
// (level 0: exactly; higher levels: by hash, so a chain may hold extra
// positions but never misses one) the k bytes ending at i. A candidate whose
// match must be longer than k bytes is on i's chain of level k, so the build
// can walk that shorter chain instead of every position of the same byte.
#pragma once

#include <atomic>
#include <cstdint>

enum { CONTEXT_LEVELS = 8 };

// The context length of each level, in bytes.
constexpr int32_t CONTEXT_LENGTHS[CONTEXT_LEVELS] = {2, 3, 4, 6, 8, 12, 16, 32};

// Links are kept as distances of at most 65535, 0 for none: the build never
// looks further above a position than the largest offset, 65535, so a link
// further away is as good as none, and the chains take half the memory.
// The deep chain links every position, chained or not, to the lowest
// position above it whose DEEP_CONTEXT bytes ending there hash alike: a
// candidate whose match must be longer than k >= DEEP_CONTEXT - 1 bytes has
// the bytes k below it in common with those k below i, so the build may
// walk the chain of the position k - DEEP_CONTEXT + 1 below i instead, where
// a run's own chains are dense and the bytes that end the run are rare.
enum { DEEP_CONTEXT = 4 };

struct context_chains {
    uint16_t* next[CONTEXT_LEVELS];  // per level, n entries: distance up to the next position, or 0
    uint16_t* deep;                  // n entries: distance up to the next position alike, or 0
};

// Builds every level over `data` (n bytes), the levels on up to `threads`
// threads; only positions whose `chained` flag is set are linked to (the
// deep chain links every position). Once `stop` (none: never) is set, the
// levels are left unfinished: then they are only to be freed.
void context_chains_build(context_chains* chains, const uint8_t* data, int32_t n, const uint8_t* chained,
                          int32_t threads, const std::atomic<bool>* stop);

void context_chains_free(context_chains* chains);
