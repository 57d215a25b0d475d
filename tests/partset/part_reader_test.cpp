// Reading part files: what a file must be before its bytes are trusted, and
// which files a base names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "join_fixture.h"
#include "part_reader.h"
#include "scratch.h"

namespace {

// `size` bytes of a part file: as much of a header as fits, then zeros.
std::vector<uint8_t> part_bytes(size_t size)
{
    const part_header header = {1000, 0x1234, 0, 1};
    // The encoder writes all 16 header bytes, even when fewer are wanted. The buffer is made that
    // much longer and cut down afterwards, so a size of 0 or 15 does not write past its end.
    std::vector<uint8_t> bytes(size + PART_HEADER_SIZE);
    part_header_encode(&header, bytes.data());
    bytes.resize(size);
    return bytes;
}

TEST(PartFileRead, TrustsOnlyARegularFileWithAHeaderAndAPayload)
{
    ScratchDir dir;
    const std::string path = dir.File("part");
    std::vector<uint8_t> not_a_part = part_bytes(100);
    // Changes the case of one letter of the magic and leaves the rest a well-formed part, so the
    // magic alone can be the reason for the refusal.
    not_a_part[0] = 'T';
    const struct {
        const char* what;
        // Puts the thing to be read at the path, which is empty of anything else when this runs.
        std::function<void()> make;
        part_fault fault;
        std::string problem;
    } cases[] = {
        {"missing", [] {}, PART_UNREADABLE, "does not exist"},
        {"folder", [&] { mkdir(path.c_str(), 0700); }, PART_UNREADABLE,
         "is a folder, not a part file"},
        // A pipe with no writer would block a reader that opened it.
        {"pipe", [&] { mkfifo(path.c_str(), 0600); }, PART_UNREADABLE, "is not a regular file"},
        {"device", [&] { symlink("/dev/zero", path.c_str()); }, PART_UNREADABLE,
         "is not a regular file"},
        {"dangling link", [&] { symlink(dir.File("nowhere").c_str(), path.c_str()); },
         PART_UNREADABLE, "is not a regular file"},
        {"empty", [&] { write_bytes(path, {}); }, PART_TOO_SHORT, "is empty"},
        {"15 bytes", [&] { write_bytes(path, part_bytes(PART_HEADER_SIZE - 1)); }, PART_TOO_SHORT,
         "holds only 15 bytes, less than a part header"},
        {"header only", [&] { write_bytes(path, part_bytes(PART_HEADER_SIZE)); }, PART_NO_PAYLOAD,
         "holds a part header and no payload"},
        {"wrong magic", [&] { write_bytes(path, not_a_part); }, PART_BAD_MAGIC,
         "has the wrong magic: it is not a part file"},
        {"largest part file", [&] { write_bytes(path, part_bytes(PART_FILE_MAX)); }, PART_SOUND, ""},
        {"one byte more", [&] { write_bytes(path, part_bytes(PART_FILE_MAX + 1)); }, PART_TOO_LARGE,
         "is larger than any part file (1048576 bytes at most)"},
        // Sparse: only what fits a part file may be read of it.
        {"4 GiB", [&] { write_bytes(path, part_bytes(100)); cut_file(path, off_t(4) << 30); },
         PART_TOO_LARGE, "is larger than any part file (1048576 bytes at most)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left. For a link, remove takes away the link and not its
        // target; without this step a later write to the path could go through the link.
        remove(path.c_str());
        c.make();
        const part_file file = part_file_read(path);
        EXPECT_EQ(file.name, path);
        EXPECT_EQ(file.fault, c.fault);
        EXPECT_EQ(file.problem, c.problem);
        // One byte beyond the maximum is enough to know that a file is too large. The 4 GiB case
        // relies on this bound to stay small in memory.
        EXPECT_LE(file.bytes.size(), size_t(PART_FILE_MAX) + 1);
        // Holds for one case, the file of exactly 1048576 bytes, which shows that the limit itself
        // is still allowed and that the file is read to its end.
        if (c.fault == PART_SOUND) {
            EXPECT_EQ(file.header.input_length, 1000u);
            EXPECT_EQ(file.bytes.size(), size_t(PART_FILE_MAX));
        }
    }
}

// Keeps the order of the files, so the comparison below also checks that parts are read by rising
// number.
std::vector<std::string> names_of(const part_set& set)
{
    std::vector<std::string> names;
    for (const part_file& file : set.files)
        names.push_back(file.name);
    return names;
}

TEST(PartSetReadBase, ReadsTheFirstPartAndThenAsManyAsItsHeaderCounts)
{
    const PartFiles& parts = four_part_set().parts;
    const PartFiles& other = two_part_set().parts;
    const struct {
        const char* what;
        std::function<void(const std::string& base)> arrange;
        std::vector<std::string> read;  // suffixes
    } cases[] = {
        {"the whole set", [&](const std::string& base) { write_part_set(base, parts); },
         {".01", ".02", ".03", ".04"}},
        // The writer leaves the higher parts of an earlier, larger set.
        {"a leftover fifth part",
         [&](const std::string& base) {
             write_part_set(base, parts);
             // This part belongs to a set of two. The first header counts 4, so reading stops at
             // .04 and the stray file does not turn a good set into a mixed one.
             write_bytes(base + ".05", other[1]);
         },
         {".01", ".02", ".03", ".04"}},
        // The others' count is read on to, so that they can outvote the first.
        {"a first part that counts too few",
         [&](const std::string& base) {
             write_part_set(base, parts);
             // Byte 15 is the count, and the mask 0x04 ^ 0x02 is 0x06, which turns 4 into 2. Going
             // by the first part alone, .03 and .04 would be left out.
             flip_byte(base + ".01", 15, 0x04 ^ 0x02);
         },
         {".01", ".02", ".03", ".04"}},
        {"a missing middle part",
         [&](const std::string& base) {
             write_part_set(base, parts);
             // A gap does not end the reading: .03 and .04 are still taken up, so the set arrives
             // with one part missing and not with three.
             remove((base + ".02").c_str());
         },
         {".01", ".03", ".04"}},
        {"no first part",
         [&](const std::string& base) {
             write_part_set(base, parts);
             // Nothing is read without .01, even though the other three are there and each gives
             // the count.
             remove((base + ".01").c_str());
         },
         {}},
        // Without a sound first part there is no count to go by.
        {"an empty first part",
         [&](const std::string& base) {
             write_part_set(base, parts);
             // The empty file stays in the list, so its fault can still be reported, but the parts
             // after it are not looked for.
             cut_file(base + ".01", 0);
         },
         {".01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, since a leftover such as .05 would otherwise be found by the
        // next one.
        ScratchDir dir;
        const std::string base = dir.File("set");
        c.arrange(base);
        part_set set;
        part_set_read_base(&set, base);
        EXPECT_TRUE(set.by_base);
        EXPECT_EQ(set.base, base);
        std::vector<std::string> expected;
        for (const std::string& suffix : c.read)
            expected.push_back(base + suffix);
        EXPECT_EQ(names_of(set), expected);
    }
}

}  // namespace
