// `tarnvolde-cli info`: one line per part and a verdict line for the set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "cli_run.h"
#include "crc16.h"
#include "join_fixture.h"
#include "scratch.h"

namespace {

// The "of 4" is fixed, so these lines only fit a four-part set. `tail` holds what follows the
// payload size, which is the same for the whole set.
std::string part_line(const std::string& name, int part, size_t payload, const std::string& tail)
{
    return name + ": part " + std::to_string(part) + " of 4, " + std::to_string(payload) +
           " payload bytes, " + tail + "\n";
}

TEST(CliInfo, ShowsEveryPartAndWhetherTheSetVerifies)
{
    const SampleSet& sample = four_part_set();
    char checksum[8];
    // A 16-bit checksum prints as "0x" and four digits, which with the terminator takes 7 of the 8
    // bytes.
    snprintf(checksum, sizeof checksum, "0x%04x",
             unsigned(crc16_of(sample.input.data(), uint32_t(sample.input.size()))));
    const std::string tail = "input length 200000, checksum " + std::string(checksum);
    // The last part holds whatever is left of the stream, so its payload size is taken from the
    // sample, while the first three are pinned at 51184 bytes.
    const size_t last = sample.parts[3].size() - PART_HEADER_SIZE;
    const std::string sound_parts = part_line("set.01", 1, 51184, tail) +
                                    part_line("set.02", 2, 51184, tail) +
                                    part_line("set.03", 3, 51184, tail) + part_line("set.04", 4, last, tail);
    const struct {
        const char* what;
        // A plain function pointer takes only lambdas that capture nothing, so each arrangement
        // must work from the folder alone.
        void (*arrange)(const ScratchDir& dir);
        std::vector<std::string> names;
        int status;
        // The text is compared whole. A part that cannot be read has its complaint in place of its
        // line, the parts after it are still listed, and the verdict repeats the complaint.
        std::string out;
    } cases[] = {
        {"a sound set", [](const ScratchDir&) {}, {"set"}, 0,
         sound_parts + "set: verified, 4 parts restore 200000 bytes with checksum " + checksum + "\n"},
        {"a damaged magic", [](const ScratchDir& d) { flip_byte(d.File("set.02"), 0, 0x01); }, {"set"}, 1,
         part_line("set.01", 1, 51184, tail) + "set.02: has the wrong magic: it is not a part file\n" +
             part_line("set.03", 3, 51184, tail) + part_line("set.04", 4, last, tail) +
             "set: refused, set.02: has the wrong magic: it is not a part file\n"},
        {"parts named, one a folder", [](const ScratchDir& d) { mkdir(d.File("folder").c_str(), 0700); },
         {"set.04", "folder"}, 1,
         part_line("set.04", 4, last, tail) + "folder: is a folder, not a part file\n" +
             "set: refused, folder: is a folder, not a part file\n"},
        {"a missing part", [](const ScratchDir& d) { remove(d.File("set.01").c_str()); },
         {"set.02", "set.03", "set.04"}, 1,
         part_line("set.02", 2, 51184, tail) + part_line("set.03", 3, 51184, tail) +
             part_line("set.04", 4, last, tail) + "set: refused, the set: missing part 1 of 4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // The set is written anew for each case, so one case's damage cannot reach the next.
        write_part_set(dir.File("set"), sample.parts);
        c.arrange(dir);
        std::vector<std::string> args = {"info"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        const CliRun run = run_cli(dir.Path(), args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        // Even a refusal belongs to the report: it goes to standard output with status 1, and
        // standard error stays empty.
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
