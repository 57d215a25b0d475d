// The crunch settings that both crunching commands (split and crunch) take
// from their command line: --window N, --literal-runs, --wide and --threads N.
#pragma once

#include <getopt.h>

#include <vector>

#include "crunch.h"

// Help lines for the four options, indented like the commands' own.
extern const char CRUNCH_OPTIONS_HELP[];

// `own` (without its terminating entry) followed by the four options.
std::vector<option> with_crunch_options(std::vector<option> own);

// Applies the option getopt_long returned as `code` with its `value`.
// Returns -1 when `code` is not one of the four, 0 when it was applied, and
// EXIT_USAGE after a message when its value is out of range.
int apply_crunch_option(const char* command, int code, const char* value, crunch_settings* settings);
