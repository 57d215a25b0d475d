/*
 * Supplies part sets for the reading and joining tests. Real sets come from running SplitJob in a
 * scratch folder and reading its files back; they are built on first use and then shared, so tests
 * change copies only. Other helpers cut a stream into parts by hand, wrap parts as an in-memory
 * set, or damage files on disk.
 */
#include "join_fixture.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch.h"
#include "split_job.h"
#include "test_support.h"

namespace {

SampleSet split_sample(const std::vector<uint8_t>& input)
{
    ScratchDir dir;
    write_bytes(dir.File("input"), input);
    // Keeps the job's log off the test output and shows it only if the job fails.
    LogCapture quiet;
    SplitJob job(dir.File("input"), dir.File("set"), 50 << 10, 50 << 10);
    EXPECT_TRUE(job.Execute()) << quiet.Text();
    return {input, read_part_files(dir.File("set"))};
}

}  // namespace

const SampleSet& four_part_set()
{
    static const SampleSet set = [] {
        std::vector<uint8_t> input = random_bytes(160000, 21);
        const std::vector<uint8_t> copies = near_copies(40000, 22);
        input.insert(input.end(), copies.begin(), copies.end());
        return split_sample(input);
    }();
    return set;
}

const SampleSet& two_part_set()
{
    static const SampleSet set = split_sample(random_bytes(60000, 23));
    return set;
}

std::vector<uint8_t> stream_of(const PartFiles& parts)
{
    return joined_payloads(parts);
}

PartFiles cut_stream(const std::vector<uint8_t>& stream, const std::vector<size_t>& payloads,
                     part_header header)
{
    PartFiles parts;
    header.count = static_cast<uint8_t>(payloads.size() + 1);
    size_t start = 0;
    for (size_t index = 0; index <= payloads.size(); ++index) {
        // The last part takes the rest: a stream of 100 bytes with payloads 30 and 50 gives parts
        // of 30, 50 and 20, indexed 0 to 2 with count 3. The payloads must not add up to more than
        // the stream, or the unsigned rest wraps.
        const size_t size = index < payloads.size() ? payloads[index] : stream.size() - start;
        std::vector<uint8_t> part(PART_HEADER_SIZE);
        header.index = static_cast<uint8_t>(index);
        part_header_encode(&header, part.data());
        part.insert(part.end(), stream.begin() + start, stream.begin() + start + size);
        parts.push_back(part);
        start += size;
    }
    return parts;
}

part_set memory_set(const PartFiles& parts)
{
    part_set set;
    set.by_base = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        part_file file;
        file.name = part_set_file_name("set", uint32_t(i));
        file.bytes = parts[i];
        // Inspected only after the bytes are in place, and before the set takes its copy.
        part_file_inspect(&file);
        set.files.push_back(file);
    }
    return set;
}

void write_part_set(const std::string& base, const PartFiles& parts)
{
    for (size_t i = 0; i < parts.size(); ++i)
        write_bytes(part_set_file_name(base, uint32_t(i)), parts[i]);
}

void flip_byte(const std::string& path, size_t offset, uint8_t mask)
{
    std::vector<uint8_t> bytes = read_file(path);
    ASSERT_LT(offset, bytes.size()) << path;
    // Flips the bits set in mask, so a second call with the same mask restores the byte.
    bytes[offset] ^= mask;
    write_bytes(path, bytes);
}

void cut_file(const std::string& path, off_t size)
{
    ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}
