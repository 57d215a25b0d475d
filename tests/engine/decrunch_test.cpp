/*
 * Checks the decoder's status and the bytes it leaves behind, first on small hand-composed streams
 * and then on streams made by the real cruncher. The composed streams start from one shared table
 * and pass as table rows through a single parameterized test, which decodes each under its own
 * length limit. The crunched streams are cut at every length, given single flipped bits, or
 * decoded right at the limit. Measuring without output must agree with decoding in both status and
 * length.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crunch.h"
#include "decrunch.h"
#include "stream_composer.h"
#include "test_support.h"

namespace {

// Must stay above the stream constants below: they are built during static initialization, in the
// order they are defined, and zero_table() reads this vector.
const std::vector<int> ZERO_WIDTHS(52, 0);

struct Decoded {
    decrunch_status status;
    // Filled on failure too, so a test can see how far decoding got.
    std::vector<uint8_t> data;
};

Decoded decode(const std::vector<uint8_t>& stream, int32_t max_length = 1 << 20)
{
    byte_buffer out;
    byte_buffer_init(&out);
    const decrunch_status status =
        decrunch(stream.data(), static_cast<int32_t>(stream.size()), max_length, &out);
    Decoded result = {status, bytes_of(out)};
    byte_buffer_release(&out);
    return result;
}

std::vector<uint8_t> bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Takes the stream by value, so the shared constants stay intact. A count above the stream's size
// would wrap around and ask for a huge resize.
std::vector<uint8_t> without_last(std::vector<uint8_t> stream, size_t count)
{
    stream.resize(stream.size() - count);
    return stream;
}

// The stream must not be empty, as the first byte is overwritten in place.
std::vector<uint8_t> with_first_byte(std::vector<uint8_t> stream, uint8_t first)
{
    stream[0] = first;
    return stream;
}

std::vector<uint8_t> with_extra(std::vector<uint8_t> stream, std::vector<uint8_t> extra)
{
    stream.insert(stream.end(), extra.begin(), extra.end());
    return stream;
}

StreamComposer zero_table()
{
    StreamComposer c;
    c.Table(ZERO_WIDTHS);
    return c;
}

// ABABAB as two literals and a match of length 4 at offset 2.
const std::vector<uint8_t> ABABAB = zero_table().Literal('A').Literal('B').Match(4, 2).End().Bytes();
const std::vector<uint8_t> EMPTY = zero_table().End().Bytes();

struct DecodeCase {
    // Becomes the suffix of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    std::vector<uint8_t> stream;
    int32_t max_length;
    decrunch_status status;
    std::string decoded;  // what the output holds afterwards
};

class Decrunch : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decrunch, GivesItsStatusAndKeepsWhatWasDecoded)
{
    const DecodeCase& c = GetParam();
    const Decoded result = decode(c.stream, c.max_length);
    EXPECT_EQ(result.status, c.status) << decrunch_status_text(result.status);
    EXPECT_EQ(result.data, bytes(c.decoded));
}

// After the literal, one 0 bit announces something other than a literal. The 18 further 0 bits
// before the ones of 0xFF count one past the 17 that the hand-written literal run below uses.
const std::vector<uint8_t> OVERLONG_CODE = [] {
    StreamComposer c = zero_table();
    c.Literal('x').Bits(1, 0);
    for (int i = 0; i < 18; ++i)
        c.Bits(1, 0);
    return c.Bits(8, 0xFF).Bytes();
}();

// The expected text shows that a step which fails adds nothing. ABABAB under a limit of 5 keeps
// "AB", because 2 + 4 bytes would make 6 and the match is refused whole; a limit of 6 is enough. A
// run of 3 under a limit of 2 leaves nothing, as does a run that claims 5 bytes with only 2
// present.
INSTANTIATE_TEST_SUITE_P(
    Streams, Decrunch,
    ::testing::Values(
        DecodeCase{"empty_data", EMPTY, 100, DECRUNCH_OK, ""},
        DecodeCase{"overlapping_match", ABABAB, 100, DECRUNCH_OK, "ABABAB"},
        DecodeCase{"exactly_the_limit", ABABAB, 6, DECRUNCH_OK, "ABABAB"},
        DecodeCase{"literal_run", zero_table().LiteralRun(bytes("xyz")).Match(3, 3).End().Bytes(), 100,
                   DECRUNCH_OK, "xyzxyz"},
        DecodeCase{"no_bytes", {}, 100, DECRUNCH_TRUNCATED, ""},
        DecodeCase{"zero_first_byte", with_first_byte(EMPTY, 0x00), 100, DECRUNCH_BAD_START, ""},
        DecodeCase{"truncated_table", without_last(EMPTY, 20), 100, DECRUNCH_TRUNCATED, ""},
        DecodeCase{"truncated_end_marker", without_last(EMPTY, 1), 100, DECRUNCH_TRUNCATED, ""},
        DecodeCase{"truncated_match", without_last(ABABAB, 3), 100, DECRUNCH_TRUNCATED, "AB"},
        DecodeCase{"literal_without_its_byte", zero_table().Literal('a').Bits(1, 1).Bytes(), 100,
                   DECRUNCH_TRUNCATED, "a"},
        DecodeCase{"match_before_any_output", zero_table().Match(4, 2).End().Bytes(), 100, DECRUNCH_BAD_OFFSET,
                   ""},
        DecodeCase{"offset_past_the_start", zero_table().Literal('q').Match(3, 2).End().Bytes(), 100,
                   DECRUNCH_BAD_OFFSET, "q"},
        DecodeCase{"literal_run_past_the_end", zero_table().Bits(1, 0).Unary(17).Bits(16, 5).Raw('a').Raw('b').Bytes(),
                   100, DECRUNCH_LITERAL_RUN_PAST_END, ""},
        DecodeCase{"byte_after_the_end_marker", with_extra(EMPTY, {0x00}), 100, DECRUNCH_TRAILING_DATA, ""},
        DecodeCase{"bits_after_the_end_marker", zero_table().End().Bits(3, 0).Bytes(), 100,
                   DECRUNCH_TRAILING_DATA, ""},
        DecodeCase{"code_beyond_the_literal_run_code", OVERLONG_CODE, 100, DECRUNCH_BAD_CODE, "x"},
        DecodeCase{"match_over_the_limit", ABABAB, 5, DECRUNCH_TOO_LONG, "AB"},
        DecodeCase{"literal_over_the_limit", ABABAB, 1, DECRUNCH_TOO_LONG, "A"},
        DecodeCase{"literal_run_over_the_limit", zero_table().LiteralRun(bytes("xyz")).End().Bytes(), 2,
                   DECRUNCH_TOO_LONG, ""}),
    [](const ::testing::TestParamInfo<DecodeCase>& test) { return std::string(test.param.name); });

// Every status has its own text.
TEST(DecrunchStatus, TextsTellTheStatusesApart)
{
    std::vector<std::string> texts;
    // Relies on consecutive status values with DECRUNCH_TOO_LONG as the last; a status added
    // behind it would go unchecked.
    for (int s = DECRUNCH_OK; s <= DECRUNCH_TOO_LONG; ++s) {
        const std::string text = decrunch_status_text(static_cast<decrunch_status>(s));
        for (const std::string& other : texts)
            EXPECT_NE(text, other);
        texts.push_back(text);
    }
}

// A real stream with literal runs, matches and literals: every strict prefix
// fails cleanly (the end marker is the last thing read), and damaged copies
// never read or write out of bounds (the sanitizer build checks that) and
// never exceed the limit.
TEST(DecrunchDamage, PrefixesFailAndFlippedBitsStayInBounds)
{
    // Noise, repeated phrases and 200 equal bytes give the cruncher reason to use different kinds
    // of codes. Together they make 300 + 57 + 200 = 557 bytes.
    std::vector<uint8_t> data = random_bytes(300, 5);
    const std::string text = "a line of text, a line of text, and another line of text\n";
    data.insert(data.end(), text.begin(), text.end());
    data.insert(data.end(), 200, 0x20);
    byte_buffer input = buffer_of(data);
    byte_buffer output;
    byte_buffer_init(&output);
    crunch_settings settings = crunch_settings_default();
    settings.literal_runs = 1;
    crunch_reversed(&input, &output, &settings);
    const std::vector<uint8_t> stream = bytes_of(output);
    byte_buffer_release(&input);
    byte_buffer_release(&output);

    // The intact stream has to decode first, or the failures below would prove nothing.
    ASSERT_EQ(decode(stream).data, data);
    for (size_t length = 0; length < stream.size(); ++length) {
        const decrunch_status status = decode(std::vector<uint8_t>(stream.begin(), stream.begin() + length)).status;
        // Which of the two appears depends on where the cut falls: inside the raw bytes of a
        // literal run, or anywhere else.
        ASSERT_TRUE(status == DECRUNCH_TRUNCATED || status == DECRUNCH_LITERAL_RUN_PAST_END)
            << "prefix of " << length << " bytes: " << decrunch_status_text(status);
    }
    // Steps of 3 touch every byte two or three times and, over three bytes, each of the eight bit
    // positions: 0, 3, 6, then 1, 4, 7, then 2, 5.
    for (size_t bit = 0; bit < stream.size() * 8; bit += 3) {
        std::vector<uint8_t> damaged = stream;
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        // The limit of 1000 lies above the true 557 bytes, so damage may lengthen the output but
        // not without bound.
        ASSERT_LE(decode(damaged, 1000).data.size(), 1000u) << "bit " << bit;
        // Measuring gives the same status as decoding, without the data.
        int32_t decoded = -1;
        const decrunch_status measured =
            decrunch_measure(damaged.data(), int32_t(damaged.size()), 1000, &decoded);
        const Decoded kept = decode(damaged, 1000);
        ASSERT_EQ(measured, kept.status) << "bit " << bit;
        // A length left at -1 would turn into a huge size_t and fail here.
        ASSERT_EQ(size_t(decoded), kept.data.size()) << "bit " << bit;
    }
}

TEST(DecrunchMeasure, TellsTheLengthOrThatTheLimitIsPassed)
{
    byte_buffer input = buffer_of(std::vector<uint8_t>(100000, 0x41));
    byte_buffer output;
    byte_buffer_init(&output);
    crunch_settings settings = crunch_settings_default();
    crunch_reversed(&input, &output, &settings);
    const std::vector<uint8_t> stream = bytes_of(output);
    byte_buffer_release(&input);
    byte_buffer_release(&output);

    int32_t decoded = 0;
    // The limit is inclusive: exactly 100000 bytes still pass.
    EXPECT_EQ(decrunch_measure(stream.data(), int32_t(stream.size()), 100000, &decoded), DECRUNCH_OK);
    EXPECT_EQ(decoded, 100000);
    // A small stream that decodes far past the limit stops at it.
    EXPECT_EQ(decrunch_measure(stream.data(), int32_t(stream.size()), 99999, &decoded), DECRUNCH_TOO_LONG);
    // The variable still held 100000 from the call before, so this also shows that a failed
    // measurement stores its own count.
    EXPECT_LE(decoded, 99999);
}

}  // namespace
