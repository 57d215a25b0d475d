// The encoding model: class lists, the price of a step in bits, the bits a
// match writes, and the text form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crunch_scope.h"
#include "optimal/encoding.h"
#include "test_support.h"
#include "widths_encoding.h"

namespace {

using Model = WidthsEncoding;

TEST(ClassList, FromWidthsChainsClassesFromBaseOne)
{
    value_class* list = widths_list({0, 2, 0, 15}, -1);
    const int32_t bases[] = {1, 2, 6, 7};
    const int8_t selector_bits[] = {1, 2, 3, 4};
    int k = 0;
    for (const value_class* c = list; c != nullptr; c = c->next, ++k) {
        ASSERT_LT(k, 4);
        EXPECT_EQ(c->base, bases[k]);
        EXPECT_EQ(c->index, k);
        EXPECT_EQ(c->selector_bits, selector_bits[k]);
        EXPECT_EQ(c->selector_mode, -1);
        EXPECT_EQ(c->cost, -1);
    }
    EXPECT_EQ(k, 4);
    class_list_free(list);

    value_class* fixed = widths_list({3, 3}, 4);
    EXPECT_EQ(fixed->selector_bits, 4);
    EXPECT_EQ(fixed->next->selector_bits, 4);
    EXPECT_EQ(fixed->next->base, 9);
    class_list_free(fixed);
    EXPECT_EQ(widths_list({}, 4), nullptr);
}

TEST(ClassList, CopyDuplicatesEveryRecordInOrder)
{
    value_class* list = widths_list({1, 0, 4}, 2);
    list->cost = 17;
    list->next->next->cost = 3;
    value_class* copy = class_list_copy(list);
    const value_class* a = list;
    const value_class* b = copy;
    for (; a != nullptr; a = a->next, b = b->next) {
        ASSERT_NE(b, nullptr);
        EXPECT_NE(a, b);
        EXPECT_EQ(a->base, b->base);
        EXPECT_EQ(a->cost, b->cost);
        EXPECT_EQ(a->selector_bits, b->selector_bits);
        EXPECT_EQ(a->width, b->width);
        EXPECT_EQ(a->index, b->index);
        EXPECT_EQ(a->selector_mode, b->selector_mode);
    }
    EXPECT_EQ(b, nullptr);
    class_list_free(list);  // the copy does not share records with the original
    EXPECT_FLOAT_EQ(class_cost(7, copy, nullptr), 2.0f + 4.0f);
    class_list_free(copy);
    EXPECT_EQ(class_list_copy(nullptr), nullptr);
}

TEST(ClassCost, PricesCoveredValuesAndValuesPastTheEnd)
{
    value_class* lengths = widths_list({0, 0, 1}, -1);  // {1}, {2}, {3, 4}
    value_class* offsets = widths_list({0, 1}, 4);      // {1}, {2, 3}
    value_class* wide = widths_list({15}, 4);           // 1 .. 32768
    struct Case {
        const value_class* list;
        int32_t value;
        float cost;
    };
    const Case cases[] = {
        {lengths, 1, 1.0f},  // width 0: the selector alone
        {lengths, 2, 2.0f},
        {lengths, 3, 4.0f},
        {lengths, 4, 4.0f},
        {lengths, 5, 100000000.0f},  // e = 5
        {lengths, 13, 100000008.0f},
        {lengths, 7, 100000000.0f},  // 100000002 rounds to the float below
        {offsets, 1, 4.0f},
        {offsets, 3, 5.0f},
        {offsets, 4, 100000000.0f},
        {wide, 32768, 19.0f},
        {wide, 32769, 100000000.0f},
        {nullptr, 0, 100000000.0f},  // an empty list codes nothing
        {nullptr, 1, 100000000.0f},
        {nullptr, 65535, 100065536.0f},
    };
    for (const Case& c : cases) {
        const float cost = class_cost(c.value, c.list, nullptr);
        EXPECT_EQ(cost, c.cost) << "value " << c.value;
        EXPECT_EQ(cost >= IMPOSSIBLE_COST, c.cost >= 100000000.0f) << "value " << c.value;
    }
    class_list_free(lengths);
    class_list_free(offsets);
    class_list_free(wide);
}

TEST(MatchCost, PricesLiteralsAndMatchesWithTheListOfTheirLength)
{
    // Offsets for length 1: {1}, {2..3}; length 2: {1}, {2..3}; length 3 and
    // more: {1..4}, {5..12}. Distinct lists show which one a length picks.
    Model m({0, 0, 1, 8}, {0, 1}, {0, 1}, {2, 3});
    struct Case {
        uint16_t offset;
        uint16_t length;
        float cost;
    };
    const Case cases[] = {
        {0, 1, 9.0f},
        {0, 3, 27.0f},
        {0, 65535, 589815.0f},
        {3, 2, 1.0f + (4.0f + 1.0f) + (2.0f + 0.0f)},  // 8.0 bits
        {3, 1, 1.0f + (2.0f + 1.0f) + 1.0f},           // 2-bit selectors of the 4-class list
        {3, 3, 1.0f + (4.0f + 2.0f) + (3.0f + 1.0f)},
        {12, 4, 1.0f + (4.0f + 3.0f) + (3.0f + 1.0f)},
        {12, 260, 1.0f + (4.0f + 3.0f) + (4.0f + 8.0f)},
        {4, 2, 100000000.0f},  // past the end of length 2's offsets: 1 + 1e8 + 2, rounded
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.cost(c.offset, c.length), c.cost) << c.offset << "," << c.length;
    // A length past the end is impossible whatever the offset costs.
    EXPECT_GE(m.cost(1, 261), IMPOSSIBLE_COST);
    EXPECT_LT(m.cost(1, 260), IMPOSSIBLE_COST);
}

TEST(MatchCost, LengthThreeAndUpShareOneOffsetList)
{
    // The 3-and-up list alone covers offset 200; the others are empty.
    std::vector<int> all15(16, 15);
    Model m(all15, {}, {}, {7, 7});
    EXPECT_EQ(m.cost(200, 3), 1.0f + (4.0f + 7.0f) + (1.0f + 15.0f));
    EXPECT_EQ(m.cost(200, 65535), 1.0f + (4.0f + 7.0f) + (2.0f + 15.0f));
    EXPECT_GE(m.cost(200, 2), IMPOSSIBLE_COST);
    EXPECT_GE(m.cost(200, 1), IMPOSSIBLE_COST);
    EXPECT_EQ(m.cost(0, 1), 9.0f);  // literals need no list
}

TEST(MatchCost, WithAWriterWritesOffsetThenLengthBitsButNoFlag)
{
    Model m({0, 0, 1}, {0, 1}, {0, 1}, {0, 1});
    byte_buffer buffer;
    byte_buffer_init(&buffer);
    bit_writer writer;
    bit_writer_attach(&writer, &buffer);
    m.model.writer = &writer;
    const match step = {3, 2, 0};
    EXPECT_EQ(match_cost(&step, &m.model), 8.0f);
    // Pending, earliest first: offset value bit 1; selector 1 in 4 bits, low
    // bit first: 1 0 0 0; length unary code of 1: 1 0.
    EXPECT_EQ(writer.bits, 0x80u | 0x62u);
    EXPECT_EQ(buffer.length, 0);

    // A literal writes nothing.
    const match literal = {0, 5, 0};
    EXPECT_EQ(match_cost(&literal, &m.model), 45.0f);
    EXPECT_EQ(writer.bits, 0x80u | 0x62u);

    // Offset 1, length 4: no offset value bits, selector 0 in 4 bits: 0 0 0 0;
    // length value bit 1 (4 - 3), unary code of 2: 1 0 0. The first of these
    // completes the byte 1100010 0; seven bits 000 1 100 stay pending.
    const match four = {1, 4, 0};
    EXPECT_EQ(match_cost(&four, &m.model), 1.0f + 4.0f + (3.0f + 1.0f));
    m.model.writer = nullptr;
    bit_writer_finish(&writer);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{0xC4, 0x80 | 0x0C}));
    byte_buffer_release(&buffer);
}

TEST(MatchCostDeath, LengthZeroMatchEndsTheProcess)
{
    Model m({0}, {0}, {0}, {0});
    const match bad = {3, 0, 0};
    EXPECT_EXIT(
        {
            log_to_stderr();
            match_cost(&bad, &m.model);
        },
        ::testing::ExitedWithCode(1), "bad len\n");
}

TEST(EncodingText, ShowsEveryListPaddedToItsLargestClassCount)
{
    encoding empty;
    empty.writer = nullptr;
    encoding_init(&empty);
    EXPECT_EQ(empty.tables->length_list, nullptr);
    EXPECT_EQ(empty.tables->offset_coder, class_cost);
    EXPECT_EQ(empty.tables->length_coder, class_cost);
    EXPECT_STREQ(encoding_to_text(&empty, &test_crunch()->text), "0000000000000000,0000,0000000000000000,0000000000000000");
    EXPECT_EQ(strlen(encoding_to_text(&empty, &test_crunch()->text)), 55u);
    encoding_free_tables(&empty);
    EXPECT_EQ(empty.tables, nullptr);

    Model m({0, 1, 1, 2, 2, 3, 4}, {2, 15, 10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {11});
    const std::string text = encoding_to_text(&m.model, &test_crunch()->text);
    EXPECT_EQ(text, "0112234000000000,2FA0,0123456789ABCDEF,B000000000000000");
}

}  // namespace
