#include <gtest/gtest.h>

#include <string>

#include "crunch_scope.h"
#include "optimal/encoding.h"
#include "optimal/optimize.h"
#include "test_support.h"

namespace {

// Counting 2^31 matches takes seconds, so this lives with the slow tests.
TEST(EncodingBuild, LengthCounterThatWrapsIsReportedAndTheBuildGoesOn)
{
    // 2^31 matches of length 3 in the length walk; the offset walk sees none.
    struct Flood {
        uint32_t left = uint32_t{1} << 31;
        match item = {1, 3, 0};
        match end = {0, 0, 0};
    } flood;
    match_enumerator next = [](void* context) -> const match* {
        Flood* f = static_cast<Flood*>(context);
        if (f->left == 0)
            return &f->end;
        --f->left;
        return &f->item;
    };
    LogCapture log;
    encoding model;
    model.writer = nullptr;
    encoding_init(&model);
    encoding_build(test_crunch(), &model, next, &flood);
    // Once when the counter of length 3 wraps, then once for each suffix sum
    // from length 3 down to 0.
    std::string expected;
    for (int i = 0; i < 5; ++i)
        expected += "len counter wrapped!\n";
    EXPECT_EQ(log.Text(), expected);
    encoding_free_tables(&model);
}


}  // namespace
