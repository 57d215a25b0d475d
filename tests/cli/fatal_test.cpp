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
// the middle of building it, ends with a message on standard error and a
// status that is not 0, claims no success and leaves no output behind.
TEST(CliFatal, MemoryThatRunsOutEndsTheJobWithAMessageAndNoOutput)
{
    ScratchDir dir;
    write_bytes(dir.File("in.bin"), random_bytes(size_t{2} << 20, 7));
    const MemoryCase cases[] = {
        {"split", 48 * 1024}, {"split", 96 * 1024}, {"crunch", 48 * 1024}, {"crunch", 96 * 1024}};
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " in " + std::to_string(c.kib) + " KiB");
        const CliRun run = run_cli_in_memory(dir.Path(), {c.command, "in.bin", "out"}, c.kib);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err, "");
        EXPECT_EQ(run.err.back(), '\n');
        EXPECT_EQ(run.out.find("READY."), std::string::npos);
        EXPECT_EQ(dir.Listing(), std::set<std::string>{"in.bin"});
    }
}

#endif
