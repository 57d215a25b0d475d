// Times the class-list programme on the statistics that every pass of a
// crunch hands it, and measures the memory one call takes: the files are
// crunched in the default mode and with --wide (window 65535, literal runs),
// the statistics of each pass copied, then each list worked out again.
// Prints figures; checks only that the oracle (with --oracle) agrees. Memory
// is the most heap memory a call holds at once.
//
//   build/bench/optimize_bench [--repeat N] [--oracle] [--each] [FILE...]
//
// Without files: syn_mix_longruns.bin, syn_zeros.bin and
// text_gpl3_license.txt of the benchmark corpus.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "class_list_oracle.h"
#include "crunch.h"
#include "crunch_internal.h"
#include "pass_statistics.h"
#include "test_support.h"

// Every block of the process goes through these counting wrappers of the C
// library's allocator, so that the bench can tell the most memory a call holds.
static size_t s_live_bytes;
static size_t s_peak_bytes;

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

static void* counted(void* block)
{
    if (block != nullptr) {
        s_live_bytes += malloc_usable_size(block);
        s_peak_bytes = std::max(s_peak_bytes, s_live_bytes);
    }
    return block;
}

void* malloc(size_t size) noexcept
{
    return counted(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) noexcept
{
    return counted(__libc_calloc(count, size));
}

void* realloc(void* block, size_t size) noexcept
{
    if (block != nullptr)
        s_live_bytes -= malloc_usable_size(block);
    return counted(__libc_realloc(block, size));
}

void free(void* block) noexcept
{
    if (block != nullptr)
        s_live_bytes -= malloc_usable_size(block);
    __libc_free(block);
}
}

namespace {

typedef value_class* (*list_optimizer)(const int32_t* counts, const int32_t* penalties, int32_t class_limit,
                                       int32_t selector_mode);

value_class* run_optimizer(list_optimizer optimize, const list_snapshot& snapshot)
{
    const list_statistics s = list_snapshot_statistics(snapshot);
    return optimize(s.counts, s.penalties, s.class_limit, s.selector_mode);
}

// Milliseconds per call, the fastest of `repeat` calls.
double call_ms(list_optimizer optimize, const list_snapshot& snapshot, int repeat)
{
    double best = 1e30;
    for (int r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        value_class* list = run_optimizer(optimize, snapshot);
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        class_list_free(list);
    }
    return best;
}

// The most heap memory one call holds at once beyond what was held before
// it, in KB.
long call_peak_kb(list_optimizer optimize, const list_snapshot& snapshot)
{
    s_peak_bytes = s_live_bytes;
    const size_t before = s_live_bytes;
    class_list_free(run_optimizer(optimize, snapshot));
    return static_cast<long>((s_peak_bytes - before + 1023) / 1024);
}

// The largest value with a non-zero suffix count (0 for none).
int32_t largest_value(const list_snapshot& snapshot)
{
    int32_t last = static_cast<int32_t>(snapshot.counts.size()) - 1;
    while (last > 0 && snapshot.counts[static_cast<size_t>(last)] == 0)
        --last;
    return last;
}

bool same_lists(const value_class* a, const value_class* b)
{
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        if (a->base != b->base || a->cost != b->cost || a->width != b->width || a->index != b->index ||
            a->selector_bits != b->selector_bits || a->selector_mode != b->selector_mode)
            return false;
    }
    return a == nullptr && b == nullptr;
}

struct options {
    int repeat = 5;
    bool oracle = false;
    bool each = false;
    std::vector<std::string> files;
};

}  // namespace

int main(int argc, char** argv)
{
    options opt;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            opt.repeat = std::max(1, atoi(argv[++i]));
        else if (strcmp(argv[i], "--oracle") == 0)
            opt.oracle = true;
        else if (strcmp(argv[i], "--each") == 0)
            opt.each = true;
        else
            opt.files.push_back(argv[i]);
    }
    if (opt.files.empty()) {
        const std::string folder = corpus_dir();
        if (folder.empty()) {
            fprintf(stderr, "optimize_bench: the benchmark corpus is absent (%s)\n", TARNVOLDE_CORPUS_DIR);
            return 1;
        }
        for (const char* name : {"syn_mix_longruns.bin", "syn_zeros.bin", "text_gpl3_license.txt"})
            opt.files.push_back(folder + "/" + name);
    }

    printf("%-24s %-7s %5s %10s %9s %9s %9s %10s\n", "file", "mode", "lists", "total ms", "ms/list", "max ms",
           "peak KB", opt.oracle ? "oracle ms" : "");
    for (const std::string& path : opt.files) {
        const std::vector<uint8_t> bytes = read_file(path);
        const std::string name = path.substr(path.find_last_of('/') + 1);
        for (int wide = 0; wide < 2; ++wide) {
            crunch_settings settings = crunch_settings_default();
            if (wide) {
                settings.offset_limit = 65535;
                settings.literal_runs = 1;
            }
            byte_buffer input = buffer_of(bytes);
            reverse_bytes(byte_buffer_data(&input), byte_buffer_length(&input));
            std::vector<list_snapshot> snapshots;
            {
                LogCapture quiet;
                snapshots = crunch_pass_statistics(&input, &settings);
            }
            byte_buffer_release(&input);

            double total = 0, slowest = 0, oracle_total = 0;
            long peak = 0;
            for (const list_snapshot& snapshot : snapshots) {
                const double ms = call_ms(class_list_optimize, snapshot, opt.repeat);
                const long kb = call_peak_kb(class_list_optimize, snapshot);
                total += ms;
                slowest = std::max(slowest, ms);
                peak = std::max(peak, kb);
                double oracle_ms = 0;
                if (opt.oracle) {
                    oracle_ms = call_ms(oracle_class_list_optimize, snapshot, 1);
                    oracle_total += oracle_ms;
                    value_class* expected = run_optimizer(oracle_class_list_optimize, snapshot);
                    value_class* got = run_optimizer(class_list_optimize, snapshot);
                    if (!same_lists(expected, got))
                        printf("%s %s: the oracle disagrees\n", name.c_str(), snapshot.name.c_str());
                    class_list_free(expected);
                    class_list_free(got);
                }
                if (opt.each)
                    printf("  %-22s largest value %5d, %2d classes: %8.3f ms %6ld KB\n", snapshot.name.c_str(),
                           largest_value(snapshot), snapshot.class_limit, ms, kb);
            }
            const double lists = static_cast<double>(std::max<size_t>(snapshots.size(), 1));
            printf("%-24s %-7s %5zu %10.2f %9.3f %9.3f %9ld", name.c_str(), wide ? "--wide" : "default",
                   snapshots.size(), total, total / lists, slowest, peak);
            if (opt.oracle)
                printf(" %10.2f", oracle_total);
            printf("\n");
            fflush(stdout);
        }
    }
    return 0;
}
