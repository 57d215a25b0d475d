// Helpers shared by the subcommands of tarnvolde-cli.
#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

// Exit statuses: 0 success, 1 a failed job or bad data, 2 a usage error.
enum { EXIT_JOB_FAILED = 1, EXIT_USAGE = 2 };

// Parses a whole decimal number from `min` to `max`. On failure prints
// "tarnvolde-cli: <option> must be a number from <min> to <max>" to stderr.
bool parse_number_option(const char* option, const char* text, long min, long max, long* value);

// The option parsing of a command whose only option is --help (-h). Returns
// -1 when the command goes on with its arguments from `optind`; otherwise the
// exit status, after `usage` went to stdout (0, for --help) or stderr
// (EXIT_USAGE, for any other option).
int parse_help_option(int argc, char** argv, const char* usage);

// Takes a path from the command line as the file functions will get it back
// (in the file system's encoding). On failure prints "tarnvolde-cli
// <command>: cannot use the path ..." to stderr.
bool path_argument(const char* command, const char* text, wxString* path);

// `text` (a message naming paths) as the terminal shows those paths.
std::string shown_text(const wxString& text);

// Sends the log channel to standard output exactly as the window's log area
// receives it (carriage returns included), or drops it when `quiet`.
void log_to_stdout(bool quiet);

// Prints "tarnvolde-cli <command>: <message>" to stderr.
void print_error(const char* command, const std::string& message);

// Writes `length` bytes to `path` through a temporary file beside it that is
// renamed at the end, so that a failure leaves no half-written file behind.
// Returns false with `error` set (and nothing left at `path`'s temporary name).
bool write_file_atomically(const std::string& path, const uint8_t* data, int32_t length,
                           std::string* error);
