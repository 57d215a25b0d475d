// The 6502 side's sources under target/, for the tests that check its
// copies of the host's numbers (the stream's codes, the part header).
#pragma once

#include <string>

// The text of target/`file` ("" when it cannot be read).
std::string target_source(const std::string& file);

// The number of the first line `NAME = number` in `text` (assembler or
// Python), or -1 when there is none.
long target_constant(const std::string& text, const std::string& name);

// The string of the first line `.define NAME "text"` in `text`, or "" when
// there is none.
std::string target_string(const std::string& text, const std::string& name);
