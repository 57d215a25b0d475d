// The commands under faults: a file size limit that makes a part short, a
// signal while a part is being written, outputs that are the input, a
// device or a link, names that are no text. Each case runs one command in
// a folder laid out afresh and compares what the folder holds afterwards
// with what it held before: nothing may change but what the command is
// meant to change, and a replaced file keeps its permission bits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "commands.h"
#include "scratch.h"
#include "test_support.h"

namespace {

// The test hook: in a child that sets them, the first write to the
// temporary file of `s_signal_file` (a name in the current folder) writes
// half its bytes and then raises `s_signal`, as a signal from outside
// would arrive while the part is being written.
const char* s_signal_file = nullptr;
int s_signal = 0;

bool is_temporary_of(int fd, const char* name)
{
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = 0;
    const char* file = strrchr(target, '/');
    const std::string mark = std::string(name) + ".tarnvolde-";
    return file != nullptr && strncmp(file + 1, mark.c_str(), mark.size()) == 0;
}

}  // namespace

// The program's own calls of write(), those of the file layer under the
// commands included, come here rather than to the C library.
extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    if (s_signal != 0 && size > 1 && is_temporary_of(fd, s_signal_file)) {
        syscall(SYS_write, fd, data, size / 2);
        raise(s_signal);
    }
    return syscall(SYS_write, fd, data, size);
}

namespace {

enum fault_kind {
    NO_FAULT,
    SIZE_LIMIT,         // a file cannot grow past 55 KiB, and SIGXFSZ is ignored: writes fail
    SIZE_LIMIT_SIGNAL,  // the same with SIGXFSZ left to end the process, as `ulimit -f` does
    SIGNAL_WHILE_WRITING,
};

struct fault {
    fault_kind kind;
    int signal_number;  // for SIGNAL_WHILE_WRITING: the signal, and the file it comes in
    const char* file;
};

const fault NONE = {NO_FAULT, 0, nullptr};
const fault FULL = {SIZE_LIMIT, 0, nullptr};
const fault FULL_SIGNAL = {SIZE_LIMIT_SIGNAL, 0, nullptr};
fault signal_in(int signal_number, const char* file)
{
    return {SIGNAL_WHILE_WRITING, signal_number, file};
}

// The exit status as a shell gives it: a process ended by a signal has 128
// plus the signal's number.
int ended_by(int signal_number)
{
    return 128 + signal_number;
}

struct CommandRun {
    int status;
    std::string output;  // standard output, then standard error
};

// Runs the command `args[0]` with the rest of `args` in the folder `dir`, in
// a child process with `injected`.
CommandRun run_command(const std::string& dir, const std::vector<std::string>& args,
                       const fault& injected)
{
    ChildSetup setup;
    setup.dir = dir;
    setup.prepare = [&injected] {
        // A process that SIGXFSZ ends would otherwise leave a core file.
        const rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        // The signals as a process started from a terminal has them, also
        // where the test runs in the background or under nohup.
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ})
            signal(signal_number, SIG_DFL);
        if (injected.kind == SIZE_LIMIT || injected.kind == SIZE_LIMIT_SIGNAL) {
            const rlimit limit = {55 << 10, 55 << 10};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, injected.kind == SIZE_LIMIT ? SIG_IGN : SIG_DFL);
        }
        if (injected.kind == SIGNAL_WHILE_WRITING) {
            s_signal_file = injected.file;
            s_signal = injected.signal_number;
        }
    };
    const ChildRun child = run_forked(
        [&args] {
            const std::map<std::string, int (*)(int, char**)> commands = {
                {"split", split_command},   {"crunch", crunch_command}, {"decrunch", decrunch_command},
                {"join", join_command},     {"info", info_command},
            };
            std::vector<std::string> arguments = args;
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(&argument[0]);
            argv.push_back(nullptr);
            return commands.at(args[0])(int(args.size()), argv.data());
        },
        setup);
    CommandRun run = {child.signal != 0 ? ended_by(child.signal) : child.status, child.out + child.err};
    return run;
}

// What one name in a folder is: its type, permission bits and device, and
// its content (a file's bytes, a link's target).
struct entry {
    mode_t mode;
    dev_t device;
    std::string content;
    bool operator==(const entry& other) const
    {
        return mode == other.mode && device == other.device && content == other.content;
    }
};

std::map<std::string, entry> listing(const ScratchDir& dir)
{
    std::map<std::string, entry> entries;
    for (const std::string& name : dir.Listing()) {
        const std::string path = dir.File(name);
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        entry e = {info.st_mode, S_ISCHR(info.st_mode) ? info.st_rdev : 0, ""};
        if (S_ISREG(info.st_mode)) {
            const std::vector<uint8_t> bytes = read_file(path);
            e.content.assign(bytes.begin(), bytes.end());
        } else if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = readlink(path.c_str(), target, sizeof target);
            e.content.assign(target, size_t(length > 0 ? length : 0));
        }
        entries[name] = e;
    }
    return entries;
}

const char LATIN1_NAME[] = "x\xE4.prg";   // "xä.prg" in Latin-1: no UTF-8
const char UTF8_TWIN[] = "x\xC3\xA4.prg";  // the same letters in UTF-8
const std::string LONG_BASE(252, 'b');    // its parts' names take 255 bytes

std::vector<uint8_t> latin1_content()
{
    return random_bytes(2000, 4);
}

// The folder every case starts from: an earlier set of three parts of
// old.prg, a larger new.prg that makes three parts as well, a small file
// of one part, and beside them a file with a Latin-1 name and its UTF-8
// twin (each with its own one-part set), links, a folder and, where this
// process may make one, a device.
class Folder {
public:
    Folder()
    {
        static const std::map<std::string, std::vector<uint8_t>> files = made_files();
        for (const auto& file : files)
            write_bytes(m_dir.File(file.first), file.second);
        EXPECT_EQ(chmod(m_dir.File("set.01").c_str(), 0640), 0);
        EXPECT_EQ(chmod(m_dir.File("out.tvc").c_str(), 0600), 0);
        EXPECT_EQ(symlink("small.prg", m_dir.File("small-link").c_str()), 0);
        EXPECT_EQ(symlink("out.tvc", m_dir.File("out-link").c_str()), 0);
        EXPECT_EQ(symlink("/proc/self/fd/1", m_dir.File("stdout").c_str()), 0);
        EXPECT_EQ(mkdir(m_dir.File("folder").c_str(), 0755), 0);
        if (mknod(m_dir.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
            EXPECT_EQ(symlink("null", m_dir.File("null-link").c_str()), 0);
        }
    }
    const ScratchDir& Dir() const { return m_dir; }

private:
    static std::map<std::string, std::vector<uint8_t>> made_files()
    {
        ScratchDir dir;
        const std::map<std::string, std::vector<uint8_t>> inputs = {
            {"old.prg", random_bytes(120000, 1)}, {"new.prg", random_bytes(120000, 2)},
            {"small.prg", random_bytes(1000, 3)},  {LATIN1_NAME, latin1_content()},
            {UTF8_TWIN, random_bytes(3000, 5)},    {"out.tvc", random_bytes(10, 6)},
        };
        for (const auto& input : inputs)
            write_bytes(dir.File(input.first), input.second);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"split", "old.prg", "set", "--first", "50", "--next", "60"},
              {"split", LATIN1_NAME}, {"split", UTF8_TWIN}}) {
            const CommandRun run = run_command(dir.Path(), args, NONE);
            EXPECT_EQ(run.status, 0) << run.output;
        }
        std::map<std::string, std::vector<uint8_t>> files;
        for (const std::string& name : dir.Listing())
            files[name] = read_file(dir.File(name));
        return files;
    }

    ScratchDir m_dir;
};

// The restored content of `name`: a part set's input when name.01 exists,
// else the file itself.
std::vector<uint8_t> restored(const ScratchDir& dir, const std::string& name)
{
    if (!file_exists(dir.File(name + ".01")))
        return read_file(dir.File(name));
    return decrunched(joined_payloads(read_part_files(dir.File(name))));
}

// Whether `text` holds `pattern`, in which '*' stands for any text.
bool holds(const std::string& text, const std::string& pattern)
{
    size_t at = 0;
    size_t start = 0;
    for (size_t star; (star = pattern.find('*', start)) != std::string::npos; start = star + 1) {
        at = text.find(pattern.substr(start, star - start), at);
        if (at == std::string::npos)
            return false;
        at += star - start;
    }
    return text.find(pattern.substr(start), at) != std::string::npos;
}

struct fault_case {
    const char* what;
    std::vector<std::string> args;  // the command and its arguments, names relative to the folder
    fault injected;
    int status;
    std::string message;  // what the output holds ('*' for any text), "" when not checked
    std::set<std::string> rewritten;  // names that may change or appear
    std::set<std::string> removed;    // names that must go
    // A name (a part set's base or a file) whose content must afterwards be
    // that of the second name, or empty.
    std::pair<std::string, std::string> restores;
};

std::vector<fault_case> fault_cases(bool devices)
{
    const std::vector<std::string> split_new = {"split", "new.prg", "set", "--first", "50",
                                                "--next", "60"};
    const std::vector<uint8_t> latin1_input = latin1_content();
    const auto with = [](std::vector<std::string> args, const std::string& extra) {
        args.push_back(extra);
        return args;
    };
    const std::string refused = " is the input file ";
    std::vector<fault_case> cases = {
        // A set is written whole or not at all: the earlier one stays.
        {"size limit in .02", split_new, FULL, 1,
         "Error: Write to set.02 failed\nReason: File too large\n", {}, {}, {}},
        {"size limit in the first image", with(split_new, "--d64"), FULL, 1,
         "Error: Write to set.01.d64 failed\nReason: File too large\n", {}, {}, {}},
        {"size limit ends the process", split_new, FULL_SIGNAL, ended_by(SIGXFSZ), "", {}, {}, {}},
        {"SIGTERM in .02", split_new, signal_in(SIGTERM, "set.02"), ended_by(SIGTERM), "", {}, {},
         {}},
        {"SIGINT in .02", split_new, signal_in(SIGINT, "set.02"), ended_by(SIGINT), "", {}, {}, {}},
        {"SIGHUP in .03", split_new, signal_in(SIGHUP, "set.03"), ended_by(SIGHUP), "", {}, {}, {}},
        {"SIGTERM in an image", with(split_new, "--d64"), signal_in(SIGTERM, "set.02.d64"),
         ended_by(SIGTERM), "", {}, {}, {}},
        {"size limit in join's output", {"join", "out.tvc", "set"}, FULL, 1,
         "tarnvolde-cli join: cannot write out.tvc: File too large\n", {}, {}, {}},
        {"size limit ends join", {"join", "out.tvc", "set"}, FULL_SIGNAL, ended_by(SIGXFSZ), "", {},
         {}, {}},
        {"SIGTERM in crunch's output", {"crunch", "-q", "small.prg", "out.tvc"},
         signal_in(SIGTERM, "out.tvc"), ended_by(SIGTERM), "", {}, {}, {}},
        {"a new set over a larger one", {"split", "small.prg", "set"}, NONE, 0,
         "Removed set.02 of an earlier set\nRemoved set.03 of an earlier set\n", {"set.01"},
         {"set.02", "set.03"}, {"set", "small.prg"}},
        {"a full new set over the earlier one", split_new, NONE, 0,
         "Writing 51200 of * bytes to set.01...\nWriting 61440 of * bytes to set.02...\nWriting * "
         "bytes to set.03...\n",
         {"set.01", "set.02", "set.03"}, {}, {"set", "new.prg"}},
        // Outputs that are the input, followed through links.
        {"join over its part", {"join", "set.01", "set"}, NONE, 1,
         "tarnvolde-cli join: the output set.01" + refused + "set.01; choose another name\n", {},
         {}, {}},
        {"crunch over its input", {"crunch", "old.prg", "old.prg"}, NONE, 1,
         "tarnvolde-cli crunch: the output old.prg" + refused + "old.prg", {}, {}, {}},
        {"crunch through a link to its input", {"crunch", "small-link", "small.prg"}, NONE, 1,
         "the output small.prg" + refused + "small-link", {}, {}, {}},
        {"decrunch over its input", {"decrunch", "out.tvc", "./out.tvc"}, NONE, 1,
         "tarnvolde-cli decrunch: the output ./out.tvc" + refused + "out.tvc", {}, {}, {}},
        {"split over its input", {"split", "set.01", "set"}, NONE, 1,
         "Error: set.01 is the input file; the parts must not replace it\n", {}, {}, {}},
        // Links are followed and stay; what is not a regular file is written into.
        {"crunch through a link", {"crunch", "-q", "small.prg", "out-link"}, NONE, 0, "",
         {"out.tvc"}, {}, {}},
        {"join to the standard output's link", {"join", "stdout", LATIN1_NAME}, NONE, 0,
         std::string(latin1_input.begin(), latin1_input.end()), {}, {}, {}},
        // Names are bytes: the Latin-1 name is read, never its twin.
        {"split of a Latin-1 name", {"split", LATIN1_NAME}, NONE, 0,
         "Input:  x\\xE4.prg\nOutput: x\\xE4.prg.xx\n", {std::string(LATIN1_NAME) + ".01"}, {},
         {LATIN1_NAME, LATIN1_NAME}},
        {"join of a Latin-1 base", {"join", "out\xFF", LATIN1_NAME}, NONE, 0, "", {"out\xFF"}, {},
         {"out\xFF", LATIN1_NAME}},
        {"info of a Latin-1 base", {"info", LATIN1_NAME}, NONE, 0,
         "x\\xE4.prg.01: part 1 of 1, ", {}, {}, {}},
        {"disk names outside PETSCII", {"split", "small.prg", "Disk \xC3\xA4\xE2\x82\xAC", "--d64"},
         NONE, 0,
         "Writing disk image Disk \xC3\xA4\xE2\x82\xAC.01.d64 (disk \"DISK A- 01\", file "
         "\"DISK A-.01\", joiner \"TVJOIN\", ",
         {"Disk \xC3\xA4\xE2\x82\xAC.01", "Disk \xC3\xA4\xE2\x82\xAC.01.d64"}, {}, {}},
        {"names at the length limit", {"split", "small.prg", LONG_BASE}, NONE, 0, "",
         {LONG_BASE + ".01"}, {}, {LONG_BASE, "small.prg"}},
        // Every cannot-open says why, and split finds it before the crunch.
        {"a missing input", {"split", "absent.prg", "set"}, NONE, 1,
         "Can't open file \"absent.prg\" for input.\nReason: No such file or directory\n", {}, {},
         {}},
        {"a folder as input", {"crunch", "folder", "x.tvc"}, NONE, 1, "Is a directory", {}, {}, {}},
        {"a missing output folder", {"split", "new.prg", "absent/set"}, NONE, 1,
         "Output: absent/set.xx\nError: Cannot open absent/set.01 for writing\n"
         "Reason: No such file or directory\n",
         {}, {}, {}},
        {"a folder as output", {"join", "folder", "set"}, NONE, 1,
         "tarnvolde-cli join: cannot open folder for writing: Is a directory\n", {}, {}, {}},
    };
    if (devices) {
        cases.push_back({"join to a device", {"join", "null", "set"}, NONE, 0, "", {}, {}, {}});
        cases.push_back(
            {"join to a link to a device", {"join", "null-link", "set"}, NONE, 0, "", {}, {}, {}});
    }
    return cases;
}

TEST(CliFaults, NoFaultLosesOrReplacesAFileItShouldNot)
{
    const bool devices = Folder().Dir().Listing().count("null") == 1;
    if (!devices)
        printf("No device nodes can be made here: the cases that write into one are left out.\n");
    for (const fault_case& c : fault_cases(devices)) {
        SCOPED_TRACE(c.what);
        const Folder folder;
        const ScratchDir& dir = folder.Dir();
        const std::map<std::string, entry> before = listing(dir);
        const CommandRun run = run_command(dir.Path(), c.args, c.injected);
        EXPECT_EQ(run.status, c.status) << run.output;
        if (!c.message.empty()) {
            EXPECT_TRUE(holds(run.output, c.message)) << run.output;
        }
        const std::map<std::string, entry> after = listing(dir);
        for (const auto& old : before) {
            const std::string& name = old.first;
            const auto now = after.find(name);
            if (c.removed.count(name) != 0) {
                EXPECT_TRUE(now == after.end()) << name << " is still there";
            } else if (now == after.end()) {
                ADD_FAILURE() << name << " is gone";
            } else if (c.rewritten.count(name) == 0) {
                EXPECT_TRUE(now->second == old.second) << name << " has changed";
            } else {
                EXPECT_EQ(now->second.mode, old.second.mode) << name << " has another mode";
            }
        }
        for (const auto& now : after) {
            EXPECT_TRUE(before.count(now.first) != 0 || c.rewritten.count(now.first) != 0)
                << now.first << " is left";
        }
        for (const std::string& name : c.rewritten)
            EXPECT_TRUE(after.count(name) != 0) << name << " is not written";
        if (!c.restores.first.empty()) {
            EXPECT_TRUE(restored(dir, c.restores.first) == read_file(dir.File(c.restores.second)))
                << c.restores.first << " does not hold " << c.restores.second;
        }
    }
}

}  // namespace
