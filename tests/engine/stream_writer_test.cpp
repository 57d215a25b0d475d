#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "crunch_scope.h"
#include "stream_composer.h"
#include "stream_writer.h"
#include "test_support.h"
#include "widths_encoding.h"

namespace {

// An encoding with the given widths per list that also tells its table.
class HandEncoding : public WidthsEncoding {
public:
    HandEncoding(std::vector<int> lengths, std::vector<int> offsets_1, std::vector<int> offsets_2,
                 std::vector<int> offsets_3_up)
        : WidthsEncoding(lengths, offsets_1, offsets_2, offsets_3_up),
          m_lengths(lengths),
          m_offsets_1(offsets_1),
          m_offsets_2(offsets_2),
          m_offsets_3_up(offsets_3_up)
    {
    }

    // The widths in the stream's slot order, each list padded to its slots.
    std::vector<int> Slots() const
    {
        std::vector<int> slots;
        for (auto [widths, count] : {std::pair{m_lengths, 16}, std::pair{m_offsets_3_up, 16},
                                     std::pair{m_offsets_2, 16}, std::pair{m_offsets_1, 4}}) {
            widths.resize(count, 0);
            slots.insert(slots.end(), widths.begin(), widths.end());
        }
        return slots;
    }

private:
    std::vector<int> m_lengths, m_offsets_1, m_offsets_2, m_offsets_3_up;
};

HandEncoding all_widths_zero()
{
    return HandEncoding(std::vector<int>(16, 0), std::vector<int>(4, 0), std::vector<int>(16, 0),
                        std::vector<int>(16, 0));
}

// A path over `data` (the crunch input) taking `steps` from position 0.
struct HandPath {
    HandPath(std::vector<uint8_t> bytes, const std::vector<match>& steps) : data(std::move(bytes))
    {
        // The step of each position; those the path skips stay unreached.
        int32_t position = 0;
        for (const match& s : steps) {
            nodes.resize(static_cast<size_t>(position) + 1);
            nodes[static_cast<size_t>(position)] = {s.offset, s.length};
            position += s.length;
        }
        nodes.resize(static_cast<size_t>(position) + 1);
        nodes.back() = {0, 0};
        graph = {};
        graph.data = data.data();
        graph.size = position;
    }

    // The stored stream: written, then reversed as the backwards crunch does.
    std::vector<uint8_t> Stored(encoding* model, std::vector<uint8_t>* written = nullptr)
    {
        byte_buffer out;
        byte_buffer_init(&out);
        const search_path path = {nodes.data(), 0.0};
        write_crunched_stream(test_crunch(), &graph, &path, model, match_cost, &out);
        std::vector<uint8_t> bytes = bytes_of(out);
        byte_buffer_release(&out);
        if (written != nullptr)
            *written = bytes;
        std::reverse(bytes.begin(), bytes.end());
        return bytes;
    }

    std::vector<uint8_t> data;
    std::vector<path_step> nodes;
    match_graph graph;
};

match step(uint16_t offset, uint16_t length)
{
    return {offset, length, 0};
}

std::vector<uint8_t> repeat(uint8_t byte, size_t count)
{
    return std::vector<uint8_t>(count, byte);
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ABABAB crunched as literal A, literal B, then a match of length 4 at
// offset 2, every width 0; the crunch input is the reversed data.
TEST(StreamWriter, WritesTheAbababExampleBitForBit)
{
    HandEncoding widths = all_widths_zero();
    HandPath path({0x42, 0x41, 0x42, 0x41, 0x42, 0x41}, {step(2, 4), step(0, 1), step(0, 1)});
    std::vector<uint8_t> written;
    const std::vector<uint8_t> stored = path.Stored(&widths.model, &written);
    EXPECT_EQ(written, concat({{0x80, 0x00, 0x22, 0x42, 0x41, 0x18}, repeat(0, 25), {0x20}}));
    EXPECT_EQ(stored, concat({{0x20}, repeat(0, 25), {0x18, 0x41, 0x42, 0x22, 0x00, 0x80}}));
    EXPECT_EQ(stored, StreamComposer()
                          .Table(widths.Slots())
                          .Literal(0x41)
                          .Literal(0x42)
                          .Match(4, 2)
                          .End()
                          .Bytes());
}

TEST(StreamWriter, EmptyPathGivesTableAndEndMarkerOnly)
{
    HandEncoding zero = all_widths_zero();
    HandPath empty({}, {});
    EXPECT_EQ(empty.Stored(&zero.model), concat({{0x04}, repeat(0, 27), {0x80}}));

    HandEncoding wide({15, 3, 7}, {1, 2, 3, 4}, {15, 15, 1}, {9, 0, 12});
    const std::vector<uint8_t> stored = empty.Stored(&wide.model);
    EXPECT_EQ(stored.size(), 29u);
    EXPECT_EQ(stored, StreamComposer().Table(wide.Slots()).End().Bytes());
}

// Every kind of item, with widths that differ per list so that a value coded
// with the wrong class, selector width or slot group changes the bytes.
TEST(StreamWriter, MatchesAReadingOrderComposition)
{
    HandEncoding widths({0, 1, 2, 8}, {1, 1}, {2, 4}, {1, 3, 10});
    const std::vector<match> steps = {step(0, 1), step(3, 1),   step(0, 4), step(17, 2),
                                      step(2, 3), step(0, 1),   step(900, 200), step(0, 1)};
    HandPath path(random_bytes(213, 11), steps);
    bit_writer* const previous = reinterpret_cast<bit_writer*>(&path);
    widths.model.writer = previous;
    const std::vector<uint8_t> stored = path.Stored(&widths.model);
    EXPECT_EQ(widths.model.writer, previous) << "the encoding's writer is not restored";

    // The stored stream holds the items in the order of the uncompressed
    // data: the reverse of the path over the crunch input.
    StreamComposer expected;
    expected.Table(widths.Slots());
    size_t position = path.data.size();
    for (size_t i = steps.size(); i-- > 0;) {
        const match& s = steps[i];
        position -= s.length;
        const uint8_t* at = &path.data[position];
        if (s.offset != 0)
            expected.Match(s.length, s.offset);
        else if (s.length == 1)
            expected.Literal(at[0]);
        else
            expected.LiteralRun(std::vector<uint8_t>(std::make_reverse_iterator(at + s.length),
                                                     std::make_reverse_iterator(at)));
    }
    EXPECT_EQ(stored, expected.End().Bytes());
}

// 18 end-marker bits, 208 table bits and the flags of six literals make 232
// bits, 29 full bytes: nothing is left for byte 0 but its marker bit.
TEST(StreamWriter, NothingPendingGivesFirstByteOne)
{
    HandEncoding zero = all_widths_zero();
    HandPath literals({1, 2, 3, 4, 5, 6}, std::vector<match>(6, step(0, 1)));
    const std::vector<uint8_t> stored = literals.Stored(&zero.model);
    ASSERT_EQ(stored.size(), 29u + 1u + 6u);
    EXPECT_EQ(stored.front(), 0x01);
    EXPECT_EQ(stored, StreamComposer()
                          .Table(zero.Slots())
                          .Literal(6)
                          .Literal(5)
                          .Literal(4)
                          .Literal(3)
                          .Literal(2)
                          .Literal(1)
                          .End()
                          .Bytes());
}

}  // namespace
