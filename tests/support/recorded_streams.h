// Golden checks: files that must crunch to the very streams recorded for
// them, so that a faster cruncher cannot change a single bit unnoticed.
#pragma once

#include <string>

#include "crunch.h"

// Reads the table `table_path` (lines "NAME LENGTH HASH": the stream's
// length in bytes and its FNV-1a 64 hash in hex; '#' starts a comment
// line) and checks every row: the file NAME in `input_dir` crunches with
// `settings` to a stream of that length and hash, and the stream decrunches
// to the file again. A mismatch prints the row as it would now read.
void expect_recorded_streams(const std::string& table_path, const std::string& input_dir,
                             const crunch_settings& settings);

// The wide mode's settings: the window of 65535 bytes and literal runs.
crunch_settings wide_settings();
