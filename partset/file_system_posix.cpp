// file_system.h on POSIX systems: names are bytes, handed to the system
// unchanged.
#include "file_system.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// ---- The list of temporary files that the signal handlers clean up.
//
// A part set keeps up to 255 parts and 255 disk images as temporary files
// at once. A slot's names are written while it is CLAIMED, which the
// handlers pass over, and only read while it is WRITING or COMMITTING.
// Before freeing a slot's names its owner waits until no handler runs: the
// owner writes the state and then reads s_handlers, a handler counts itself
// in s_handlers and then reads the state, so (all operations sequentially
// consistent) one of them sees the other.

enum { SLOT_COUNT = 512 };
enum slot_state { SLOT_FREE, SLOT_CLAIMED, SLOT_WRITING, SLOT_COMMITTING };

struct cleanup_slot {
    std::atomic<int> state;
    char* temporary;
    char* target;
};

cleanup_slot s_slots[SLOT_COUNT];
std::atomic<int> s_handlers{0};

const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

char* copy_of(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int cleanup_slot_claim(const std::string& temporary, const std::string& target)
{
    for (int i = 0; i < SLOT_COUNT; ++i) {
        int expected = SLOT_FREE;
        if (s_slots[i].state.compare_exchange_strong(expected, SLOT_CLAIMED)) {
            s_slots[i].temporary = copy_of(temporary);
            s_slots[i].target = copy_of(target);
            s_slots[i].state.store(SLOT_WRITING);
            return i;
        }
    }
    return -1;
}

void cleanup_slot_release(int slot)
{
    if (slot < 0)
        return;
    cleanup_slot& entry = s_slots[slot];
    entry.state.store(SLOT_CLAIMED);
    // A handler that runs is ending the process; it never comes back.
    while (s_handlers.load() != 0) {
    }
    delete[] entry.temporary;
    delete[] entry.target;
    entry.temporary = nullptr;
    entry.target = nullptr;
    entry.state.store(SLOT_FREE);
}

void on_cleanup_signal(int signal_number)
{
    output_file_abandon_all();
    // The process ends as the signal's default action ends it, with the
    // signal's status: raised again, it is delivered when the handler returns.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

sigset_t cleanup_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : CLEANUP_SIGNALS)
        sigaddset(&set, signal_number);
    return set;
}

// Holds the cleanup signals back in this thread while it lives: for the
// moment between creating a temporary file and the handlers knowing it,
// when a signal would leave the file behind.
struct cleanup_signals_held {
    sigset_t old_mask;
    cleanup_signals_held()
    {
        const sigset_t held = cleanup_signal_set();
        pthread_sigmask(SIG_BLOCK, &held, &old_mask);
    }
    ~cleanup_signals_held() { pthread_sigmask(SIG_SETMASK, &old_mask, nullptr); }
};

// Installs the handlers once, leaving any signal alone that the process was
// told to ignore (nohup, or a parent that ignores SIGXFSZ to see short writes).
void install_cleanup_handlers()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = on_cleanup_signal;
        action.sa_mask = cleanup_signal_set();
        for (int signal_number : CLEANUP_SIGNALS) {
            struct sigaction old;
            if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
                sigaction(signal_number, &action, nullptr);
        }
    });
}

// ---- Names.

bool starts_with(const std::string& text, const char* start)
{
    return text.compare(0, strlen(start), start) == 0;
}

// The folder part of `path` with its trailing slash, or "" for a bare name.
std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows the symbolic links that `path` is, to the name of what they lead
// to (which need not exist). A link into /proc, such as /dev/stdout, leads
// to a process's open file rather than to a name: `*into_proc` is set and
// the rest is left to the system. False with errno ELOOP for a loop.
bool follow_links(const std::string& path, std::string* target, bool* into_proc)
{
    *into_proc = false;
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *target = current;
            return true;
        }
        std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t got = readlink(current.c_str(), link.data(), link.size());
        if (got < 0 || static_cast<size_t>(got) >= link.size()) {
            *target = current;  // changed meanwhile: let open() judge it
            return true;
        }
        const std::string text(link.data(), static_cast<size_t>(got));
        current = text[0] == '/' ? text : folder_of(current) + text;
        if (starts_with(current, "/proc/")) {
            *into_proc = true;
            *target = path;
            return true;
        }
    }
    errno = ELOOP;
    return false;
}

std::string reason_of(int error)
{
    return strerror(error);
}

// Six characters that make a temporary name unlikely to be taken.
std::string random_tag()
{
    static std::atomic<uint64_t> counter{0};
    uint64_t x = static_cast<uint64_t>(getpid()) << 32 ^
                 static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag += LETTERS[x % 62];
        x /= 62;
    }
    return tag;
}

// Creates a new temporary file beside `target`, named after it and cut so
// that the name fits the folder's limit. Returns the descriptor, or -1 with
// errno set.
int create_temporary(const std::string& target, std::string* temporary)
{
    static const char MARK[] = ".tarnvolde-";
    const std::string folder = folder_of(target);
    long name_max = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (name_max <= 0)
        name_max = 255;
    std::string stem = target.substr(folder.size());
    const size_t room = static_cast<size_t>(name_max) - (sizeof MARK - 1) - 6;
    if (stem.size() > room)
        stem.resize(room);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = folder + stem + MARK + random_tag();
        const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// How `path` is to be written, found out without creating anything: into
// `*target` directly (`*direct`), or through a temporary file beside it,
// taking over `*replaced` when `*exists`. False with errno set when it
// cannot be written.
bool plan_output(const std::string& path, std::string* target, bool* direct, bool* exists,
                 struct stat* replaced)
{
    bool into_proc = false;
    if (!follow_links(path, target, &into_proc))
        return false;
    *exists = stat(path.c_str(), replaced) == 0;
    if (!*exists && errno != ENOENT)
        return false;
    if (*exists && S_ISDIR(replaced->st_mode)) {
        errno = EISDIR;
        return false;
    }
    *direct = into_proc || (*exists && !S_ISREG(replaced->st_mode));
    if (*direct)
        *target = path;
    // Renaming over a read-only file would take a liberty that writing it
    // does not have.
    if (*exists && access(path.c_str(), W_OK) != 0)
        return false;
    return true;
}

}  // namespace

bool output_file_open(output_file* file, const std::string& path, std::string* reason)
{
    install_cleanup_handlers();
    file->path = path;
    file->target.clear();
    file->temporary.clear();
    file->handle = -1;
    file->slot = -1;
    bool direct = false;
    bool exists = false;
    struct stat replaced;
    if (!plan_output(path, &file->target, &direct, &exists, &replaced)) {
        *reason = reason_of(errno);
        return false;
    }
    if (direct) {
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) {
            *reason = reason_of(errno);
            return false;
        }
        file->handle = fd;
        return true;
    }
    int fd = -1;
    {
        const cleanup_signals_held held;
        fd = create_temporary(file->target, &file->temporary);
        if (fd < 0) {
            *reason = reason_of(errno);
            file->temporary.clear();
            return false;
        }
        file->slot = cleanup_slot_claim(file->temporary, file->target);
    }
    file->handle = fd;
    if (file->slot < 0) {
        output_file_discard(file);
        *reason = reason_of(EMFILE);
        return false;
    }
    if (exists) {
        // The owner too, where this process may give it (as root); the mode
        // after it, since a change of owner clears the set-id bits.
        if (replaced.st_uid != geteuid() || replaced.st_gid != getegid())
            (void)!fchown(fd, replaced.st_uid, replaced.st_gid);
        if (fchmod(fd, replaced.st_mode & 07777) != 0) {
            *reason = reason_of(errno);
            output_file_discard(file);
            return false;
        }
    }
    return true;
}

bool output_file_check(const std::string& path, std::string* reason)
{
    std::string target;
    bool direct = false;
    bool exists = false;
    struct stat replaced;
    if (!plan_output(path, &target, &direct, &exists, &replaced)) {
        *reason = reason_of(errno);
        return false;
    }
    if (direct)
        return true;
    const cleanup_signals_held held;
    std::string temporary;
    const int fd = create_temporary(target, &temporary);
    if (fd < 0) {
        *reason = reason_of(errno);
        return false;
    }
    close(fd);
    unlink(temporary.c_str());
    return true;
}

bool output_file_write(output_file* file, const uint8_t* data, size_t size, std::string* reason)
{
    while (size > 0) {
        const ssize_t written = write(static_cast<int>(file->handle), data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            *reason = reason_of(written < 0 ? errno : ENOSPC);
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool output_file_close(output_file* file, std::string* reason)
{
    const int fd = static_cast<int>(file->handle);
    file->handle = -1;
    // A device or pipe cannot be synced, nor needs it.
    int error = !file->temporary.empty() && fsync(fd) != 0 ? errno : 0;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        *reason = reason_of(error);
    return error == 0;
}

bool output_file_commit(output_file* files, size_t count, size_t* failed, std::string* reason)
{
    for (size_t i = 0; i < count; ++i) {
        if (files[i].slot >= 0)
            s_slots[files[i].slot].state.store(SLOT_COMMITTING);
    }
    for (size_t i = 0; i < count; ++i) {
        output_file& file = files[i];
        if (file.temporary.empty())
            continue;
        if (rename(file.temporary.c_str(), file.target.c_str()) != 0) {
            *failed = i;
            *reason = reason_of(errno);
            for (size_t j = i; j < count; ++j)
                output_file_discard(&files[j]);
            return false;
        }
        cleanup_slot_release(file.slot);
        file.slot = -1;
        file.temporary.clear();
    }
    return true;
}

void output_file_discard(output_file* file)
{
    if (file->handle >= 0)
        close(static_cast<int>(file->handle));
    file->handle = -1;
    if (!file->temporary.empty())
        unlink(file->temporary.c_str());
    file->temporary.clear();
    cleanup_slot_release(file->slot);
    file->slot = -1;
}

void output_file_abandon_all()
{
    s_handlers.fetch_add(1);
    for (cleanup_slot& entry : s_slots) {
        const int state = entry.state.load();
        if (state == SLOT_WRITING)
            unlink(entry.temporary);
        else if (state == SLOT_COMMITTING)
            rename(entry.temporary, entry.target);
    }
}

file_kind file_kind_of(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return FILE_MISSING;
    if (stat(path.c_str(), &info) != 0)
        return FILE_OTHER;
    if (S_ISDIR(info.st_mode))
        return FILE_FOLDER;
    return S_ISREG(info.st_mode) ? FILE_REGULAR : FILE_OTHER;
}

bool input_file_open(input_file* file, const std::string& path, int64_t* size, std::string* reason)
{
    file->handle = -1;
    file->owned = true;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = reason_of(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        *reason = reason_of(EISDIR);
        return false;
    }
    file->handle = fd;
    *size = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? int64_t(info.st_size) : -1;
    return true;
}

void input_file_open_standard_input(input_file* file, int64_t* size)
{
    file->handle = STDIN_FILENO;
    file->owned = false;
    struct stat info;
    *size = fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) ? int64_t(info.st_size) : -1;
}

bool input_file_read(input_file* file, uint8_t* data, size_t count, size_t* got, std::string* reason)
{
    for (;;) {
        const ssize_t read_count = read(static_cast<int>(file->handle), data, count);
        if (read_count < 0 && errno == EINTR)
            continue;
        if (read_count < 0) {
            *reason = reason_of(errno);
            return false;
        }
        *got = static_cast<size_t>(read_count);
        return true;
    }
}

void input_file_close(input_file* file)
{
    if (file->owned && file->handle >= 0)
        close(static_cast<int>(file->handle));
    file->handle = -1;
}

namespace {

// Where `path` leads once links are followed, its folder made absolute.
std::string resolved(const std::string& path)
{
    std::string target;
    bool into_proc = false;
    if (!follow_links(path, &target, &into_proc))
        return path;
    const std::string folder = folder_of(target);
    char* absolute = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (absolute == nullptr)
        return target;
    const std::string result = std::string(absolute) + "/" + target.substr(folder.size());
    free(absolute);
    return result;
}

}  // namespace

bool file_same(const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return resolved(a) == resolved(b);
}

bool file_remove(const std::string& path, std::string* reason)
{
    if (unlink(path.c_str()) == 0)
        return true;
    *reason = reason_of(errno);
    return false;
}

std::string file_name_without_folder(const std::string& path)
{
    return path.substr(folder_of(path).size());
}
