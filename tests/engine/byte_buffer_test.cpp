// The growable byte buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_buffer.h"
#include "test_support.h"

namespace {

// Reserving doubles the capacity until it covers the need, starting from the present capacity, or
// from 1 when there is none. From 4 with a need of 1000 it goes 8, 16 and so on up to 1024. A need
// that already fits leaves the capacity alone, so it never shrinks.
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
        // Reserving 0 on an empty buffer already gives capacity 1, as the first case shows, so a
        // starting capacity of 0 must skip this call. Other starting capacities have to be powers
        // of two, or the assertion below fails.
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

    // Growth happens only when a push no longer fits: the fifth byte takes the capacity from 4 to
    // 8, the ninth from 8 to 16.
    const int32_t expected_capacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        uint8_t* slot = byte_buffer_push(&buffer, static_cast<uint8_t>(0xA0 + i));
        EXPECT_EQ(*slot, 0xA0 + i);
        // The data pointer is read again after each push, because growing may move the bytes and
        // leave an earlier pointer stale.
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

    uint8_t* at = byte_buffer_append(&buffer, first, 3);
    EXPECT_EQ(at, byte_buffer_data(&buffer));
    EXPECT_EQ(buffer.capacity, 4);
    at = byte_buffer_append(&buffer, second, 6);
    EXPECT_EQ(at, byte_buffer_data(&buffer) + 3);
    // The need is the total length, 3 + 6 = 9, which passes 8 and so doubles 4 twice.
    EXPECT_EQ(buffer.capacity, 16);

    // An empty append still applies the growth rule and points at the end.
    at = byte_buffer_append(&buffer, nullptr, 0);
    EXPECT_EQ(at, byte_buffer_data(&buffer) + 9);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    byte_buffer_release(&buffer);

    byte_buffer empty;
    byte_buffer_init(&empty);
    byte_buffer_append(&empty, nullptr, 0);
    EXPECT_EQ(empty.length, 0);
    // A need of 0 on a buffer without storage still allocates one byte, as a plain reserve does.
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

    // No second init comes first: release itself must leave a state from which growth starts again
    // at 1.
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

TEST(ByteBufferDeath, NeedAboveTheLargestCapacityEndsTheProcess)
{
    // The statement runs in a child process, so its exit with status 1 leaves the test run alive.
    // In the second case the total is one above the limit, and the source holds a single byte, so
    // the size must be refused before anything is copied.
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

}  // namespace
