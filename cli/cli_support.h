// Helpers shared by the subcommands of tarnvolde-cli.
#pragma once

#include <cstdint>
#include <string>

#include "byte_buffer.h"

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

// Sends the log channel to standard output exactly as the window's log area
// receives it (carriage returns included), or drops it when `quiet`; the
// cruncher's fatal failures go to standard error as well.
void log_to_stdout(bool quiet);

// Prints "tarnvolde-cli <command>: <message>" to stderr.
void print_error(const char* command, const std::string& message);

// Refuses an output that is the same file as the input, before anything is
// read or written: prints "tarnvolde-cli <command>: the output ... is the
// input file ..." and returns false.
bool output_is_not_input(const char* command, const std::string& output, const std::string& input);

// Reads the whole file `path` into `buffer`, at most `limit` bytes. False
// after "tarnvolde-cli <command>: cannot read ...: <reason>" or the message
// for a file over the limit.
bool read_input(const char* command, const std::string& path, int32_t limit, byte_buffer* buffer);

// Writes `length` bytes to `path` as file_system.h writes an output: a
// regular file is replaced only once the new one is complete. Returns false
// with `error` set (and nothing left behind).
bool write_output(const std::string& path, const uint8_t* data, int32_t length, std::string* error);
