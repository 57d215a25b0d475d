// file_system.h on Windows: names are UTF-8 here and UTF-16 to the system,
// whose wide functions take every name a folder can hold; the narrow ones
// take only what the ANSI code page can spell.
#include "file_system.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <mutex>

std::wstring utf16_of_utf8(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

std::string utf8_of_utf16(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], size,
                        nullptr, nullptr);
    return utf8;
}

namespace {

// The reason for a failed call, in the words the C library gives on every
// system for the errors a user meets, so that messages read alike there.
std::string reason_of(DWORD error)
{
    int code = 0;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        code = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        code = EACCES;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        code = EEXIST;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        code = ENOSPC;
        break;
    case ERROR_DIRECTORY:
        code = EISDIR;
        break;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
        code = EINVAL;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
        code = EMFILE;
        break;
    default:
        break;
    }
    if (code != 0)
        return strerror(code);
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    // The system's texts end in a full stop and a line end.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L'.' || message.back() == L' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : utf8_of_utf16(message);
}

std::string last_reason()
{
    return reason_of(GetLastError());
}

// ---- The temporary files that a console's Ctrl+C, Ctrl+Break or closing
// removes before the process ends.
//
// Windows runs the console's handler on a thread of its own, not inside an
// interrupted one, so a lock guards the list; the handler takes it and
// keeps it, so no file is written or renamed after it. A commit holds the
// lock from its first rename to its last, so an interrupted commit still
// completes.

struct cleanup_entry {
    std::wstring temporary;
    std::wstring target;
    bool committing;
};

std::mutex s_cleanupLock;
std::vector<cleanup_entry> s_cleanup;

void abandon_all_locked()
{
    for (const cleanup_entry& entry : s_cleanup) {
        if (entry.committing)
            MoveFileExW(entry.temporary.c_str(), entry.target.c_str(), MOVEFILE_REPLACE_EXISTING);
        else
            DeleteFileW(entry.temporary.c_str());
    }
    s_cleanup.clear();
}

BOOL WINAPI on_console_event(DWORD)
{
    s_cleanupLock.lock();
    abandon_all_locked();
    // The lock stays taken: the default handler now ends the process.
    return FALSE;
}

void install_cleanup_handler()
{
    static std::once_flag installed;
    std::call_once(installed, [] { SetConsoleCtrlHandler(on_console_event, TRUE); });
}

cleanup_entry* cleanup_find_locked(const std::wstring& temporary)
{
    for (cleanup_entry& entry : s_cleanup) {
        if (entry.temporary == temporary)
            return &entry;
    }
    return nullptr;
}

void cleanup_remove_locked(const std::wstring& temporary)
{
    for (size_t i = 0; i < s_cleanup.size(); ++i) {
        if (s_cleanup[i].temporary == temporary) {
            s_cleanup.erase(s_cleanup.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

// Closes `file` and removes its temporary file; the caller holds the lock.
void discard_locked(output_file* file)
{
    if (file->handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(file->handle));
    file->handle = -1;
    if (!file->temporary.empty()) {
        const std::wstring temporary = utf16_of_utf8(file->temporary);
        DeleteFileW(temporary.c_str());
        cleanup_remove_locked(temporary);
    }
    file->temporary.clear();
    file->slot = -1;
}

// ---- Names.

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// The folder part of `path` with its trailing separator (or the drive's
// colon), or "" for a bare name.
std::string folder_of(const std::string& path)
{
    size_t end = path.size();
    while (end > 0 && !is_separator(path[end - 1]) && path[end - 1] != ':')
        --end;
    return path.substr(0, end);
}

// Six characters that make a temporary name unlikely to be taken.
std::string random_tag()
{
    static LONG counter = 0;
    uint64_t x = static_cast<uint64_t>(GetCurrentProcessId()) << 32 ^ GetTickCount64() ^
                 (static_cast<uint64_t>(InterlockedIncrement(&counter)) * 0x9E3779B97F4A7C15ull);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    x ^= static_cast<uint64_t>(now.QuadPart);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag += LETTERS[x % 36];
        x /= 36;
    }
    return tag;
}

// Creates a new temporary file beside `target`, named after it and cut so
// that the name fits the 255 UTF-16 units a name may have. The file may be
// removed while open, so that the console's handler can take it away.
HANDLE create_temporary(const std::string& target, std::wstring* temporary)
{
    static const wchar_t MARK[] = L".tarnvolde-";
    const std::wstring folder = utf16_of_utf8(folder_of(target));
    std::wstring stem = utf16_of_utf8(target).substr(folder.size());
    const size_t room = 255 - (sizeof MARK / sizeof MARK[0] - 1) - 6;
    if (stem.size() > room) {
        stem.resize(room);
        // Not half of a character outside the basic plane.
        if (!stem.empty() && IS_HIGH_SURROGATE(stem.back()))
            stem.pop_back();
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = folder + stem + MARK + utf16_of_utf8(random_tag());
        HANDLE file = CreateFileW(temporary->c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// What an existing name is, asked of the opened name (which follows links):
// GetFileType tells a disk file from a device such as NUL, CON or a pipe.
struct existing {
    bool exists;
    bool folder;
    bool regular;
    bool read_only;
    BY_HANDLE_FILE_INFORMATION info;
};

// False with the last error set when the name cannot be asked about for any
// other reason than that it does not exist.
bool look_up(const std::wstring& path, existing* found)
{
    memset(found, 0, sizeof *found);
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    found->exists = true;
    if (GetFileType(file) == FILE_TYPE_DISK) {
        found->regular = true;
        if (GetFileInformationByHandle(file, &found->info)) {
            found->folder = (found->info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            found->regular = !found->folder;
            found->read_only = (found->info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        }
    }
    CloseHandle(file);
    return true;
}

// How `path` is to be written: directly (a device or pipe), or through a
// temporary file beside it. False with `reason` when it cannot be written.
bool plan_output(const std::string& path, bool* direct, std::string* reason)
{
    existing found;
    if (!look_up(utf16_of_utf8(path), &found)) {
        *reason = last_reason();
        return false;
    }
    if (found.folder) {
        *reason = strerror(EISDIR);
        return false;
    }
    // Renaming over a read-only file would take a liberty that writing it
    // does not have.
    if (found.read_only) {
        *reason = strerror(EACCES);
        return false;
    }
    *direct = found.exists && !found.regular;
    return true;
}

}  // namespace

bool output_file_open(output_file* file, const std::string& path, std::string* reason)
{
    install_cleanup_handler();
    file->path = path;
    file->target = path;
    file->temporary.clear();
    file->handle = -1;
    file->slot = -1;
    bool direct = false;
    if (!plan_output(path, &direct, reason))
        return false;
    if (direct) {
        HANDLE device = CreateFileW(utf16_of_utf8(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            *reason = last_reason();
            return false;
        }
        file->handle = reinterpret_cast<intptr_t>(device);
        return true;
    }
    std::wstring temporary;
    HANDLE created = create_temporary(path, &temporary);
    if (created == INVALID_HANDLE_VALUE) {
        *reason = last_reason();
        return false;
    }
    file->handle = reinterpret_cast<intptr_t>(created);
    file->temporary = utf8_of_utf16(temporary);
    std::lock_guard<std::mutex> hold(s_cleanupLock);
    s_cleanup.push_back(cleanup_entry{temporary, utf16_of_utf8(path), false});
    file->slot = 0;  // listed, under its temporary name
    return true;
}

bool output_file_check(const std::string& path, std::string* reason)
{
    bool direct = false;
    if (!plan_output(path, &direct, reason))
        return false;
    if (direct)
        return true;
    std::wstring temporary;
    HANDLE created = create_temporary(path, &temporary);
    if (created == INVALID_HANDLE_VALUE) {
        *reason = last_reason();
        return false;
    }
    CloseHandle(created);
    DeleteFileW(temporary.c_str());
    return true;
}

bool output_file_write(output_file* file, const uint8_t* data, size_t size, std::string* reason)
{
    HANDLE handle = reinterpret_cast<HANDLE>(file->handle);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr)) {
            *reason = last_reason();
            return false;
        }
        if (written == 0) {
            *reason = strerror(ENOSPC);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool output_file_close(output_file* file, std::string* reason)
{
    HANDLE handle = reinterpret_cast<HANDLE>(file->handle);
    file->handle = -1;
    // A device or pipe cannot be flushed to a disk, nor needs it.
    DWORD error = !file->temporary.empty() && !FlushFileBuffers(handle) ? GetLastError() : 0;
    if (!CloseHandle(handle) && error == 0)
        error = GetLastError();
    if (error != 0)
        *reason = reason_of(error);
    return error == 0;
}

bool output_file_commit(output_file* files, size_t count, size_t* failed, std::string* reason)
{
    std::lock_guard<std::mutex> hold(s_cleanupLock);
    std::vector<std::wstring> temporaries(count);
    for (size_t i = 0; i < count; ++i) {
        if (files[i].temporary.empty())
            continue;
        temporaries[i] = utf16_of_utf8(files[i].temporary);
        if (cleanup_entry* entry = cleanup_find_locked(temporaries[i]))
            entry->committing = true;
    }
    for (size_t i = 0; i < count; ++i) {
        if (temporaries[i].empty())
            continue;
        // Unlike rename, MoveFileExW can replace a file that is there.
        if (!MoveFileExW(temporaries[i].c_str(), utf16_of_utf8(files[i].target).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            *reason = last_reason();
            *failed = i;
            for (size_t j = i; j < count; ++j)
                discard_locked(&files[j]);
            return false;
        }
        cleanup_remove_locked(temporaries[i]);
        files[i].slot = -1;
        files[i].temporary.clear();
    }
    return true;
}

void output_file_discard(output_file* file)
{
    std::lock_guard<std::mutex> hold(s_cleanupLock);
    discard_locked(file);
}

void output_file_abandon_all()
{
    // Taken and kept, as the console's handler keeps it: the process ends
    // right after this, and no other thread may write or rename meanwhile.
    s_cleanupLock.lock();
    abandon_all_locked();
}

file_kind file_kind_of(const std::string& path)
{
    existing found;
    if (!look_up(utf16_of_utf8(path), &found))
        return FILE_OTHER;
    if (!found.exists)
        return FILE_MISSING;
    if (found.folder)
        return FILE_FOLDER;
    return found.regular ? FILE_REGULAR : FILE_OTHER;
}

namespace {

// The length of the open file `handle` when it is a regular file, else -1.
int64_t regular_size_of(HANDLE handle)
{
    LARGE_INTEGER size;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size))
        return -1;
    return int64_t(size.QuadPart);
}

}  // namespace

bool input_file_open(input_file* file, const std::string& path, int64_t* size, std::string* reason)
{
    file->handle = -1;
    file->owned = true;
    // The system refuses to open a folder as a file with "access denied";
    // the user is told what it is, as elsewhere.
    if (file_kind_of(path) == FILE_FOLDER) {
        *reason = strerror(EISDIR);
        return false;
    }
    HANDLE handle = CreateFileW(utf16_of_utf8(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *reason = last_reason();
        return false;
    }
    file->handle = reinterpret_cast<intptr_t>(handle);
    *size = regular_size_of(handle);
    return true;
}

void input_file_open_standard_input(input_file* file, int64_t* size)
{
    HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    file->handle = reinterpret_cast<intptr_t>(handle);
    file->owned = false;
    *size = handle == nullptr || handle == INVALID_HANDLE_VALUE ? -1 : regular_size_of(handle);
}

bool input_file_read(input_file* file, uint8_t* data, size_t count, size_t* got, std::string* reason)
{
    DWORD read_count = 0;
    HANDLE handle = reinterpret_cast<HANDLE>(file->handle);
    if (!ReadFile(handle, data, count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count),
                  &read_count, nullptr)) {
        // The writer of a pipe closed its end: that is the end of the input.
        if (GetLastError() == ERROR_BROKEN_PIPE) {
            *got = 0;
            return true;
        }
        *reason = last_reason();
        return false;
    }
    *got = read_count;
    return true;
}

void input_file_close(input_file* file)
{
    if (file->owned && file->handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(file->handle));
    file->handle = -1;
}

namespace {

// The absolute form of `path`, for comparing names that do not exist yet.
std::wstring absolute_of(const std::string& path)
{
    const std::wstring wide = utf16_of_utf8(path);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return wide;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
    full.resize(length);
    return full;
}

}  // namespace

bool file_same(const std::string& a, const std::string& b)
{
    existing first;
    existing second;
    if (look_up(utf16_of_utf8(a), &first) && look_up(utf16_of_utf8(b), &second) && first.exists &&
        second.exists && (first.regular || first.folder) && (second.regular || second.folder))
        return first.info.dwVolumeSerialNumber == second.info.dwVolumeSerialNumber &&
               first.info.nFileIndexHigh == second.info.nFileIndexHigh &&
               first.info.nFileIndexLow == second.info.nFileIndexLow;
    // Names that differ only in case name one file on Windows' file systems.
    const std::wstring x = absolute_of(a);
    const std::wstring y = absolute_of(b);
    return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

bool file_remove(const std::string& path, std::string* reason)
{
    if (DeleteFileW(utf16_of_utf8(path).c_str()))
        return true;
    *reason = last_reason();
    return false;
}

std::string file_name_without_folder(const std::string& path)
{
    return path.substr(folder_of(path).size());
}
