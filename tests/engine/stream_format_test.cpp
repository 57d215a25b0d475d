// The 6502 decrunchers and the stream tool keep their own copies of the
// stream's numbers; they must say what src/stream_format.h says.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "stream_format.h"
#include "test_support.h"

namespace {

// The value of the first line `NAME = number` in `text` (assembler or
// Python), or -1 when there is none.
long assigned_value(const std::string& text, const std::string& name)
{
    // A name can also turn up in an expression or inside a longer name, so a rejected hit only
    // moves the search on by one character.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        // The name must start its line: SLOTS met inside OFFSET3_SLOTS is passed over, and so is
        // an indented assignment.
        if (at > 0 && text[at - 1] != '\n')
            continue;
        // This turns down longer names too: looking for SLOT1, a line "SLOT10 = 3" stops at the 0.
        // Newlines are not skipped, so the sign must stand on the same line.
        size_t next = text.find_first_not_of(" \t", at + name.size());
        if (next == std::string::npos || text[next] != '=')
            continue;
        next = text.find_first_not_of(" \t", next + 1);
        // Only a decimal literal is understood: "16 + 1" reads as 16, and a value starting with $
        // or a name is passed over. The cast keeps isdigit defined for bytes above 127.
        if (next != std::string::npos && isdigit(static_cast<unsigned char>(text[next])))
            return strtol(text.c_str() + next, nullptr, 10);
    }
    // The digit check admits no sign, so -1 cannot come from an assignment.
    return -1;
}

TEST(StreamFormat, TheTargetsCopiesAgreeWithTheHeader)
{
    const struct {
        const char* file;  // under target/
        const char* name;
        int value;
    } cases[] = {
        {"decrunch.s", "CODE_END", STREAM_END_MARKER_CODE},
        {"decrunch.s", "CODE_RUN", STREAM_LITERAL_RUN_CODE},
        {"decrunch.s", "CODE_LIMIT", STREAM_LITERAL_RUN_CODE + 1},
        {"decrunch.s", "SLOT3", STREAM_OFFSET3_SLOTS},
        {"decrunch.s", "SLOT2", STREAM_OFFSET2_SLOTS},
        {"decrunch.s", "SLOT1", STREAM_OFFSET1_SLOTS},
        {"decrunch.s", "SLOTS", STREAM_TABLE_SLOTS},
        {"decrunch_stream.s", "CODE_END", STREAM_END_MARKER_CODE},
        {"decrunch_stream.s", "CODE_LIMIT", STREAM_LITERAL_RUN_CODE + 1},
        {"decrunch_stream.s", "SLOT3", STREAM_OFFSET3_SLOTS},
        {"decrunch_stream.s", "SLOT2", STREAM_OFFSET2_SLOTS},
        {"decrunch_stream.s", "SLOT1", STREAM_OFFSET1_SLOTS},
        {"decrunch_stream.s", "SLOTS", STREAM_TABLE_SLOTS},
        {"tools/streamtool.py", "LENGTH_SLOTS", STREAM_LENGTH_SLOTS},
        {"tools/streamtool.py", "OFFSET3_SLOTS", STREAM_OFFSET3_SLOTS},
        {"tools/streamtool.py", "OFFSET2_SLOTS", STREAM_OFFSET2_SLOTS},
        {"tools/streamtool.py", "OFFSET1_SLOTS", STREAM_OFFSET1_SLOTS},
        {"tools/streamtool.py", "END_CODE", STREAM_END_MARKER_CODE},
        {"tools/streamtool.py", "RUN_CODE", STREAM_LITERAL_RUN_CODE},
    };
    for (const auto& c : cases) {
        // Every case fails on the same lines below, so the trace tells which constant disagrees.
        SCOPED_TRACE(std::string(c.file) + ": " + c.name);
        const std::vector<uint8_t> bytes = read_file(std::string(TARNVOLDE_TARGET_DIR) + "/" + c.file);
        // A file that yields no bytes ends the whole test here, while a wrong number lets the
        // remaining cases run.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(assigned_value(std::string(bytes.begin(), bytes.end()), c.name), c.value);
    }
}

}  // namespace
