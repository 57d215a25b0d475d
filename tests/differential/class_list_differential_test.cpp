// The class-list programme, in the vector code this processor runs and in
// the portable code, against its straightforward memoised oracle: the same
// records on a table of made-up statistics (wrapped counters, extreme
// penalties, every class limit and selector mode the lists use) and on the
// statistics of every pass of real crunches.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "class_list_oracle.h"
#include "optimal/optimize.h"
#include "pass_statistics.h"
#include "test_support.h"

namespace {

enum { VALUES = 65536 };

std::string record_text(const value_class& c)
{
    return "base " + std::to_string(c.base) + " cost " + std::to_string(c.cost) + " width " +
           std::to_string(c.width) + " selector bits " + std::to_string(c.selector_bits) + " index " +
           std::to_string(c.index) + " mode " + std::to_string(c.selector_mode);
}

std::string list_text(const value_class* list)
{
    std::string text;
    for (; list != nullptr; list = list->next)
        text += "(" + record_text(*list) + ")";
    return text.empty() ? "empty" : text;
}

// The programmes on the same statistics give the same records.
void expect_same_list(const list_statistics& statistics, const std::string& what)
{
    value_class* expected = oracle_class_list_optimize(statistics.counts, statistics.penalties,
                                                       statistics.class_limit, statistics.selector_mode);
    value_class* got = class_list_optimize(statistics.counts, statistics.penalties, statistics.class_limit,
                                           statistics.selector_mode);
    value_class* portable = class_list_optimize_portable(statistics.counts, statistics.penalties,
                                                         statistics.class_limit, statistics.selector_mode);
    EXPECT_EQ(list_text(expected), list_text(got)) << what;
    EXPECT_EQ(list_text(expected), list_text(portable)) << what << " (portable code)";
    class_list_free(expected);
    class_list_free(got);
    class_list_free(portable);
}

// Turns each value's own entry into suffix sums, wrapping as the build does.
void suffix_sums(std::vector<int32_t>* entries)
{
    for (size_t v = VALUES - 1; v-- > 0;)
        (*entries)[v] = static_cast<int32_t>(static_cast<uint32_t>((*entries)[v]) + static_cast<uint32_t>((*entries)[v + 1]));
}

enum count_shape { SPARSE, DENSE, LARGE, WRAPPED, ARBITRARY, COUNT_SHAPES };
const char* const COUNT_SHAPE_NAMES[] = {"sparse", "dense", "large counts", "wrapped counters", "arbitrary sums"};

// Suffix counts with the largest counted value `last`.
std::vector<int32_t> made_counts(random_source& rng, count_shape shape, int32_t last)
{
    std::vector<int32_t> own(VALUES, 0);
    if (shape == ARBITRARY) {
        // Any sums at all up to last, none beyond: rising, falling, negative.
        for (int32_t v = 0; v <= last; ++v)
            own[static_cast<size_t>(v)] = static_cast<int32_t>(rng.next()) >> rng.below(32);
        if (own[static_cast<size_t>(last)] == 0)
            own[static_cast<size_t>(last)] = 1;
        return own;
    }
    for (int32_t v = 1; v <= last; ++v) {
        if (shape == DENSE)
            own[static_cast<size_t>(v)] = static_cast<int32_t>(rng.below(4));
        else if (rng.below(std::max(last / 16, 2)) == 0)
            own[static_cast<size_t>(v)] = static_cast<int32_t>(1 + rng.below(5));
    }
    own[static_cast<size_t>(last)] = 1 + static_cast<int32_t>(rng.below(3));
    if (shape == LARGE) {
        // Sums of 1.2 x 10^8 and more: a class costs nearly 2^31 bits, and
        // wraps past it with 4 selector bits and 14 value bits or more but
        // never with 2 selector bits.
        own[static_cast<size_t>(1 + rng.below(static_cast<uint32_t>(last)))] += 120000000;
    }
    if (shape == WRAPPED) {
        // A few counters near 2^31: the sums below them wrap and rise again.
        for (int k = 0; k < 3; ++k)
            own[static_cast<size_t>(1 + rng.below(static_cast<uint32_t>(last)))] =
                static_cast<int32_t>(0x40000000u + rng.below(0x40000000u));
    }
    suffix_sums(&own);
    return own;
}

enum penalty_shape { NO_PENALTIES, ORDINARY, UNCOVERED_LENGTHS, EXTREME, PENALTY_SHAPES };
const char* const PENALTY_SHAPE_NAMES[] = {"no penalties", "ordinary penalties", "hugely negative penalties",
                                           "extreme penalties"};

// Suffix penalties for the counts; empty for none.
std::vector<int32_t> made_penalties(random_source& rng, penalty_shape shape, const std::vector<int32_t>& counts)
{
    if (shape == NO_PENALTIES)
        return {};
    std::vector<int32_t> own(VALUES, 0);
    for (size_t v = 1; v < VALUES; ++v) {
        const int64_t count = int64_t{counts[v]} - (v + 1 < VALUES ? counts[v + 1] : 0);
        if (count == 0 && shape != EXTREME)
            continue;
        int64_t each = 0;
        if (shape == ORDINARY)
            each = static_cast<int64_t>(rng.below(64)) - 3;  // 9 x length minus the length code
        else if (shape == UNCOVERED_LENGTHS)
            each = rng.below(4) == 0 ? -100000000 + static_cast<int64_t>(rng.below(100)) : 20;
        else
            each = rng.below(2) == 0 ? INT32_MAX - static_cast<int64_t>(rng.below(8))
                                     : INT32_MIN + static_cast<int64_t>(rng.below(8));
        own[v] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(count * each)));
    }
    suffix_sums(&own);
    return own;
}

TEST(DifferentialClassLists, MadeUpStatisticsGiveTheOraclesRecords)
{
    const int32_t lasts[] = {1, 2, 255, 4096, 65535};
    const int32_t class_limits[] = {1, 4, 16};
    const int32_t selector_modes[] = {-1, 2, 4};
    random_source rng{13};
    int rotation = 0;
    for (int32_t last : lasts) {
        for (int shape = 0; shape < COUNT_SHAPES; ++shape) {
            const std::vector<int32_t> counts = made_counts(rng, static_cast<count_shape>(shape), last);
            for (int penalty = 0; penalty < PENALTY_SHAPES; ++penalty) {
                const std::vector<int32_t> penalties =
                    made_penalties(rng, static_cast<penalty_shape>(penalty), counts);
                for (int32_t class_limit : class_limits) {
                    for (int32_t selector_mode : selector_modes) {
                        // The oracle takes a quarter of a second for 16
                        // classes over all 65535 values: those cases take
                        // turns with the selector modes.
                        if (last == 65535 && class_limit == 16 && rotation++ % 7 != 0)
                            continue;
                        const std::string what = std::string(COUNT_SHAPE_NAMES[shape]) + " up to " +
                                                 std::to_string(last) + ", " + PENALTY_SHAPE_NAMES[penalty] +
                                                 ", class limit " + std::to_string(class_limit) +
                                                 ", selector mode " + std::to_string(selector_mode);
                        expect_same_list({counts.data(), penalties.empty() ? nullptr : penalties.data(),
                                          class_limit, selector_mode},
                                         what);
                    }
                }
            }
        }
    }
}

std::vector<uint8_t> text_bytes(const char* text)
{
    return std::vector<uint8_t>(text, text + strlen(text));
}

// The statistics of every list of every pass that crunches of small inputs
// produce, in the default mode and with the wide window and literal runs.
TEST(DifferentialClassLists, EveryPassOfRealCrunchesGivesTheOraclesRecords)
{
    struct input {
        std::string name;
        std::vector<uint8_t> data;
    };
    std::vector<input> inputs;
    std::vector<uint8_t> text;
    while (text.size() < 5000) {
        const std::vector<uint8_t> line = text_bytes("It is a truth universally acknowledged, that a single man ");
        text.insert(text.end(), line.begin(), line.end());
        text.push_back(static_cast<uint8_t>('0' + text.size() % 10));
    }
    inputs.push_back({"repeated text", text});
    // Lengths up to 65535: the length list spans every value.
    inputs.push_back({"run longer than 65536", std::vector<uint8_t>(70000, 0xEA)});
    inputs.push_back({"runs and noise", runs_and_noise()});
    inputs.push_back({"random bytes", random_bytes(3000, 5)});
    const std::string corpus = corpus_dir();
    for (const char* name : {"prg_hello.prg", "text_bsd_license.txt", "syn_charset_sprites.bin"}) {
        if (!corpus.empty())
            inputs.push_back({name, read_file(corpus + "/" + name)});
    }

    for (const input& in : inputs) {
        for (int wide = 0; wide < 2; ++wide) {
            crunch_settings settings = crunch_settings_default();
            if (wide) {
                settings.offset_limit = 65535;
                settings.literal_runs = 1;
            }
            byte_buffer buffer = buffer_of(in.data);
            std::vector<list_snapshot> snapshots;
            {
                LogCapture quiet;
                snapshots = crunch_pass_statistics(&buffer, &settings);
            }
            byte_buffer_release(&buffer);
            EXPECT_GE(snapshots.size(), 8u) << in.name;
            for (const list_snapshot& snapshot : snapshots)
                expect_same_list(list_snapshot_statistics(snapshot),
                                 in.name + (wide ? " (wide), " : ", ") + snapshot.name);
        }
    }
}

}  // namespace
