// Checking and joining a set held in memory: which part a fault is laid on,
// and that only a set that restores its input exactly is accepted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crc16.h"
#include "join_fixture.h"
#include "part_joiner.h"
#include "test_support.h"

namespace {

// What a restore leaves behind, held apart from the byte_buffer so that it outlives the buffer's
// release.
struct Restored {
    part_set_verdict verdict;
    std::vector<uint8_t> output;
};

// Runs one restore over parts held in memory. Files are named set.01, set.02 and so on by their
// position in the list, which is also what verdict.file counts from 0.
Restored restore(const PartFiles& parts)
{
    const part_set set = memory_set(parts);
    byte_buffer output;
    byte_buffer_init(&output);
    // Braced initialisers are evaluated from left to right, so the output is read after the
    // restore has filled it. With the two swapped, the copy would be taken of an empty buffer.
    Restored restored = {part_set_restore(&set, &output), bytes_of(output)};
    byte_buffer_release(&output);
    return restored;
}

// Needs a part with at least a whole header. The check is an EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value.
part_header header_of(const std::vector<uint8_t>& part)
{
    part_header header;
    EXPECT_TRUE(part_header_decode(part.data(), &header));
    return header;
}

// Decodes the header, lets the callback change it and encodes it over the same first 16 bytes. The
// payload and the size of the part stay as they were, so a test damages nothing but the fields it
// names.
void rewrite_header(std::vector<uint8_t>* part, const std::function<void(part_header*)>& change)
{
    part_header header = header_of(*part);
    change(&header);
    part_header_encode(&header, part->data());
}

// Each entry of the order is the position in the source list of the part that comes next: {2, 0,
// 3, 1} puts the third part first and the second part last.
PartFiles in_order(const PartFiles& parts, const std::vector<size_t>& order)
{
    PartFiles shuffled;
    for (size_t index : order)
        shuffled.push_back(parts[index]);
    return shuffled;
}

TEST(PartSetRestore, RestoresTheInputFromItsPartsInAnyOrder)
{
    const SampleSet& four = four_part_set();
    const SampleSet& two = two_part_set();
    // The index and count of 0 are placeholders that cut_stream replaces: a set whose headers
    // really gave 0 parts would be refused as PART_BAD_PLACE, and this one must be sound. With no
    // cuts given, the whole stream goes into a single part.
    const part_header single = {uint32_t(two.input.size()), crc16_of(two.input.data(), 60000), 0, 0};
    const struct {
        const char* what;
        PartFiles parts;
        const std::vector<uint8_t>& input;
    } cases[] = {
        {"four in order", four.parts, four.input},
        {"four reversed", in_order(four.parts, {3, 2, 1, 0}), four.input},
        {"four shuffled", in_order(four.parts, {2, 0, 3, 1}), four.input},
        {"two", two.parts, two.input},
        {"one part", cut_stream(stream_of(two.parts), {}, single), two.input},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Restored restored = restore(c.parts);
        EXPECT_EQ(restored.verdict.fault, PART_SOUND) << restored.verdict.message;
        // -1 means that no file is blamed. A sound set gives it, and so does a fault that cannot
        // be laid on one part.
        EXPECT_EQ(restored.verdict.file, -1);
        EXPECT_TRUE(restored.output == c.input);
    }
}

// With three headers against one, the odd one out is blamed wherever it stands, even as the first
// file. The message compares it with the first file of the other side, set.02 when set.01 is at
// fault and set.01 otherwise.
TEST(PartSetRestore, BlamesThePartWhoseHeaderTheOthersDoNotShare)
{
    const PartFiles& four = four_part_set().parts;
    const PartFiles& two = two_part_set().parts;
    const uint32_t length = header_of(four[0]).input_length;
    const struct {
        const char* what;
        PartFiles parts;
        int32_t blamed;
        std::string message;
    } cases[] = {
        {"count of the first part",
         [&] {
             PartFiles parts = four;
             // The file count, four, also speaks for the other three headers, which give 4.
             rewrite_header(&parts[0], [](part_header* h) { h->count = 5; });
             return parts;
         }(),
         0, "set.01: part count 5 differs from 4 in set.02"},
        {"length of the last part",
         [&] {
             PartFiles parts = four;
             rewrite_header(&parts[3], [](part_header* h) { h->input_length += 1; });
             return parts;
         }(),
         3,
         "set.04: input length " + std::to_string(length + 1) + " differs from " +
             std::to_string(length) + " in set.01"},
        {"a part of another set",
         [&] {
             PartFiles parts = four;
             // This part differs in its length and in its count, 2 against 4. The message names
             // the length, so the length has to be compared before the count.
             parts[2] = two[1];
             return parts;
         }(),
         2, "set.03: input length 60000 differs from " + std::to_string(length) + " in set.01"},
        // Two against two: the set whose count is the number of parts given.
        {"two sets half and half", {two[0], four[1], two[1], four[3]}, 0,
         "set.01: input length 60000 differs from " + std::to_string(length) + " in set.02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Restored restored = restore(c.parts);
        EXPECT_EQ(restored.verdict.fault, PART_OTHER_SET);
        EXPECT_EQ(restored.verdict.file, c.blamed);
        // Each of these faults ends in the same words, so the table holds just the part that
        // varies.
        EXPECT_EQ(restored.verdict.message,
                  c.message + ": it belongs to another set, or its header is damaged");
    }
}

// Where as many parts hold one header as another, what the parts hold
// decides: the stream's length and checksum, the number of parts, the
// index a part's name gives.
TEST(PartSetRestore, BlamesTheDamagedPartOfATie)
{
    const PartFiles& two = two_part_set().parts;
    const PartFiles& four = four_part_set().parts;
    // Works on a copy, because the sample sets are shared by the tests and must keep their sound
    // headers.
    const auto changed = [](const PartFiles& parts, size_t at, std::function<void(part_header*)> change) {
        PartFiles copy = parts;
        rewrite_header(&copy[at], change);
        return copy;
    };
    // In a set of two, one changed header stands against one sound header, so counting votes
    // settles nothing. A count of 3 loses to 2 because two files are given. In the index case
    // set.01 claims index 1, the place set.02 holds as well; the name set.01 stands for index 0,
    // so set.01 is the one at fault.
    const struct {
        const char* what;
        PartFiles parts;
        part_fault fault;
        std::string message;
    } cases[] = {
        {"length", changed(two, 0, [](part_header* h) { h->input_length += 1; }), PART_OTHER_SET,
         "set.01: input length 60001 differs from 60000 in set.02"},
        {"checksum", changed(two, 0, [](part_header* h) { h->checksum ^= 0x0100; }), PART_OTHER_SET,
         "set.01: checksum"},
        {"count", changed(two, 0, [](part_header* h) { h->count = 3; }), PART_OTHER_SET,
         "set.01: part count 3 differs from 2 in set.02"},
        {"index", changed(four, 0, [](part_header* h) { h->index = 1; }), PART_DUPLICATE,
         "set.01: it is part 2 of 4, and so is set.02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Restored restored = restore(c.parts);
        EXPECT_EQ(restored.verdict.fault, c.fault);
        EXPECT_EQ(restored.verdict.file, 0);
        // A search with rfind from position 0 can match only at the start, so this asks whether
        // the message begins with the expected text. The result is 0 on a match and npos
        // otherwise.
        EXPECT_EQ(restored.verdict.message.rfind(c.message, 0), 0u)
            << restored.verdict.message;
    }
}

// The same change goes into each header, so no part stands out and the vote finds nothing. The
// fault has to come from the header values themselves or from comparing them with the restored
// data.
TEST(PartSetRestore, RefusesHeadersThatAgreeButDoNotFitTheStream)
{
    const SampleSet& sample = four_part_set();
    const uint32_t length = uint32_t(sample.input.size());
    const uint16_t checksum = crc16_of(sample.input.data(), length);
    char checksums[64];
    // The cast back to 16 bits wraps as the header field does when it is incremented: a checksum
    // of 0xFFFF would be expected as 0x0000 in the headers.
    snprintf(checksums, sizeof checksums, "checksum 0x%04x, the headers give 0x%04x",
             unsigned(checksum), unsigned(uint16_t(checksum + 1)));
    const struct {
        const char* what;
        std::function<void(part_header*)> change;  // done to every header
        part_fault fault;
        // -1 where the fault belongs to the set as a whole: a wrong checksum, or a stream that
        // ends too early, does not tell which payload was damaged.
        int32_t blamed;
        std::string message;  // empty: not checked
    } cases[] = {
        {"checksum", [](part_header* h) { h->checksum += 1; }, PART_WRONG_CHECKSUM, -1,
         std::string("the set: the restored data has ") + checksums + ": a payload is damaged"},
        {"length too long", [](part_header* h) { h->input_length += 1; }, PART_WRONG_LENGTH, -1,
         "the set: the stream restores " + std::to_string(length) + " bytes, the headers give " +
             std::to_string(length + 1) + ": a payload is damaged"},
        // Decoding stops at the limit, in the last part where the data ends.
        {"length too short", [](part_header* h) { h->input_length -= 1; }, PART_WRONG_LENGTH, 3,
         "set.04: the stream goes on past the " + std::to_string(length - 1) +
             " bytes the headers give: this part or one before it is damaged"},
        // Refused before anything is decoded or allocated for them.
        {"length beyond any set", [](part_header* h) { h->input_length = PART_SET_INPUT_MAX + 1u; },
         PART_SET_TOO_LONG, -1,
         "the set: the headers give an input length of 1073741825 bytes, more than any set holds "
         "(1073741824)"},
        {"largest length", [](part_header* h) { h->input_length = 0xFFFFFFFF; }, PART_SET_TOO_LONG,
         -1, ""},
        {"no parts", [](part_header* h) { h->count = 0; }, PART_BAD_PLACE, 0,
         "set.01: its header gives a set of 0 parts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PartFiles parts = sample.parts;
        for (std::vector<uint8_t>& part : parts)
            rewrite_header(&part, c.change);
        const Restored restored = restore(parts);
        EXPECT_EQ(restored.verdict.fault, c.fault) << restored.verdict.message;
        EXPECT_EQ(restored.verdict.file, c.blamed);
        if (!c.message.empty()) {
            EXPECT_EQ(restored.verdict.message, c.message);
        }
        // Holds for the refused cases too: whatever length the headers claim, the output never
        // grows beyond the real input.
        EXPECT_LE(restored.output.size(), size_t(length));
    }
}

TEST(PartSetRestore, RefusesMoreFilesThanAnySetHasParts)
{
    // The 256 files are copies of one part, so they are duplicates as well. The verdict must still
    // be PART_TOO_MANY, which means that the number of files is checked before their places.
    const PartFiles parts(PART_SET_MAX + 1, two_part_set().parts[1]);
    const Restored restored = restore(parts);
    EXPECT_EQ(restored.verdict.fault, PART_TOO_MANY);
    // Position 255 is the first file beyond the limit. Its name counts from 1 in hexadecimal, and
    // 256 is 0x100, hence set.100.
    EXPECT_EQ(restored.verdict.file, PART_SET_MAX);
    EXPECT_EQ(restored.verdict.message, "set.100: one part more than any set holds (255)");
}

TEST(PartSetRestore, AcceptsAnySizesTheWriterCanChooseAndNoOthers)
{
    const SampleSet& sample = four_part_set();
    const std::vector<uint8_t> stream = stream_of(sample.parts);
    const part_header header = header_of(sample.parts[0]);
    // The cuts below assume a stream of about 173000 bytes.
    ASSERT_GT(stream.size(), 168000u);
    // The bounds keep the last part on the intended side of the middle ones. After cuts of 102384
    // and 51184 at most 26432 bytes remain, less than a middle part. After 61424 and 53232 at
    // least 53344 remain, more than the middle part, which is what the last case needs.
    ASSERT_LT(stream.size(), 180000u);
    const struct {
        const char* what;
        // A payload is the file size less the 16 byte header, so 40944 makes a file of 40 KiB,
        // below the least size of 50 KiB. The first part may differ in size from the middle ones,
        // the middle ones must match each other, and the last one may hold any rest up to their
        // size.
        std::vector<size_t> payloads;  // of every part but the last
        part_fault fault;
        int32_t blamed;
        std::string message;
    } cases[] = {
        // Part files are whole KiB: 100 and 50 KiB carry 102384 and 51184 bytes.
        {"a large first part", {102384, 51184}, PART_SOUND, -1, ""},
        {"a small first part", {40944, 71664}, PART_CUT_SHORT, 0,
         "set.01: it is cut short: it holds 40960 bytes, but every part before the last holds 51200 "
         "or more"},
        {"a middle part short of the others", {56304, 61424, 53232}, PART_CUT_SHORT, 2,
         "set.03: it is cut short: it carries 53232 payload bytes, set.02 carries 61424"},
        {"a first part one byte longer", {51185, 51184}, PART_CUT_SHORT, 0,
         "set.01: it holds 51201 bytes, but every part before the last holds a whole number of KiB: "
         "it is cut short or has grown"},
        {"a middle part one byte longer", {51184, 51185, 51184}, PART_CUT_SHORT, 1, ""},
        {"a last part fuller than the middle ones", {61424, 53232}, PART_OTHER_SET, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Restored restored = restore(cut_stream(stream, c.payloads, header));
        EXPECT_EQ(restored.verdict.fault, c.fault) << restored.verdict.message;
        EXPECT_EQ(restored.verdict.file, c.blamed);
        if (!c.message.empty()) {
            EXPECT_EQ(restored.verdict.message, c.message);
        }
        // Damaged cuts are judged by their verdict alone; the output is compared only when the set
        // is accepted.
        if (c.fault == PART_SOUND) {
            EXPECT_TRUE(restored.output == sample.input);
        }
    }
}

TEST(PartSetRestore, NamesThePartInWhichTheStreamStopsDecoding)
{
    const PartFiles& four = four_part_set().parts;
    // Leaves the header whole, so that the set passes the header checks and the damage is first
    // met while decoding.
    const auto zero_payload = [](std::vector<uint8_t>* part) {
        std::fill(part->begin() + PART_HEADER_SIZE, part->end(), 0);
    };
    // The last part may have any size, so neither padding nor a cut there breaks a size rule. Both
    // come to light in the decoder: padding as bytes after the end marker, a cut as a stream that
    // ends without one.
    const struct {
        const char* what;
        std::function<void(PartFiles*)> damage;
        part_fault fault;
        int32_t blamed;  // a position in the list, which need not be in index order
        std::string message;
    } cases[] = {
        {"a zero first byte", [](PartFiles* p) { (*p)[0][PART_HEADER_SIZE] = 0; }, PART_STREAM_BAD, 0,
         "set.01: the stream does not decode here (not a crunched stream: its first byte holds no "
         "bit marker): this part or one before it is damaged"},
        {"zeros from the third part on",
         [&](PartFiles* p) {
             zero_payload(&(*p)[2]);
             zero_payload(&(*p)[3]);
         },
         PART_STREAM_BAD, 2, ""},
        {"the same, listed in reverse",
         [&](PartFiles* p) {
             // Damage is done before the list is reversed, so it hits the same parts as in the
             // case above. Decoding follows the index and not the list, and stops again in the
             // third part, which now stands at position 1.
             zero_payload(&(*p)[2]);
             zero_payload(&(*p)[3]);
             *p = in_order(*p, {3, 2, 1, 0});
         },
         PART_STREAM_BAD, 1, ""},
        // A transfer that pads the last file to a whole block.
        {"padding after the last part", [](PartFiles* p) { (*p)[3].resize((*p)[3].size() + 100, 0x1A); },
         PART_STREAM_BAD, 3,
         "set.04: the stream does not decode here (bytes follow the end marker): this part or one "
         "before it is damaged"},
        {"a cut last part", [](PartFiles* p) { (*p)[3].resize((*p)[3].size() - 100); },
         PART_STREAM_TRUNCATED, 3,
         "set.04: the stream ends inside this last part: it is cut short, or a payload is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that damage does not add up from one case to the next.
        PartFiles parts = four;
        c.damage(&parts);
        const Restored restored = restore(parts);
        EXPECT_EQ(restored.verdict.fault, c.fault) << restored.verdict.message;
        EXPECT_EQ(restored.verdict.file, c.blamed) << restored.verdict.message;
        if (!c.message.empty()) {
            EXPECT_EQ(restored.verdict.message, c.message);
        }
    }
}

// Damage to one part's header or length, in every byte and in either
// size of set (a tie of one against one, or one against three), is laid on
// that part and on no other.
TEST(PartSetRestore, LaysEveryDamagedHeaderOrCutOnItsOwnPart)
{
    // For each part there are 16 header bytes with 4 masks and 3 cuts, 67 cases, which makes 402
    // restores over the six parts of the two sets.
    for (const PartFiles* set : {&two_part_set().parts, &four_part_set().parts}) {
        for (size_t damaged = 0; damaged < set->size(); ++damaged) {
            std::vector<std::pair<std::string, PartFiles>> cases;
            // Bytes 0 to 7 are the magic, 8 to 11 the input length, 12 and 13 the checksum, 14 the
            // index and 15 the count, so the loop passes through several different checks of the
            // joiner.
            for (size_t offset = 0; offset < PART_HEADER_SIZE; ++offset) {
                for (const uint8_t mask : {uint8_t{0x01}, uint8_t{0x02}, uint8_t{0x10}, uint8_t{0x80}}) {
                    PartFiles parts = *set;
                    parts[damaged][offset] ^= mask;
                    cases.emplace_back("header byte " + std::to_string(offset) + " ^ " +
                                           std::to_string(mask),
                                       parts);
                }
            }
            // Cutting 1 or 100 bytes from a part before the last breaks the rule of whole KiB.
            // Cutting 1024 keeps to that rule, so the loss has to be noticed in another way. The
            // last part has no such rule for any of the three.
            for (size_t cut : {1, 100, 1024}) {
                PartFiles parts = *set;
                parts[damaged].resize(parts[damaged].size() - cut);
                cases.emplace_back(std::to_string(cut) + " bytes cut", parts);
            }
            for (const auto& c : cases) {
                SCOPED_TRACE(std::to_string(set->size()) + " parts, part " +
                             std::to_string(damaged + 1) + ", " + c.first);
                const Restored restored = restore(c.second);
                const std::string message = restored.verdict.message;
                // The parts are listed in index order here, so the position of the damaged part
                // also gives its name.
                const std::string name = part_set_file_name("set", uint32_t(damaged));
                // The kind of fault depends on the byte that was hit and is left open. What is
                // fixed is that the set is refused, and which file is blamed.
                EXPECT_NE(restored.verdict.fault, PART_SOUND);
                EXPECT_EQ(restored.verdict.file, int32_t(damaged)) << message;
                EXPECT_EQ(message.rfind(name + ": ", 0), 0u) << message;
            }
        }
    }
}

}  // namespace
