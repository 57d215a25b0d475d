/*
 * Crunches the files named in a table and compares each stream's length and hash with the recorded
 * ones, then decodes the stream and compares the result with the file. A row that differs is
 * reported and the check goes on, while a missing or empty input file ends the whole check.
 */
#include "recorded_streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "decrunch.h"
#include "test_support.h"

namespace {

uint64_t fnv1a(const uint8_t* bytes, int32_t length)
{
    // The start value and the multiplier are the standard 64-bit FNV ones; the 1a variant XORs the
    // byte in before it multiplies. Empty input yields the start value.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int32_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

}  // namespace

void expect_recorded_streams(const std::string& table_path, const std::string& input_dir,
                             const crunch_settings& settings)
{
    std::ifstream table(table_path);
    ASSERT_TRUE(table.good()) << table_path;
    std::string line;
    int checked = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name;
        int32_t length = 0;
        std::string hash_text;
        fields >> name >> length >> hash_text;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> data = read_file(input_dir + "/" + name);
        ASSERT_FALSE(data.empty()) << "no input " << input_dir << "/" << name;
        byte_buffer input = buffer_of(data);
        byte_buffer stream;
        byte_buffer_init(&stream);
        {
            // The capture keeps the crunch's log out of the test output and ends with this block.
            LogCapture quiet;
            crunch_reversed(&input, &stream, &settings);
        }
        // Sixteen hex digits and the terminator. The zero padding matters because the hashes are
        // compared as text, so the table must hold all sixteen digits in lower case.
        char got_hash[17];
        snprintf(got_hash, sizeof got_hash, "%016llx",
                 static_cast<unsigned long long>(fnv1a(stream.data, stream.length)));
        EXPECT_TRUE(length == stream.length && hash_text == got_hash)
            << "recorded: " << line << "\nnow:      " << name << " " << stream.length << " " << got_hash;
        byte_buffer decoded;
        byte_buffer_init(&decoded);
        EXPECT_EQ(decrunch(stream.data, stream.length, static_cast<int32_t>(data.size()), &decoded),
                  DECRUNCH_OK);
        // Compares with data, because the crunch was given input through a pointer that lets it
        // change the buffer.
        EXPECT_TRUE(bytes_of(decoded) == data) << "the stream does not restore the file";
        byte_buffer_release(&decoded);
        byte_buffer_release(&input);
        byte_buffer_release(&stream);
        checked += 1;
    }
    // Without this, a table holding nothing but comments would pass.
    EXPECT_GT(checked, 0) << table_path;
}

crunch_settings wide_settings()
{
    crunch_settings wide = crunch_settings_default();
    wide.offset_limit = 65535;
    wide.literal_runs = 1;
    return wide;
}
