// The file operations behind every output: a name holds its old content or
// the whole new one, links and devices are written through rather than
// replaced, and names are bytes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "file_system.h"
#include "scratch.h"
#include "test_support.h"

namespace {

std::vector<uint8_t> bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

mode_t mode_of(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Opens, writes and closes `path`, failing the test on any error.
void write_closed(output_file* file, const std::string& path, const std::string& text)
{
    std::string reason;
    ASSERT_TRUE(output_file_open(file, path, &reason)) << reason;
    ASSERT_TRUE(output_file_write(file, bytes(text).data(), text.size(), &reason)) << reason;
    ASSERT_TRUE(output_file_close(file, &reason)) << reason;
}

TEST(OutputFile, TheNameKeepsItsOldContentUntilTheCommit)
{
    ScratchDir dir;
    const std::string path = dir.File("out");
    write_bytes(path, bytes("old"));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    output_file file;
    write_closed(&file, path, "new content");
    EXPECT_EQ(read_file(path), bytes("old"));
    EXPECT_EQ(dir.Listing().size(), 2u);
    EXPECT_EQ(file.temporary.rfind(path + ".tarnvolde-", 0), 0u) << file.temporary;

    std::string reason;
    size_t failed = 0;
    ASSERT_TRUE(output_file_commit(&file, 1, &failed, &reason)) << reason;
    EXPECT_EQ(read_file(path), bytes("new content"));
    EXPECT_EQ(mode_of(path) & 07777, 0640u);
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"out"});
}

TEST(OutputFile, ADiscardedFileLeavesNothingAndTheOldContent)
{
    ScratchDir dir;
    write_bytes(dir.File("kept"), bytes("old"));
    for (const char* name : {"kept", "new"}) {
        SCOPED_TRACE(name);
        output_file file;
        write_closed(&file, dir.File(name), "never seen");
        output_file_discard(&file);
        EXPECT_EQ(dir.Listing(), std::set<std::string>{"kept"});
    }
    EXPECT_EQ(read_file(dir.File("kept")), bytes("old"));
}

TEST(OutputFile, LinksAreFollowedAndStayLinks)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.File("real").c_str(), 0700), 0);
    write_bytes(dir.File("real/file"), bytes("old"));
    ASSERT_EQ(symlink("real/file", dir.File("link").c_str()), 0);
    ASSERT_EQ(symlink("real/absent", dir.File("dangling").c_str()), 0);
    for (const char* name : {"link", "dangling"}) {
        SCOPED_TRACE(name);
        output_file file;
        write_closed(&file, dir.File(name), name);
        std::string reason;
        size_t failed = 0;
        ASSERT_TRUE(output_file_commit(&file, 1, &failed, &reason)) << reason;
        struct stat info;
        ASSERT_EQ(lstat(dir.File(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(read_file(dir.File(name)), bytes(name));
    }
    EXPECT_EQ(dir.Listing("real"), (std::set<std::string>{"file", "absent"}));
}

TEST(OutputFile, APipeIsWrittenDirectly)
{
    ScratchDir dir;
    const std::string path = dir.File("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    output_file file;
    write_closed(&file, path, "through");
    EXPECT_TRUE(file.temporary.empty());
    std::string reason;
    size_t failed = 0;
    ASSERT_TRUE(output_file_commit(&file, 1, &failed, &reason)) << reason;
    char got[16] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 7);
    EXPECT_EQ(std::string(got), "through");
    close(reader);
    EXPECT_TRUE(S_ISFIFO(mode_of(path)));
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"pipe"});
}

TEST(OutputFile, WhatCannotBeWrittenSaysWhyAndCreatesNothing)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.File("folder"), "Is a directory"},
        {dir.File("missing/out"), "No such file or directory"},
        {dir.File(std::string(256, 'n')), "File name too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        output_file file;
        std::string reason;
        EXPECT_FALSE(output_file_open(&file, c.path, &reason));
        EXPECT_EQ(reason, c.reason);
        reason.clear();
        EXPECT_FALSE(output_file_check(c.path, &reason));
        EXPECT_EQ(reason, c.reason);
    }
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"folder"});
}

TEST(OutputFile, NamesUpToTheLimitGetATemporaryNameThatFits)
{
    ScratchDir dir;
    for (size_t length : {240u, 249u, 255u}) {
        SCOPED_TRACE(length);
        const std::string path = dir.File(std::string(length, 'x'));
        std::string reason;
        EXPECT_TRUE(output_file_check(path, &reason)) << reason;
        output_file file;
        write_closed(&file, path, "fits");
        size_t failed = 0;
        ASSERT_TRUE(output_file_commit(&file, 1, &failed, &reason)) << reason;
        EXPECT_EQ(read_file(path), bytes("fits"));
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
}

TEST(OutputFile, ASignalRemovesTheTemporaryFileAndStillEndsTheProcess)
{
    ScratchDir dir;
    write_bytes(dir.File("out"), bytes("old"));
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        SCOPED_TRACE(signal_number);
        // A signal the process was started ignoring (nohup, a shell's
        // background job) stays ignored, as it would for the program.
        struct sigaction started;
        if (sigaction(signal_number, nullptr, &started) == 0 && started.sa_handler == SIG_IGN) {
            printf("Signal %d is ignored in this process: not tried.\n", signal_number);
            continue;
        }
        const pid_t child = fork();
        if (child == 0) {
            output_file file;
            std::string reason;
            if (output_file_open(&file, dir.File("out"), &reason) &&
                output_file_write(&file, bytes("half").data(), 4, &reason))
                raise(signal_number);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(dir.Listing(), std::set<std::string>{"out"});
        EXPECT_EQ(read_file(dir.File("out")), bytes("old"));
    }
}

TEST(FileSame, TellsOneFileUnderTwoNamesFromTwoFiles)
{
    ScratchDir dir;
    write_bytes(dir.File("a"), bytes("a"));
    write_bytes(dir.File("b"), bytes("a"));
    ASSERT_EQ(link(dir.File("a").c_str(), dir.File("hard").c_str()), 0);
    ASSERT_EQ(symlink("a", dir.File("soft").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.File("dangling").c_str()), 0);
    const struct {
        std::string first, second;
        bool same;
    } cases[] = {
        {dir.File("a"), dir.File("a"), true},
        {dir.File("a"), dir.Path() + "/./a", true},
        {dir.File("a"), dir.File("hard"), true},
        {dir.File("a"), dir.File("soft"), true},
        {dir.File("a"), dir.File("b"), false},
        {dir.File("nowhere"), dir.File("dangling"), true},
        {dir.File("nowhere"), dir.File("elsewhere"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        EXPECT_EQ(file_same(c.first, c.second), c.same);
        EXPECT_EQ(file_same(c.second, c.first), c.same);
    }
}

TEST(FileNameShown, EscapesWhatIsNoTextAndKeepsTheRest)
{
    const struct {
        std::string name, shown;
    } cases[] = {
        {"plain/name.prg", "plain/name.prg"},
        {"Teile-\xC3\x9F \xE2\x82\xAC", "Teile-\xC3\x9F \xE2\x82\xAC"},
        {"x\xE4.prg", "x\\xE4.prg"},                 // Latin-1
        {"cut\xE2\x82", "cut\\xE2\\x82"},            // a sequence cut short
        {"\xC0\xAF", "\\xC0\\xAF"},                  // an overlong slash
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},         // a surrogate
        {"line\nbreak\x1B[2J", "line\\x0Abreak\\x1B[2J"},
        {"c1\xC2\x85", "c1\\xC2\\x85"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file_name_shown(c.name), c.shown) << c.name;
}

}  // namespace
