// The operating system's file operations behind every read and write of the
// programs (the job's input, the part writer, the part reader, the command
// line's inputs and outputs): writing a file so that its name
// holds either what it held before or the whole new content, the questions
// asked of a name (what it is, whether two names are one file), and showing
// a name in a message. Each system has one implementation of this header:
// file_system_posix.cpp, or file_system_win.cpp on Windows; file_system.cpp
// holds what all systems share.
//
// Paths are std::string holding what the system's file functions take: on
// POSIX systems the bytes of the name, whatever the locale (a name need not
// be valid in any encoding); on Windows UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_buffer.h"

// One file being written. A name that is, or leads by symbolic links to, a
// regular file or nothing is written through a temporary file beside that
// target, which output_file_commit renames over it: until then the target
// keeps what it held, and a link on the way stays a link. The temporary
// file is named after the target, cut to fit, followed by ".tarnvolde-" and
// six characters; it is removed on any failure, by output_file_discard, and
// when SIGINT, SIGTERM, SIGHUP or SIGXFSZ ends the process (which still
// ends by that signal). A name that is a device or a pipe is written
// directly, as cp would write it.
struct output_file {
    std::string path;       // the name as given
    std::string target;     // what receives the bytes: `path` with links followed
    std::string temporary;  // the file being written; empty when `target` is written directly
    intptr_t handle;        // the open file, -1 once closed
    int slot;               // its entry in the list the signal handlers clean up, -1 if none
};

// Opens `path` for writing. A replaced regular file's permission bits carry
// over to the new one; a new file gets those any new file gets. Returns false
// with `reason` (the system's words, such as "Is a directory") and nothing
// created when `path` cannot be written.
bool output_file_open(output_file* file, const std::string& path, std::string* reason);

// Whether output_file_open would succeed for `path`, found out by creating
// and removing a temporary file beside its target (for a device or pipe, by
// asking whether it may be written). False with `reason` otherwise.
bool output_file_check(const std::string& path, std::string* reason);

// Appends all `size` bytes, or returns false with `reason`.
bool output_file_write(output_file* file, const uint8_t* data, size_t size, std::string* reason);

// Forces the written bytes onto the disk and closes the file. False with
// `reason` when either fails; the file is then only fit to be discarded.
bool output_file_close(output_file* file, std::string* reason);

// Renames the `count` closed files over their targets, in order (files
// written directly are already in place). A signal that ends the process
// meanwhile completes the renaming before the process ends. False with
// `*failed` and `reason` at the first rename that fails: that file and those
// after it are discarded, those before it stay in place.
bool output_file_commit(output_file* files, size_t count, size_t* failed, std::string* reason);

// Closes the file if it is open and removes its temporary file: the target
// keeps what it held (a device or pipe keeps what it was sent).
void output_file_discard(output_file* file);

// For a process that ends at once afterwards (_exit): removes every temporary
// file still being written and completes a commit under way, in every thread.
// Safe in a signal handler.
void output_file_abandon_all();

enum file_kind {
    FILE_MISSING,  // no such name
    FILE_FOLDER,
    FILE_REGULAR,
    FILE_OTHER,    // a device, a pipe, a link that leads nowhere, ...
};

// What `path` names, symbolic links followed.
file_kind file_kind_of(const std::string& path);

// One file being read from its start, or standard input.
struct input_file {
    intptr_t handle;  // the open file, -1 once closed
    bool owned;       // closed by input_file_close (not so standard input)
};

// Opens `path` for reading. `*size` is its length when it is a regular file,
// else -1. False with `reason` when it cannot be opened; a folder is refused
// as "Is a directory" on every system.
bool input_file_open(input_file* file, const std::string& path, int64_t* size, std::string* reason);

// Standard input as bytes (no line-end translation), with its `*size` as above.
void input_file_open_standard_input(input_file* file, int64_t* size);

// Reads up to `count` bytes; `*got` of 0 is the end. False with `reason` on
// a read error.
bool input_file_read(input_file* file, uint8_t* data, size_t count, size_t* got, std::string* reason);

void input_file_close(input_file* file);

enum file_read_status {
    FILE_READ_DONE,
    FILE_READ_FAILED,     // cannot be opened or read: see `reason`
    FILE_READ_TOO_LARGE,  // more than the limit
};

// Appends the whole of `file` to `buffer`, at most `limit` bytes: a regular
// file of more is refused before any byte is read, anything else as soon as
// it gives more; `*size` is then its length, or -1 when unknown. On failure
// the buffer is left as it was. Closes the file.
file_read_status input_file_read_whole(input_file* file, int64_t size, int32_t limit,
                                       byte_buffer* buffer, int64_t* too_large, std::string* reason);

// input_file_read_whole for the file `path`.
file_read_status file_read_whole(const std::string& path, int32_t limit, byte_buffer* buffer,
                                 int64_t* too_large, std::string* reason);

// What a message says of a file that input_file_read_whole refused as too
// large: "NAME is SIZE bytes, more than the limit of LIMIT bytes (1 GiB)",
// without the size when it is not known (-1).
std::string file_too_large_text(const std::string& path, int64_t size, int32_t limit);

// Reads the file `path` from its start into `bytes`, at most `limit` bytes.
// False with `reason` when it cannot be opened or read.
bool file_read_bounded(const std::string& path, size_t limit, std::vector<uint8_t>* bytes,
                       std::string* reason);

// True when `a` and `b` name one file: the same file on the same device, or,
// where either does not exist, the same place once links are followed.
bool file_same(const std::string& a, const std::string& b);

// Removes the name `path` (a link itself, not what it leads to). False with
// `reason` when it cannot.
bool file_remove(const std::string& path, std::string* reason);

// The last component of `path`: what follows its last folder separator.
std::string file_name_without_folder(const std::string& path);

#ifdef _WIN32
// The one conversion between UTF-8, the encoding of names and messages here,
// and the UTF-16 that Windows' wide functions take and give.
std::wstring utf16_of_utf8(const std::string& text);
std::string utf8_of_utf16(const std::wstring& text);
#endif

// `path` as messages show it: valid UTF-8 stays as it is; every other byte,
// and every control character, becomes \xNN (two upper-case hex digits).
std::string file_name_shown(const std::string& path);
