#include <gtest/gtest.h>

#include <cstdio>
#include <new>

#include "fatal.h"
#include "test_support.h"

namespace {

#if !defined(__SANITIZE_ADDRESS__)
// The sanitizers end the process on such a request themselves.

// Kept where the compiler cannot see them, so that the allocation is made.
volatile size_t s_huge = size_t{1} << 62;
char* volatile s_kept = nullptr;

void report_to_front(int status, fatal_channel, const char* message)
{
    fprintf(stderr, "front saw %d: %s", status, message);
}

TEST(FatalDeath, AFailedAllocationIsReportedThroughTheFrontsHandler)
{
    EXPECT_EXIT(
        {
            log_to_stderr();
            fatal_set_handler(report_to_front);
            fatal_keep_reserve(size_t{1} << 20);
            s_kept = new char[s_huge];
        },
        ::testing::ExitedWithCode(255), "error, out of memory\nfront saw 255: error, out of memory\n");
}
#endif

}  // namespace
