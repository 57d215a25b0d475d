// The 6502 decrunchers (and TVJOIN, which calls one) and the stream tool
// keep their own copies of the stream's numbers; they must say what
// engine/stream_format.h says.
#include <gtest/gtest.h>

#include <string>

#include "stream_format.h"
#include "target_source.h"

namespace {

// Each row is looked up on its own, its file read anew. Nothing searches for copies the table
// leaves out, so a new one needs its own row.
TEST(StreamFormat, TheTargetsCopiesAgreeWithTheHeader)
{
    // CODE_LIMIT has no header constant of its own here: it must be one past the literal-run code,
    // so changing that code moves two expected values in decrunch_codes.inc.
    const struct {
        const char* file;  // under target/
        const char* name;
        int value;
    } cases[] = {
        {"decrunch_codes.inc", "CODE_END", STREAM_END_MARKER_CODE},
        {"decrunch_codes.inc", "CODE_RUN", STREAM_LITERAL_RUN_CODE},
        {"decrunch_codes.inc", "CODE_LIMIT", STREAM_LITERAL_RUN_CODE + 1},
        {"decrunch_codes.inc", "SLOT3", STREAM_OFFSET3_SLOTS},
        {"decrunch_codes.inc", "SLOT2", STREAM_OFFSET2_SLOTS},
        {"decrunch_codes.inc", "SLOT1", STREAM_OFFSET1_SLOTS},
        {"decrunch_codes.inc", "SLOTS", STREAM_TABLE_SLOTS},
        {"tools/streamtool.py", "LENGTH_SLOTS", STREAM_LENGTH_SLOTS},
        {"tools/streamtool.py", "OFFSET3_SLOTS", STREAM_OFFSET3_SLOTS},
        {"tools/streamtool.py", "OFFSET2_SLOTS", STREAM_OFFSET2_SLOTS},
        {"tools/streamtool.py", "OFFSET1_SLOTS", STREAM_OFFSET1_SLOTS},
        {"tools/streamtool.py", "END_CODE", STREAM_END_MARKER_CODE},
        {"tools/streamtool.py", "RUN_CODE", STREAM_LITERAL_RUN_CODE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.name);
        const std::string text = target_source(c.file);
        // An empty text ends the whole test, leaving later rows unchecked, while a wrong value
        // below fails its row and lets the rest run.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(target_constant(text, c.name), c.value);
    }
}

}  // namespace
