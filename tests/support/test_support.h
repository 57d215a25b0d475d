// Helpers shared by the tests: capturing the log channel, the corpus, and
// test data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_buffer.h"

// Collects every log message while it lives; restores "no sink" afterwards.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::string& Text() const { return m_text; }
    void Clear() { m_text.clear(); }
    // Room for `bytes` of text, so that collecting it allocates nothing more.
    void Reserve(size_t bytes) { m_text.reserve(bytes); }

private:
    std::string m_text;
};

// Sends the log to stderr, where death tests look for a dying process's report.
void log_to_stderr();

// The corpus folder, or "" when it is absent.
std::string corpus_dir();

// The names of the corpus's benchmark files (every data file at its top level).
std::vector<std::string> corpus_files();

std::vector<uint8_t> read_file(const std::string& path);

// A byte_buffer holding a copy of `bytes`; the caller releases it.
byte_buffer buffer_of(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> bytes_of(const byte_buffer& buffer);

// Deterministic pseudo-random numbers (splitmix64), each the low 32 bits of
// the generator's output.
struct random_source {
    uint64_t state;
    uint32_t next()
    {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>(z ^ (z >> 31));
    }
    uint32_t below(uint32_t bound) { return next() % bound; }
};

// Deterministic pseudo-random bytes: the low bytes of random_source's numbers.
std::vector<uint8_t> random_bytes(size_t count, uint64_t seed);

// Thirty runs of 0, 1 and 2 in turn, 300 bytes long and 7 longer each time,
// each followed by 50 random bytes.
std::vector<uint8_t> runs_and_noise();

// Near-copies of one random 512-byte block, one byte changed in each: data
// that takes the cruncher seconds per megabyte.
std::vector<uint8_t> near_copies(size_t size, uint64_t seed);

// Decodes a crunched stream; empty when it does not decode.
std::vector<uint8_t> decrunched(const std::vector<uint8_t>& stream);
