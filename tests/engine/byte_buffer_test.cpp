// The growable byte buffer and the whole-file reader that fills it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "byte_buffer.h"
#include "file_reader.h"
#include "scratch.h"
#include "test_support.h"

namespace {

// Writes `name` in `dir` and gives its path.
std::string written(const ScratchDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    write_bytes(dir.File(name), bytes);
    return dir.File(name);
}

// The buffer's fields at one moment. Keeping the pointer itself lets a comparison notice storage
// that was moved or allocated, even when the contents are equal.
struct BufferState {
    uint8_t* data;
    int32_t length;
    int32_t capacity;
};

BufferState state_of(const byte_buffer& buffer)
{
    return {buffer.data, buffer.length, buffer.capacity};
}

// Compares the fields only, not the bytes behind the pointer; a caller that cares about the
// contents checks them separately.
void expect_same_state(const byte_buffer& buffer, const BufferState& before)
{
    EXPECT_EQ(buffer.data, before.data);
    EXPECT_EQ(buffer.length, before.length);
    EXPECT_EQ(buffer.capacity, before.capacity);
}

// Capacity doubles until it covers the need and never shrinks: from 4, a need of 1000 passes 8, 16
// and so on up to 1024. An empty buffer starts at 1, even for a need of 0.
TEST(ByteBuffer, ReserveDoublesFromTheCapacityOrFromOne)
{
    struct Case {
        int32_t capacity_before;  // reached by reserving it on an empty buffer
        int32_t need;
        int32_t capacity_after;
    };
    const Case cases[] = {
        {0, 0, 1},     {0, 1, 1},       {0, 2, 2},       {0, 3, 4},        {0, 5, 8},
        {0, 1024, 1024}, {0, 1025, 2048}, {8, 3, 8},       {8, 8, 8},        {8, 9, 16},
        {4, 1000, 1024}, {16, 0, 16},    {1, 65537, 131072},
    };
    for (const Case& c : cases) {
        byte_buffer buffer;
        byte_buffer_init(&buffer);
        // A reserve of 0 would already raise the capacity to 1, so the cases that start from 0
        // must skip this call.
        if (c.capacity_before > 0)
            byte_buffer_reserve(&buffer, c.capacity_before);
        ASSERT_EQ(buffer.capacity, c.capacity_before);
        byte_buffer_reserve(&buffer, c.need);
        EXPECT_EQ(buffer.capacity, c.capacity_after) << "from " << c.capacity_before << " need " << c.need;
        EXPECT_EQ(buffer.length, 0);
        EXPECT_NE(buffer.data, nullptr);
        byte_buffer_release(&buffer);
    }
}

TEST(ByteBuffer, PushGrowsCapacityThroughPowersOfTwoAndKeepsTheBytes)
{
    byte_buffer buffer;
    byte_buffer_init(&buffer);
    EXPECT_EQ(byte_buffer_data(&buffer), nullptr);
    EXPECT_EQ(byte_buffer_length(&buffer), 0);

    // The capacity after each push: the third needs 3 and gets 4, the ninth needs 9 and gets 16.
    const int32_t expected_capacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        uint8_t* slot = byte_buffer_push(&buffer, static_cast<uint8_t>(0xA0 + i));
        EXPECT_EQ(*slot, 0xA0 + i);
        // The data pointer is read again after each push, because growing may move the storage and
        // leave earlier slots dangling.
        EXPECT_EQ(slot, byte_buffer_data(&buffer) + i);
        EXPECT_EQ(byte_buffer_length(&buffer), i + 1);
        EXPECT_EQ(buffer.capacity, expected_capacity[i]) << "after push " << i + 1;
    }
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8}));
    byte_buffer_release(&buffer);
}

TEST(ByteBuffer, AppendCopiesToTheEndAndReturnsTheFirstAppendedByte)
{
    byte_buffer buffer;
    byte_buffer_init(&buffer);
    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {4, 5, 6, 7, 8, 9};

    // Three bytes in an empty buffer take the capacity from 1 through 2 to 4; six more make 9,
    // which needs 16.
    uint8_t* at = byte_buffer_append(&buffer, first, 3);
    EXPECT_EQ(at, byte_buffer_data(&buffer));
    EXPECT_EQ(buffer.capacity, 4);
    at = byte_buffer_append(&buffer, second, 6);
    EXPECT_EQ(at, byte_buffer_data(&buffer) + 3);
    EXPECT_EQ(buffer.capacity, 16);

    // An empty append still applies the growth rule and points at the end.
    at = byte_buffer_append(&buffer, nullptr, 0);
    EXPECT_EQ(at, byte_buffer_data(&buffer) + 9);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    byte_buffer_release(&buffer);

    byte_buffer empty;
    byte_buffer_init(&empty);
    // The need here is 0, yet the capacity becomes 1, as it does for a reserve of 0.
    byte_buffer_append(&empty, nullptr, 0);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty.capacity, 1);
    byte_buffer_release(&empty);
}

TEST(ByteBuffer, ReleaseEmptiesTheBufferForReuse)
{
    byte_buffer buffer = buffer_of({1, 2, 3, 4, 5});
    byte_buffer_release(&buffer);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.length, 0);
    EXPECT_EQ(buffer.capacity, 0);

    // A released buffer works like a newly initialised one: the push allocates again and doubling
    // restarts from 1.
    byte_buffer_push(&buffer, 42);
    EXPECT_EQ(buffer.capacity, 1);
    EXPECT_EQ(bytes_of(buffer), std::vector<uint8_t>{42});
    byte_buffer_release(&buffer);

    // Releasing a buffer that never grew is harmless.
    byte_buffer never;
    byte_buffer_init(&never);
    byte_buffer_release(&never);
    EXPECT_EQ(never.data, nullptr);
}

// Each statement runs in a child process, which must exit with status 1 and print the message. The
// second case names a source of one byte with a length of BYTE_BUFFER_MAX, so the process has to
// end before anything is copied; the total of 1 + BYTE_BUFFER_MAX is what passes the limit.
TEST(ByteBufferDeath, NeedAboveTheLargestCapacityEndsTheProcess)
{
    EXPECT_EXIT(
        {
            byte_buffer buffer;
            byte_buffer_init(&buffer);
            byte_buffer_reserve(&buffer, BYTE_BUFFER_MAX + 1);
        },
        ::testing::ExitedWithCode(1), "^error, can't reallocate memory\n");

    // An append whose total passes the limit, from a small buffer.
    EXPECT_EXIT(
        {
            byte_buffer buffer;
            byte_buffer_init(&buffer);
            byte_buffer_push(&buffer, 1);
            byte_buffer_append(&buffer, "", BYTE_BUFFER_MAX);
        },
        ::testing::ExitedWithCode(1), "^error, can't reallocate memory\n");
}

TEST(ReadWholeFile, ReadsFilesAroundTheBlockSizeWhole)
{
    ScratchDir dir;
    struct Case {
        size_t size;
        int32_t capacity;
    };
    // The capacity follows the bytes actually read: one byte gives 1, not a whole block, and 1025
    // bytes give 2048. An empty file is a success that still takes the capacity from 0 to 1.
    const Case cases[] = {{0, 1}, {1, 1}, {1023, 1024}, {1024, 1024}, {1025, 2048}, {5000, 8192}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> content = random_bytes(c.size, c.size + 1);
        const std::string path = written(dir, "file" + std::to_string(c.size), content);
        byte_buffer buffer;
        byte_buffer_init(&buffer);
        // Captures the log from before the read, so the check below shows that a successful read
        // reports nothing.
        LogCapture log;
        EXPECT_EQ(read_whole_file(path.c_str(), &buffer), 0) << c.size;
        EXPECT_EQ(buffer.length, static_cast<int32_t>(c.size));
        EXPECT_EQ(buffer.capacity, c.capacity) << c.size;
        EXPECT_EQ(bytes_of(buffer), content) << c.size;
        EXPECT_EQ(log.Text(), "");
        byte_buffer_release(&buffer);
    }
}

TEST(ReadWholeFile, AppendsAfterWhatTheBufferHolds)
{
    ScratchDir dir;
    const std::vector<uint8_t> content = random_bytes(1500, 9);
    const std::string path = written(dir, "data", content);

    // The two bytes already there must survive in front of the file's 1500, so reading neither
    // clears the buffer nor writes from its start.
    byte_buffer buffer = buffer_of({0xEE, 0xFF});
    ASSERT_EQ(read_whole_file(path.c_str(), &buffer), 0);
    std::vector<uint8_t> expected{0xEE, 0xFF};
    expected.insert(expected.end(), content.begin(), content.end());
    EXPECT_EQ(bytes_of(buffer), expected);
    byte_buffer_release(&buffer);
}

TEST(ReadWholeFile, HandlesPathsWithNonAsciiBytes)
{
    ScratchDir dir;
    // A hex escape takes in every hex digit that follows it, so the character after each one here
    // must not be such a digit: the t, the space and the dot end theirs.
    const std::string name = "d\xC3\xA4t\xC3\xA4 \xFF\x01.bin";  // UTF-8, a stray byte, a control byte
    // Includes carriage return, line feed and 0x1A, which a read in text mode may translate or
    // take for the end of the file.
    const std::vector<uint8_t> content = {0, 1, 0xFF, 0x80, '\r', '\n', 0x1A};
    const std::string path = written(dir, name, content);

    byte_buffer buffer;
    byte_buffer_init(&buffer);
    LogCapture log;
    ASSERT_EQ(read_whole_file(path.c_str(), &buffer), 0);
    EXPECT_EQ(bytes_of(buffer), content);

    // The report of a missing one carries the path's bytes unchanged.
    const std::string missing = dir.File("\xE2\x82\xAC-\xFE");
    EXPECT_EQ(read_whole_file(missing.c_str(), &buffer), 1);
    // The capture began before the first read, so this exact text also shows that the successful
    // read logged nothing.
    EXPECT_EQ(log.Text(), "Can't open file \"" + missing + "\" for input.\n");
    EXPECT_EQ(bytes_of(buffer), content);
    byte_buffer_release(&buffer);
}

// Takes three kinds of failure: no such file, a directory, and a path that goes through a plain
// file. On some systems a directory can be opened and fails only when read, yet it must give the
// same status and message.
TEST(ReadWholeFile, ReportsUnreadableInputsAndLeavesTheBufferAsItWas)
{
    ScratchDir dir;
    const std::string folder = dir.File("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string missing = dir.File("nothing-here");
    const std::string under_file = written(dir, "plain", {1, 2, 3}) + "/below";

    for (const std::string& path : {missing, folder, under_file}) {
        // Both an untouched buffer and one that holds data stay exactly as they were.
        byte_buffer empty;
        byte_buffer_init(&empty);
        byte_buffer full = buffer_of({7, 8, 9});
        const BufferState empty_before = state_of(empty);
        const BufferState full_before = state_of(full);

        LogCapture log;
        EXPECT_EQ(read_whole_file(path.c_str(), &empty), 1) << path;
        EXPECT_EQ(read_whole_file(path.c_str(), &full), 1) << path;
        const std::string line = "Can't open file \"" + path + "\" for input.\n";
        // One line for each of the two calls, with nothing added for the buffer that holds data.
        EXPECT_EQ(log.Text(), line + line);
        // A failed read must not even allocate, unlike the read of an empty file, which leaves a
        // capacity of 1.
        expect_same_state(empty, empty_before);
        expect_same_state(full, full_before);
        EXPECT_EQ(bytes_of(full), (std::vector<uint8_t>{7, 8, 9}));
        byte_buffer_release(&full);
        byte_buffer_release(&empty);
    }
}

}  // namespace
