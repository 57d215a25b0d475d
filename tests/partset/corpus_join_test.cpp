// `tarnvolde-cli split` then `tarnvolde-cli join` gives every corpus file back
// byte for byte, and `info` says its set verifies. Built twice: the files up
// to 64 KiB, and (labelled slow) the larger ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "join_fixture.h"
#include "scratch.h"
#include "test_support.h"

namespace {

const size_t SMALL_FILE_MAX = 64 << 10;

void split_and_join_corpus(bool large)
{
    if (corpus_dir().empty())
        GTEST_SKIP() << "the benchmark corpus is absent (" << TARNVOLDE_CORPUS_DIR << ")";
    int joined = 0;
    for (const std::string& name : corpus_files()) {
        const std::vector<uint8_t> data = read_file(corpus_dir() + "/" + name);
        if ((data.size() > SMALL_FILE_MAX) != large)
            continue;
        SCOPED_TRACE(name);
        ScratchDir dir;
        write_bytes(dir.File(name), data);
        // The smallest part files, so that the larger inputs take many parts.
        const CliRun split = run_cli(dir.Path(), {"split", name, "--first", "50", "--next", "50"});
        ASSERT_EQ(split.status, 0) << split.out << split.err;
        const CliRun info = run_cli(dir.Path(), {"info", name});
        EXPECT_EQ(info.status, 0) << info.out;
        const CliRun join = run_cli(dir.Path(), {"join", "restored", name});
        EXPECT_EQ(join.status, 0) << join.err;
        EXPECT_TRUE(read_file(dir.File("restored")) == data);
        joined += 1;
    }
    EXPECT_GT(joined, 0);
}

#if TARNVOLDE_BIG_FILES
TEST(CorpusSplitJoin, FilesOver64KiBComeBackFromTheirParts)
{
    split_and_join_corpus(true);
}
#else
TEST(CorpusSplitJoin, FilesUpTo64KiBComeBackFromTheirParts)
{
    split_and_join_corpus(false);
}
#endif

}  // namespace
