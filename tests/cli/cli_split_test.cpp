// `tarnvolde-cli split`: the window's job behind command-line arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "scratch.h"
#include "split_job.h"
#include "test_support.h"

namespace {

// No folder is passed to run_cli here, so tests that touch files give full paths from their
// ScratchDir.
CliRun run_split(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"split"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_cli("", argv);
}

// These are sizes of whole part files, header included, so they compare directly with the sizes
// asked for: 50 on the command line is 51200 bytes.
std::vector<size_t> sizes_of(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<size_t> sizes;
    for (const std::vector<uint8_t>& part : parts)
        sizes.push_back(part.size());
    return sizes;
}

TEST(CliSplit, PrintsTheJobsLogAndWritesTheSameParts)
{
    ScratchDir dir;
    const std::string input = dir.File("input");
    const std::string base = dir.File("out");
    write_bytes(input, random_bytes(120000, 8));

    std::string window_log;
    {
        // The capture lives only in this block, and its text must be copied out before the block
        // ends.
        LogCapture log;
        // The job takes bytes and the command takes units of 1024: 50 << 10 and 60 << 10 match
        // --first 50 --next 60 below.
        SplitJob job(input, base, 50 << 10, 60 << 10);
        ASSERT_TRUE(job.Execute());
        window_log = log.Text();
    }
    const std::vector<std::vector<uint8_t>> window_parts = read_part_files(base);
    // Both runs use the same base, because the log names it and the logs must match. The job's
    // parts are therefore read first and then removed, so that those found later are the command's
    // own. The ".0" prefix fits up to nine parts; this input makes three.
    for (size_t i = 1; i <= window_parts.size(); ++i)
        ASSERT_EQ(remove((base + ".0" + std::to_string(i)).c_str()), 0);

    const CliRun run = run_split({input, base, "--first", "50", "--next", "60"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, window_log);
    EXPECT_TRUE(read_part_files(base) == window_parts);
}

TEST(CliSplit, SizesFollowTheWindowsDefaultsPresetsAndOptions)
{
    ScratchDir dir;
    const std::string input = dir.File("game.prg");
    const std::vector<uint8_t> data = random_bytes(120000, 9);
    write_bytes(input, data);
    // The stream of 120000 random bytes is a little longer than the input.
    const struct {
        std::vector<std::string> options;
        // An empty list means that everything fits in one part. A size given by option wins over
        // the preset's whichever comes first on the command line: --first 50 before --preset 1541
        // still gives 51200.
        std::vector<size_t> full_parts;  // every part but the last
    } cases[] = {
        {{}, {}},
        {{"--preset", "1581"}, {}},
        {{"--first", "50", "--next", "60"}, {51200, 61440}},
        {{"--preset", "1581", "--first", "50"}, {51200}},
        {{"--first", "50", "--preset", "1541"}, {51200}},
        {{"--next", "50", "--first", "60", "--preset", "1581"}, {61440, 51200}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& option : c.options)
            shown += option + " ";
        SCOPED_TRACE(shown);
        // Without an output base the parts are named after the input.
        std::vector<std::string> args = {input};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun run = run_split(args);
        EXPECT_EQ(run.status, 0) << run.out;
        std::vector<std::vector<uint8_t>> parts = read_part_files(input);
        // This has to stop the test on a mismatch: it also guarantees that there is a last size
        // for pop_back to remove.
        ASSERT_EQ(parts.size(), c.full_parts.size() + 1);
        std::vector<size_t> sizes = sizes_of(parts);
        // The last part's size depends on how long the stream came out, so it is not pinned.
        sizes.pop_back();
        EXPECT_EQ(sizes, c.full_parts);
        EXPECT_TRUE(decrunched(joined_payloads(parts)) == data);
        // The cases share the folder and the base. A case with three parts is followed by one with
        // two, and a leftover .03 would sit behind the new files.
        for (size_t i = 1; i <= parts.size(); ++i)
            remove((input + ".0" + std::to_string(i)).c_str());
    }
}

TEST(CliSplit, AFailedJobExitsWithOne)
{
    ScratchDir dir;
    const std::string missing = dir.File("missing");
    const CliRun unreadable = run_split({missing, dir.File("out")});
    EXPECT_EQ(unreadable.status, 1);
    // The command prints the job's log, so the reason for a failure is on standard output after
    // the Input and Output lines, unlike join, which reports on standard error.
    EXPECT_EQ(unreadable.out, "Input:  " + missing + "\nOutput: " + dir.File("out") +
                                     ".xx\nCan't open file \"" + missing +
                                     "\" for input.\nReason: No such file or directory\n");

    // Found before the crunch, not after it.
    write_bytes(dir.File("input"), random_bytes(1000, 10));
    const std::string base = dir.File("no-such-folder/out");
    const CliRun unwritable = run_split({dir.File("input"), base});
    EXPECT_EQ(unwritable.status, 1);
    // Since the whole text is compared, nothing may be logged between the Output line and the
    // error, which shows that the crunch had not begun.
    EXPECT_EQ(unwritable.out, "Input:  " + dir.File("input") + "\nOutput: " + base +
                                     ".xx\nError: Cannot open " + base +
                                     ".01 for writing\nReason: No such file or directory\n");
}

TEST(CliSplit, BadArgumentsAreUsageErrors)
{
    // 49 lies just below the 50 accepted elsewhere, 140k has a letter after its digits, and 1571
    // is not a known preset. No file named "a" is created, yet the status is 2 and not the 1 of an
    // unreadable input.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a", "b", "c"},
        {"a", "--first", "49"},
        {"a", "--next", "1025"},
        {"a", "--first", "140k"},
        {"a", "--preset", "1571"},
        {"a", "--bogus"},
    };
    for (const std::vector<std::string>& args : cases) {
        const CliRun run = run_split(args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
