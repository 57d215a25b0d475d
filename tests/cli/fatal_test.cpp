#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cli_run.h"
#include "scratch.h"
#include "test_support.h"

#if !defined(__SANITIZE_ADDRESS__)
// The sanitizers reserve more address space than any limit here allows.

namespace {

struct MemoryCase {
    const char* command;
    size_t kib;  // the address space the program gets
};

}  // namespace

// A job whose memory runs out, early (the match graph cannot be made) or in
// the middle of building it, ends as any failed job: status 1 and one
// message for users on standard error with the command's prefix. It claims
// no success and leaves no output behind.
TEST(CliFatal, MemoryThatRunsOutEndsTheJobWithAMessageAndNoOutput)
{
    ScratchDir dir;
    write_bytes(dir.File("in.bin"), random_bytes(size_t{2} << 20, 7));
    const MemoryCase cases[] = {
        {"split", 48 * 1024}, {"split", 96 * 1024}, {"crunch", 48 * 1024}, {"crunch", 96 * 1024}};
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " in " + std::to_string(c.kib) + " KiB");
        const CliRun run = run_cli_in_memory(dir.Path(), {c.command, "in.bin", "out"}, c.kib);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("tarnvolde-cli " + std::string(c.command) + ": out of memory: ", 0), 0u)
            << run.err;
        ASSERT_NE(run.err, "");
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.out.find("READY."), std::string::npos);
        EXPECT_EQ(dir.Listing(), std::set<std::string>{"in.bin"});
    }
}

#endif
