// A main for a fuzz target outside the fuzzer: runs the target once on every
// file of the folders (and on the files) it is given, in name order, so that
// the seeds in fuzz/corpus/ run as a regression test in every build. A check
// that fails in the target aborts, and the test fails with it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> seeds;
    for (int i = 1; i < argc; ++i) {
        const fs::path given(argv[i]);
        if (!fs::is_directory(given)) {
            seeds.push_back(given);
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(given)) {
            if (entry.is_regular_file())
                seeds.push_back(entry.path());
        }
    }
    if (seeds.empty()) {
        fprintf(stderr, "no seeds given\n");
        return 1;
    }
    std::sort(seeds.begin(), seeds.end());
    for (const fs::path& seed : seeds) {
        std::ifstream file(seed, std::ios::binary);
        if (!file) {
            fprintf(stderr, "cannot read %s\n", seed.string().c_str());
            return 1;
        }
        std::vector<uint8_t> bytes;
        bytes.reserve(1);  // a valid pointer even for an empty seed, as the fuzzer gives
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // Named first, so that a seed that aborts is the last one shown.
        printf("%s\n", seed.string().c_str());
        fflush(stdout);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    printf("%zu seeds passed\n", seeds.size());
    return 0;
}
