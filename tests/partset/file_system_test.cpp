// The file operations behind every read and write: a name holds its old
// content or the whole new one, links and devices are written through rather
// than replaced, inputs are read whole or refused whole, and names are bytes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_system.h"
#include "scratch.h"
#include "test_support.h"

namespace {

// Runs the file operations in scratch directories and checks what each one leaves on the disk. A
// write goes through output_file_open, output_file_write and output_file_close, then a commit or a
// discard; write_closed does the first three, so that a test can look at the directory before it
// chooses the last. The other tests cover file_same, file_read_whole with its byte_buffer, and the
// texts shown for names and sizes. Failures are compared by their exact reason.
std::vector<uint8_t> bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Gives 0 when stat fails, which matches no file type. stat follows links, so the mode is that of
// the link's target.
mode_t mode_of(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Opens, writes and closes `path`, failing the test on any error.
void write_closed(output_file* file, const std::string& path, const std::string& text)
{
    // A failed ASSERT leaves this helper but not the test that called it.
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
    // Set by chmod because the umask would alter a mode given at creation. The commit has to carry
    // it over to the new content.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    output_file file;
    write_closed(&file, path, "new content");
    EXPECT_EQ(read_file(path), bytes("old"));
    // The two entries are the target and the temporary file beside it.
    EXPECT_EQ(dir.Listing().size(), 2u);
    // With position 0, rfind can match at the start alone, which makes this a prefix test.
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
    // One name has old content to keep and the other does not exist yet; the discard must add
    // neither a target nor a temporary file.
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
    // The target of this link does not exist, so the commit has to create it through the link.
    // Both targets are relative to the directory the links are in.
    ASSERT_EQ(symlink("real/absent", dir.File("dangling").c_str()), 0);
    for (const char* name : {"link", "dangling"}) {
        SCOPED_TRACE(name);
        output_file file;
        write_closed(&file, dir.File(name), name);
        std::string reason;
        size_t failed = 0;
        ASSERT_TRUE(output_file_commit(&file, 1, &failed, &reason)) << reason;
        struct stat info;
        // lstat looks at the link itself; stat would report the file behind it and hide that a
        // link had been replaced.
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
    // The reading end comes first, because opening a pipe for writing waits for a reader.
    // O_NONBLOCK lets this open return while there is no writer.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    output_file file;
    write_closed(&file, path, "through");
    // With no temporary file there is nothing to rename, yet the commit below must still succeed.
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
        // Cleared so that output_file_check has to supply the reason itself.
        reason.clear();
        EXPECT_FALSE(output_file_check(c.path, &reason));
        EXPECT_EQ(reason, c.reason);
    }
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"folder"});
}

TEST(OutputFile, NamesUpToTheLimitGetATemporaryNameThatFits)
{
    ScratchDir dir;
    // The marker .tarnvolde- is 11 bytes long: 240 + 11 = 251 stays within the 255 a name may
    // have, but 249 + 11 = 260 does not, so the longer names cannot be kept whole in the temporary
    // name.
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
        // With a null new action, sigaction reports the current one and changes nothing.
        if (sigaction(signal_number, nullptr, &started) == 0 && started.sa_handler == SIG_IGN) {
            printf("Signal %d is ignored in this process: not tried.\n", signal_number);
            continue;
        }
        // A child process takes the signal, so the test outlives it. The signal comes with the
        // file open and four bytes written. The child reaches its return when the open or the
        // write failed or the signal did not end it, and run.signal then differs.
        const ChildRun run = run_forked([&] {
            output_file file;
            std::string reason;
            if (output_file_open(&file, dir.File("out"), &reason) &&
                output_file_write(&file, bytes("half").data(), 4, &reason))
                raise(signal_number);
            return 0;
        });
        EXPECT_EQ(run.signal, signal_number);
        EXPECT_EQ(dir.Listing(), std::set<std::string>{"out"});
        EXPECT_EQ(read_file(dir.File("out")), bytes("old"));
    }
}

TEST(FileSame, TellsOneFileUnderTwoNamesFromTwoFiles)
{
    ScratchDir dir;
    write_bytes(dir.File("a"), bytes("a"));
    // The content equals that of a, so comparing bytes would give the wrong answer for this pair.
    write_bytes(dir.File("b"), bytes("a"));
    ASSERT_EQ(link(dir.File("a").c_str(), dir.File("hard").c_str()), 0);
    ASSERT_EQ(symlink("a", dir.File("soft").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.File("dangling").c_str()), 0);
    // A hard link shares the file's inode and a soft link leads to it. The name nowhere does not
    // exist, but the dangling link points at it, so writing to either would create the same file.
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
        // The answer must not depend on which name comes first.
        EXPECT_EQ(file_same(c.second, c.first), c.same);
    }
}

TEST(FileReadWhole, AppendsTheWholeFileAfterWhatTheBufferHolds)
{
    ScratchDir dir;
    // Around the reader's block size, and a name that is UTF-8, a stray byte
    // and a control byte.
    for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537},
                        size_t{200000}}) {
        const std::string path = dir.File("d\xC3\xA4t\xC3\xA4 \xFF\x01." + std::to_string(size));
        const std::vector<uint8_t> content = random_bytes(size, size + 1);
        write_bytes(path, content);
        // The two bytes already there would show a read that overwrote or dropped them.
        byte_buffer buffer = buffer_of({0xEE, 0xFF});
        int64_t too_large = 0;
        std::string reason;
        ASSERT_EQ(file_read_whole(path, BYTE_BUFFER_MAX, &buffer, &too_large, &reason), FILE_READ_DONE)
            << reason;
        std::vector<uint8_t> expected{0xEE, 0xFF};
        expected.insert(expected.end(), content.begin(), content.end());
        EXPECT_EQ(bytes_of(buffer), expected) << size;
        byte_buffer_release(&buffer);
    }
}

TEST(FileReadWhole, RefusesWhatCannotBeReadAndLeavesTheBufferAsItWas)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
    write_bytes(dir.File("plain"), bytes("abc"));
    const struct {
        std::string path, reason;
    } cases[] = {
        {dir.File("nothing-here"), "No such file or directory"},
        {dir.File("folder"), "Is a directory"},
        {dir.File("plain") + "/below", "Not a directory"},
    };
    for (const auto& c : cases) {
        byte_buffer buffer = buffer_of({7, 8, 9});
        // Comparing the pointer afterwards shows a reallocation that comparing the bytes would
        // miss.
        const uint8_t* data = buffer.data;
        int64_t too_large = 0;
        std::string reason;
        EXPECT_EQ(file_read_whole(c.path, BYTE_BUFFER_MAX, &buffer, &too_large, &reason), FILE_READ_FAILED);
        EXPECT_EQ(reason, c.reason) << c.path;
        EXPECT_EQ(buffer.data, data);
        EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{7, 8, 9}));
        byte_buffer_release(&buffer);
    }
}

TEST(FileReadWhole, RefusesAnInputOverTheLimitBeforeReadingIt)
{
    ScratchDir dir;
    const std::string at_limit = dir.File("at-limit");
    const std::string over = dir.File("over");
    write_bytes(at_limit, std::vector<uint8_t>(1000, 1));
    write_bytes(over, std::vector<uint8_t>(1001, 2));
    int64_t too_large = 0;
    std::string reason;
    byte_buffer buffer;
    byte_buffer_init(&buffer);
    // The limit is inclusive: 1000 bytes pass and 1001 do not.
    EXPECT_EQ(file_read_whole(at_limit, 1000, &buffer, &too_large, &reason), FILE_READ_DONE);
    EXPECT_EQ(buffer.length, 1000);
    // The buffer is used again below, so the release has to leave it empty, with a capacity of 0.
    byte_buffer_release(&buffer);

    // A regular file is measured, not read: the buffer never grows.
    EXPECT_EQ(file_read_whole(over, 1000, &buffer, &too_large, &reason), FILE_READ_TOO_LARGE);
    EXPECT_EQ(too_large, 1001);
    EXPECT_EQ(buffer.capacity, 0);
    EXPECT_EQ(file_too_large_text(over, too_large, 1000),
              over + " is 1001 bytes, more than the limit of 1000 bytes");
    // This is one byte over 2^30.
    EXPECT_EQ(file_too_large_text("big", 1073741825, BYTE_BUFFER_MAX),
              "big is 1073741825 bytes, more than the limit of 1073741824 bytes (1 GiB)");

    // A pipe has no size: it is refused once it gives more than the limit.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // So few bytes fit in the pipe's own buffer, so the write does not wait for a reader.
    ASSERT_EQ(write(ends[1], std::vector<uint8_t>(1001, 3).data(), 1001), 1001);
    // With the writing end closed, a reader comes to an end instead of waiting for more.
    close(ends[1]);
    const std::string piped = "/dev/fd/" + std::to_string(ends[0]);
    EXPECT_EQ(file_read_whole(piped, 1000, &buffer, &too_large, &reason), FILE_READ_TOO_LARGE);
    // The value -1 stands for an unknown size, and the text below then leaves the size out.
    EXPECT_EQ(too_large, -1);
    // Bytes taken in before the limit was passed must not stay in the buffer's length.
    EXPECT_EQ(buffer.length, 0);
    EXPECT_EQ(file_too_large_text("-", -1, 1000), "- is more than the limit of 1000 bytes");
    close(ends[0]);
    byte_buffer_release(&buffer);
}

TEST(FileNameShown, EscapesWhatIsNoTextAndKeepsTheRest)
{
    // Bytes that are not valid UTF-8 are escaped one by one, with upper-case digits. C0 AF spells
    // a slash in two bytes, which UTF-8 forbids, and ED A0 80 would be U+D800. Control characters
    // are escaped even when the encoding is valid: C2 85 is U+0085, so both of its bytes are
    // shown, and 1B would otherwise start a terminal command.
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
