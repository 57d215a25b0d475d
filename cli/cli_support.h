// Helpers shared by the subcommands of tarnvolde-cli: the conventions every
// command keeps. The job's log goes to standard output; every failure goes to
// standard error as one line "tarnvolde-cli COMMAND: MESSAGE"; "-" names
// standard input or output where a command reads or writes one stream; an
// existing output is replaced only with -f.
#pragma once

#include <getopt.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "byte_buffer.h"

// Exit statuses: 0 success, 1 a failed job or bad data, 2 a usage error.
enum { EXIT_JOB_FAILED = 1, EXIT_USAGE = 2 };

// Writes `text` to `stream` as it is; on Windows a console gets it as UTF-16,
// so that names outside its code page show right.
void cli_write(FILE* stream, const std::string& text);

// printf-style cli_write.
void cli_printf(FILE* stream, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Prints "tarnvolde-cli <command>: <message>" to stderr.
void print_error(const char* command, const std::string& message);

// Parses a whole decimal number from `min` to `max`. On failure prints
// "tarnvolde-cli <command>: <option> must be a number from <min> to <max>".
bool parse_number_option(const char* command, const char* option, const char* text, long min,
                         long max, long* value);

// The options that several commands share, and what a command took of them.
struct shared_options {
    bool quiet;  // -q, --quiet: no log
    bool force;  // -f, --force: replace an existing output
};

// `own` (without a terminating entry) followed by --help and, where the
// command takes them (`short_options` holds 'q' or 'f'), --quiet and --force,
// and the terminating entry, ready for getopt_long.
std::vector<option> with_shared_options(std::vector<option> own, const char* short_options);

// Handles what getopt_long returned as `c` when it is no option of the
// command's own: -q, -f, --help, an unknown option or one that lacks its
// value. Returns -1 when parsing goes on, else the exit status: 0 after
// --help printed `usage` on stdout, EXIT_USAGE after a message naming the
// option and `usage` on stderr.
int shared_option(int c, const char* command, char** argv, const std::string& usage,
                  shared_options* shared);

// Parses the options of a command that has only shared ones. Returns -1 when
// the command goes on with its arguments from `optind`, else the exit status.
int parse_shared_options(int argc, char** argv, const char* command, const char* short_options,
                         const std::string& usage, shared_options* shared);

// Prints "tarnvolde-cli <command>: <message>" and `usage` on stderr; returns
// EXIT_USAGE.
int usage_error(const char* command, const std::string& message, const std::string& usage);

// Whether `path` names standard input or output: "-".
bool is_standard_stream(const std::string& path);

// Sends the log channel to `stream` (stdout, or stderr when stdout carries
// the command's output) as the window's log area receives it, carriage
// returns included, or drops it when `quiet`; on a terminal every message
// shows at once, elsewhere every line once it is complete. A split job's
// failures go to stderr with the command's prefix, and so do the cruncher's
// fatal failures, which end the process with status 1.
void log_to(const char* command, FILE* stream, bool quiet);

// Refuses an output that is the same file as the input, before anything is
// read or written: prints "tarnvolde-cli <command>: the output ... is the
// input file ..." and returns false. Standard streams are never the same.
bool output_is_not_input(const char* command, const std::string& output, const std::string& input);

// Refuses, unless `force`, an output that exists as a file: prints
// "tarnvolde-cli <command>: OUTPUT exists; -f replaces it". Refuses binary
// output to a terminal ("-" on a terminal) the same way. Returns false then.
bool output_may_be_written(const char* command, const std::string& output, bool force);

// Reads the whole input `path` ("-": standard input) into `buffer`, at most
// `limit` bytes. False after "tarnvolde-cli <command>: cannot read NAME:
// REASON", the reason of a file over the limit naming its size and the limit.
bool read_input(const char* command, const std::string& path, int32_t limit, byte_buffer* buffer);

// Writes `length` bytes to `path` ("-": standard output) as file_system.h
// writes an output: a regular file is replaced only once the new one is
// complete. False after "tarnvolde-cli <command>: cannot ..." (and nothing
// left behind).
bool write_output(const char* command, const std::string& path, const uint8_t* data, int32_t length);
