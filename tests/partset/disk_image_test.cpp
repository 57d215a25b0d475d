// Disk images checked by tools made for the format (cbmconvert extracts the
// file, cc1541 validates a 1541 image) and by a reader of our own for what
// they cannot see: every block in use allocated in the BAM exactly once, and
// the free counts right.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli_run.h"
#include "disk_image.h"
#include "scratch.h"
#include "test_support.h"

namespace {

// Builds disk images through disk_image_build or the program's split, then judges them by means
// other than the code that made them. sectors_on and offset_of turn a Layout's track and sector
// numbers into byte offsets, used_blocks walks the directory and the file chains, bam_track
// decodes the allocation map, and expect_consistent_bam compares the two block by block. The tests
// then hand images to outside tools through run, or damage, lengthen and join them to see which
// ones are accepted.
struct Layout {
    disk_kind kind;
    int tracks;
    int directory_track;
    int blocks_free_when_empty;
};

// The last figure is the sum of all sectors less those of the directory track: 17*21 + 7*19 + 6*18
// + 5*17 = 683, less the 19 on track 18, is 664. For the D81 it is 80*40 less 40.
const Layout D64_LAYOUT = {DISK_D64, 35, 18, 664};
const Layout D81_LAYOUT = {DISK_D81, 80, 40, 3160};

int sectors_on(const Layout& l, int track)
{
    if (l.kind == DISK_D81)
        return 40;
    return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17;
}

// Sectors lie in track order without gaps, 256 bytes each; tracks count from 1 and sectors from 0.
// Block 18/0 of a D64 has 17 * 21 = 357 sectors before it, so it starts at 91392. The caller must
// pass a block the disk has.
size_t offset_of(const Layout& l, int track, int sector)
{
    size_t index = 0;
    for (int t = 1; t < track; ++t)
        index += static_cast<size_t>(sectors_on(l, t));
    return (index + static_cast<size_t>(sector)) * 256;
}

// The BAM's view of one track: its free count and which sectors are free.
struct BamTrack {
    int free_count;
    std::vector<bool> free;
};

BamTrack bam_track(const Layout& l, const std::vector<uint8_t>& image, int track)
{
    const uint8_t* entry;
    if (l.kind == DISK_D64) {
        // An entry is a free count and three bitmap bytes. Track 1's entry is at byte 4, so the
        // track number is used without taking 1 off.
        entry = &image[offset_of(l, 18, 0) + 4 * static_cast<size_t>(track)];
    } else {
        // Block 40/1 maps tracks 1 to 40 and block 40/2 tracks 41 to 80. Entries of six bytes, a
        // count and five bitmap bytes, start at 0x10 in both, so track 41 is the first entry of
        // the second block.
        const int half = track <= 40 ? 0 : 1;
        entry = &image[offset_of(l, 40, 1 + half) + 0x10 + 6 * static_cast<size_t>((track - 1) % 40)];
    }
    BamTrack result{entry[0], {}};
    // A set bit means free, lowest bit first: sector 10 is bit 2 of entry[2].
    for (int s = 0; s < sectors_on(l, track); ++s)
        result.free.push_back((entry[1 + s / 8] >> (s % 8) & 1) != 0);
    return result;
}

// Every block the image uses: the directory track's own blocks and the
// chain of every file in the first directory block, each counted; every
// file's entry must give its chain's length.
std::map<std::pair<int, int>, int> used_blocks(const Layout& l, const std::vector<uint8_t>& image,
                                               int* file_blocks, const std::string& what)
{
    // Counts rather than a set, so that a block reached from two chains shows as 2.
    std::map<std::pair<int, int>, int> used;
    const int system_blocks = l.kind == DISK_D64 ? 2 : 4;  // header/BAM and the first directory block
    for (int s = 0; s < system_blocks; ++s)
        used[{l.directory_track, s == 1 && l.kind == DISK_D64 ? 1 : s}] += 1;
    const size_t directory = offset_of(l, l.directory_track, l.kind == DISK_D64 ? 1 : 3);
    *file_blocks = 0;
    for (size_t entry = directory; entry < directory + 256; entry += 32) {
        if (image[entry + 2] == 0)
            continue;
        int track = image[entry + 3];
        int sector = image[entry + 4];
        int blocks = 0;
        // A link to track 0 ends the chain. The bound of 4000 is above the 3160 blocks of the
        // larger disk, so it stops a loop without cutting a valid chain short.
        while (track != 0 && blocks < 4000) {
            used[{track, sector}] += 1;
            blocks += 1;
            // The first two bytes of a block name the next one, which leaves 254 for data.
            const size_t block = offset_of(l, track, sector);
            track = image[block];
            sector = image[block + 1];
        }
        // The length is stored low byte first: 664 blocks are 0x98, then 0x02.
        EXPECT_EQ(image[entry + 30] | image[entry + 31] << 8, blocks) << what;
        *file_blocks += blocks;
    }
    return used;
}

// A used block marked free and an unused block marked taken both fail. A block used twice ends the
// check at once, because ASSERT returns from this function; the other mismatches are gathered.
void expect_consistent_bam(const Layout& l, const std::vector<uint8_t>& image, const std::string& what)
{
    int file_blocks = 0;
    const std::map<std::pair<int, int>, int> used = used_blocks(l, image, &file_blocks, what);
    int free_outside_directory = 0;
    for (int t = 1; t <= l.tracks; ++t) {
        const BamTrack bam = bam_track(l, image, t);
        int free_here = 0;
        for (int s = 0; s < sectors_on(l, t); ++s) {
            const auto found = used.find({t, s});
            const int uses = found == used.end() ? 0 : found->second;
            ASSERT_LE(uses, 1) << what << ": block " << t << "/" << s << " used twice";
            EXPECT_EQ(bam.free[static_cast<size_t>(s)], uses == 0) << what << ": block " << t << "/" << s;
            free_here += bam.free[static_cast<size_t>(s)] ? 1 : 0;
        }
        EXPECT_EQ(bam.free_count, free_here) << what << ": free count of track " << t;
        // The directory track's spare sectors are checked too, but stay out of the total because
        // blocks_free_when_empty leaves that track out. A D64 holding 143360 bytes uses 565 blocks
        // and must have 99 left.
        if (t != l.directory_track)
            free_outside_directory += free_here;
    }
    EXPECT_EQ(free_outside_directory, l.blocks_free_when_empty - file_blocks) << what;
}

int run(const std::string& command)
{
    int status = -1;
    shell_output(command, &status);
    return status;
}

bool have_tool(const char* name)
{
    // The shell's lookup gives status 0 when it finds the name; the tool itself is not run.
    return run(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

// The one file cbmconvert finds on the image, byte for byte.
std::vector<uint8_t> extracted_by_cbmconvert(const std::string& image_path, const ScratchDir& dir)
{
    const std::string out = dir.File("extracted");
    run("mkdir -p '" + out + "'");
    // The tool runs inside the directory so that what it extracts lands there, which means
    // image_path has to be absolute.
    EXPECT_EQ(run("cd '" + out + "' && cbmconvert -N -d '" + image_path + "' >/dev/null 2>&1"), 0);
    std::string name = shell_output("ls '" + out + "'");
    if (name.empty())
        return {};
    // ls prints one name per line into a pipe. Disk 1 of a split also holds the joiner; the first
    // name in ls's order is taken, and that has to be the part file.
    name.resize(name.find('\n'));
    const std::vector<uint8_t> bytes = read_file(out + "/" + name);
    // Without this the next image's listing would include this one's file.
    run("rm -rf '" + out + "'");
    return bytes;
}

TEST(DiskImage, EveryImageHoldsItsFileAndAConsistentBam)
{
    ASSERT_TRUE(have_tool("cbmconvert") && have_tool("cc1541"))
        << "cbmconvert and cc1541 come with scripts/install-deps";
    struct Case {
        const Layout* layout;
        uint32_t size;
    };
    // The sizes sit at the edges of a block's 254 data bytes: 254 fills one block, 255 needs a
    // second, 508 fills two, and the products fill the whole disk.
    const Case cases[] = {
        {&D64_LAYOUT, 17},     {&D64_LAYOUT, 254},    {&D64_LAYOUT, 255},
        {&D64_LAYOUT, 143360}, {&D64_LAYOUT, 167936}, {&D64_LAYOUT, 664 * 254},
        {&D81_LAYOUT, 17},     {&D81_LAYOUT, 508},    {&D81_LAYOUT, 801792},
        {&D81_LAYOUT, 3160 * 254},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const Layout& l = *c.layout;
        const std::string what = std::string(disk_image_extension(l.kind)) + " with " + std::to_string(c.size) + " bytes";
        const std::vector<uint8_t> data = random_bytes(c.size, c.size);
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(disk_image_build(l.kind, "GAME 01", "01", "GAME.01", data.data(), c.size, &image, &error))
            << what << ": " << error;
        expect_consistent_bam(l, image, what);

        std::vector<uint8_t> back;
        ASSERT_TRUE(disk_image_read_first_file(image.data(), image.size(), &back, &error)) << what;
        EXPECT_EQ(back, data) << what;

        const std::string path = dir.File(std::string("disk") + disk_image_extension(l.kind));
        write_bytes(path, image);
        EXPECT_EQ(extracted_by_cbmconvert(path, dir), data) << what;
        // This cc1541 validates 1541 images only: on a 1581 image, even one it
        // made itself, it looks for the 1541's format byte.
        if (l.kind == DISK_D64) {
            EXPECT_EQ(run("cc1541 -V '" + path + "' >/dev/null 2>&1"), 0) << what;
        }
    }
}

TEST(DiskImage, APartTooBigForTheDiskIsRefused)
{
    for (disk_kind kind : {DISK_D64, DISK_D81}) {
        // One byte over the capacity needs a 665th block on a D64 and a 3161st on a D81.
        const uint32_t size = disk_image_capacity(kind) + 1;
        const std::vector<uint8_t> data(size, 0x55);
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_FALSE(disk_image_build(kind, "X", "01", "X", data.data(), size, &image, &error));
        EXPECT_NE(error.find("does not fit"), std::string::npos) << error;
    }
    EXPECT_EQ(disk_image_capacity(DISK_D64), 664u * 254u);
    EXPECT_EQ(disk_image_capacity(DISK_D81), 3160u * 254u);
}

TEST(DiskImage, NamesAreUpperCasedCutAndFreeOfDosSpecialCharacters)
{
    // Names are cut at 16 characters, counted after decoding: a two-byte accented letter becomes
    // one letter, a three-byte character one dash. The LODZ name is written as two literals
    // because the hex escape would otherwise take the d as another digit.
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"game.prg", "GAME.PRG"},
        {"a very long file name indeed", "A VERY LONG FILE"},
        {"what?*,:\"=@$x", "WHAT--------X"},
        // One stand-in per character, never an empty name.
        {"caf\xc3\xa9", "CAFE"},
        {"Disk \xc3\xa4", "DISK A"},
        {"\xc5\x81\xc3\xb3" "d\xc5\xba", "LODZ"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "--"},
        {"x\xe4.prg", "X-.PRG"},  // not UTF-8: Latin-1
        {"tab\there", "TAB-HERE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(disk_image_name(c.name), c.shown) << c.name;
}

TEST(DiskImage, ABrokenImageIsRefusedNotFollowed)
{
    std::vector<uint8_t> image;
    std::string error;
    // These bytes take four blocks, so the first block has a link to damage.
    const std::vector<uint8_t> data(1000, 7);
    ASSERT_TRUE(disk_image_build(DISK_D64, "X", "01", "X", data.data(), 1000, &image, &error));
    const size_t directory = offset_of(D64_LAYOUT, 18, 1);
    const size_t first = offset_of(D64_LAYOUT, image[directory + 3], image[directory + 4]);

    struct Damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&, size_t directory, size_t first);
    };
    // Track 36 and sector 21 are just past the last valid ones, 35 and 20. In a last block the
    // second byte is the position of the last data byte, at least 2 when there is data, so 0 means
    // none. The looping directory also loses its file entry, so that the search has to follow the
    // link back to the same block.
    const Damage damages[] = {
        {"a chain that loops", [](std::vector<uint8_t>& im, size_t d, size_t f) { im[f] = im[d + 3]; im[f + 1] = im[d + 4]; }},
        {"a track beyond the disk", [](std::vector<uint8_t>& im, size_t, size_t f) { im[f] = 36; }},
        {"a sector beyond its track", [](std::vector<uint8_t>& im, size_t, size_t f) { im[f + 1] = 21; }},
        {"a last block of no bytes", [](std::vector<uint8_t>& im, size_t d, size_t) { im[d + 3] = 1; im[d + 4] = 0; im[offset_of(D64_LAYOUT, 1, 0)] = 0; im[offset_of(D64_LAYOUT, 1, 0) + 1] = 0; }},
        {"no program file", [](std::vector<uint8_t>& im, size_t d, size_t) { im[d + 2] = 0; }},
        {"a directory that loops", [](std::vector<uint8_t>& im, size_t d, size_t) { im[d] = 18; im[d + 1] = 1; im[d + 2] = 0; }},
    };
    for (const Damage& damage : damages) {
        std::vector<uint8_t> broken = image;
        damage.apply(broken, directory, first);
        std::vector<uint8_t> file;
        EXPECT_FALSE(disk_image_read_first_file(broken.data(), broken.size(), &file, &error)) << damage.what;
        EXPECT_FALSE(error.empty()) << damage.what;
    }
    std::vector<uint8_t> file;
    EXPECT_FALSE(disk_image_read_first_file(image.data(), image.size() - 1, &file, &error));
    EXPECT_NE(error.find("not a disk image"), std::string::npos);
}

// Images as other tools keep them: with one error byte per sector after
// the sectors, and 1541 disks of 40 tracks; any other size is no image.
TEST(DiskImage, ImagesWithErrorBytesOrFortyTracksAreRead)
{
    const std::vector<uint8_t> data = random_bytes(5000, 12);
    const size_t extra_tracks = 5 * 17 * 256;
    // There is one error byte per sector: 683 for 35 tracks, 683 + 85 = 768 for 40 tracks, 3200
    // for a D81. The refused sizes are one byte too many, or carry the error bytes of another disk
    // size.
    const struct {
        disk_kind kind;
        size_t added;  // bytes after the image this module makes
        bool read;
    } cases[] = {
        {DISK_D64, 683, true},                  // 175531 bytes
        {DISK_D64, extra_tracks, true},         // 196608
        {DISK_D64, extra_tracks + 768, true},   // 197376
        {DISK_D81, 3200, true},                 // 822400
        {DISK_D64, 684, false},
        {DISK_D64, extra_tracks + 683, false},
        {DISK_D81, 683, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(disk_image_build(c.kind, "X", "01", "X", data.data(), uint32_t(data.size()),
                                     &image, &error));
        // The padding goes behind the sectors, so the file's chain stays as it was.
        image.resize(image.size() + c.added, 0);
        SCOPED_TRACE(std::to_string(image.size()) + " bytes");
        std::vector<uint8_t> file;
        EXPECT_EQ(disk_image_read_first_file(image.data(), image.size(), &file, &error), c.read)
            << error;
        if (c.read) {
            EXPECT_EQ(file, data);
        } else {
            EXPECT_NE(error.find("not a disk image"), std::string::npos) << error;
        }
    }
}

TEST(DiskImage, SplitWritesAnImageOfEveryPartBesideIt)
{
    ScratchDir dir;
    const std::string input = dir.File("game.prg");
    write_bytes(input, random_bytes(200000, 3));  // incompressible: two 1541 parts
    const std::string base = dir.File("game.prg");
    ASSERT_EQ(run_cli("", {"split", input, "--d64"}).status, 0);
    const std::vector<std::vector<uint8_t>> parts = read_part_files(base);
    ASSERT_EQ(parts.size(), 2u);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string image_path = base + ".0" + std::to_string(i + 1) + ".d64";
        const std::vector<uint8_t> image = read_file(image_path);
        expect_consistent_bam(D64_LAYOUT, image, image_path);
        EXPECT_EQ(extracted_by_cbmconvert(image_path, dir), parts[i]) << image_path;
        // The disk's name and id carry the part's number.
        const size_t bam = offset_of(D64_LAYOUT, 18, 0);
        // The disk name starts at 0x90; eleven bytes cover GAME.PRG, a space and two digits.
        const std::string name(image.begin() + static_cast<long>(bam) + 0x90, image.begin() + static_cast<long>(bam) + 0x9B);
        EXPECT_EQ(name, "GAME.PRG 0" + std::to_string(i + 1));
        EXPECT_EQ(image[bam + 0xA2], '0');
        EXPECT_EQ(image[bam + 0xA3], '1' + i);
        // Disk 1 also carries the target's joiner, behind the part file.
        const size_t second_entry = offset_of(D64_LAYOUT, 18, 1) + 32;
        const std::string second(image.begin() + static_cast<long>(second_entry) + 5,
                                 image.begin() + static_cast<long>(second_entry) + 11);
        // An unused slot holds zero bytes. They are built with a length because a literal would
        // end at its first zero.
        EXPECT_EQ(second, i == 0 ? "TVJOIN" : std::string(6, '\0')) << image_path;
        EXPECT_EQ(run("cc1541 -V '" + image_path + "' >/dev/null 2>&1"), 0) << image_path;
    }
    // Parts bigger than the disk are refused before anything is crunched.
    EXPECT_EQ(run_cli("", {"split", input, dir.File("big"), "--first", "200", "--d64"}).status, 2);
    EXPECT_FALSE(file_exists(dir.File("big.01")));
    EXPECT_EQ(run_cli("", {"split", input, dir.File("big"), "--preset", "1581", "--d81"}).status, 0);
    EXPECT_TRUE(file_exists(dir.File("big.01.d81")));
}

TEST(DiskImage, JoinTakesTheImagesInPlaceOfThePartFiles)
{
    ScratchDir dir;
    const std::string input = dir.File("game.prg");
    const std::vector<uint8_t> data = random_bytes(200000, 5);
    write_bytes(input, data);
    ASSERT_EQ(run_cli("", {"split", input, "--d64"}).status, 0);
    // The images are given in reverse, so the join has to find the order itself.
    ASSERT_EQ(run_cli("", {"join", dir.File("back"), input + ".02.d64", input + ".01.d64"}).status, 0);
    EXPECT_EQ(read_file(dir.File("back")), data);

    // An image whose file cannot be found is refused like a broken part.
    std::vector<uint8_t> image = read_file(input + ".01.d64");
    // Zero in the type byte makes the slot unused. The joiner's entry in the second slot stays,
    // and since that file is no part, finding it must not make the join succeed.
    image[offset_of(D64_LAYOUT, 18, 1) + 2] = 0;  // the directory entry is gone
    write_bytes(dir.File("broken.d64"), image);
    EXPECT_EQ(run_cli("", {"join", dir.File("back"), dir.File("broken.d64"), input + ".02.d64"}).status, 1);
}

}  // namespace
