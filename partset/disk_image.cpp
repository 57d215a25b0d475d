#include "disk_image.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

enum { SECTOR_SIZE = 256, BLOCK_DATA = 254, NAME_LENGTH = 16, PAD = 0xA0, FILE_TYPE_PRG = 0x82 };

// What tells the two kinds of disk apart.
struct geometry {
    int tracks;
    int directory_track;
    int header_sector;           // disk name and id
    int first_directory_sector;  // the directory's first block
    int interleave;              // distance between a file's blocks on a track
    int (*sectors_on)(int track);
};

int d64_sectors(int track)
{
    return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17;
}

int d81_sectors(int)
{
    return 40;
}

const geometry D64 = {35, 18, 0, 1, 10, d64_sectors};
const geometry D64_40_TRACKS = {40, 18, 0, 1, 10, d64_sectors};
const geometry D81 = {80, 40, 0, 3, 1, d81_sectors};

const geometry& geometry_of(disk_kind kind)
{
    assert(kind != DISK_NONE);
    return kind == DISK_D64 ? D64 : D81;
}

uint32_t total_sectors(const geometry& g)
{
    uint32_t count = 0;
    for (int t = 1; t <= g.tracks; ++t)
        count += static_cast<uint32_t>(g.sectors_on(t));
    return count;
}

// Offset of a sector in the image, or -1 when (track, sector) is not on the disk.
int64_t sector_offset(const geometry& g, int track, int sector)
{
    if (track < 1 || track > g.tracks || sector < 0 || sector >= g.sectors_on(track))
        return -1;
    int64_t index = 0;
    for (int t = 1; t < track; ++t)
        index += g.sectors_on(t);
    return (index + sector) * SECTOR_SIZE;
}

// Which sectors are in use while the image is built.
struct allocation {
    const geometry* g;
    std::vector<std::vector<bool>> used;  // [track][sector]

    explicit allocation(const geometry& geo) : g(&geo), used(static_cast<size_t>(geo.tracks) + 1)
    {
        for (int t = 1; t <= geo.tracks; ++t)
            used[static_cast<size_t>(t)].assign(static_cast<size_t>(geo.sectors_on(t)), false);
    }

    int free_on(int track) const
    {
        const std::vector<bool>& row = used[static_cast<size_t>(track)];
        return static_cast<int>(std::count(row.begin(), row.end(), false));
    }

    // The next block of a file: on the current track `interleave` sectors on
    // (or the next free one after that), else on the next track outwards
    // from the directory, first below it and then above, as the drive does.
    bool next(int* track, int* sector)
    {
        if (*track != 0 && free_on(*track) > 0) {
            const int count = g->sectors_on(*track);
            for (int step = 0; step < count; ++step) {
                const int s = (*sector + g->interleave + step) % count;
                if (!used[static_cast<size_t>(*track)][static_cast<size_t>(s)]) {
                    *sector = s;
                    used[static_cast<size_t>(*track)][static_cast<size_t>(s)] = true;
                    return true;
                }
            }
        }
        for (int t : track_order()) {
            if (t == *track || free_on(t) == 0)
                continue;
            for (int s = 0; s < g->sectors_on(t); ++s) {
                if (!used[static_cast<size_t>(t)][static_cast<size_t>(s)]) {
                    *track = t;
                    *sector = s;
                    used[static_cast<size_t>(t)][static_cast<size_t>(s)] = true;
                    return true;
                }
            }
        }
        return false;
    }

    std::vector<int> track_order() const
    {
        std::vector<int> order;
        for (int t = g->directory_track - 1; t >= 1; --t)
            order.push_back(t);
        for (int t = g->directory_track + 1; t <= g->tracks; ++t)
            order.push_back(t);
        return order;
    }
};

void put_padded(uint8_t* out, const std::string& text, size_t width)
{
    memset(out, PAD, width);
    memcpy(out, text.data(), std::min(text.size(), width));
}

// Free count and bitmap (bit set: sector free, sector 0 in bit 0 of the
// first byte) of one track, as the BAM holds them.
void put_bam_entry(uint8_t* out, const allocation& a, int track, int bitmap_bytes)
{
    out[0] = static_cast<uint8_t>(a.free_on(track));
    memset(out + 1, 0, static_cast<size_t>(bitmap_bytes));
    const std::vector<bool>& row = a.used[static_cast<size_t>(track)];
    for (size_t s = 0; s < row.size(); ++s) {
        if (!row[s])
            out[1 + s / 8] |= static_cast<uint8_t>(1u << (s % 8));
    }
}

// The disk's name and id as the directory shows them: the name padded to 16
// characters, two pads, the id, a pad and the two characters of the DOS type.
void put_disk_label(uint8_t* out, const std::string& disk_name, const std::string& id, const char* dos_type)
{
    put_padded(out, disk_name, NAME_LENGTH);
    out[NAME_LENGTH] = out[NAME_LENGTH + 1] = PAD;
    put_padded(out + NAME_LENGTH + 2, id, 2);
    out[NAME_LENGTH + 4] = PAD;
    out[NAME_LENGTH + 5] = static_cast<uint8_t>(dos_type[0]);
    out[NAME_LENGTH + 6] = static_cast<uint8_t>(dos_type[1]);
}

uint8_t* sector_at(std::vector<uint8_t>* image, const geometry& g, int track, int sector)
{
    return image->data() + sector_offset(g, track, sector);
}

void write_header_and_bam(std::vector<uint8_t>* image, const geometry& g, const allocation& a,
                          const std::string& disk_name, const std::string& id, disk_kind kind)
{
    uint8_t* header = sector_at(image, g, g.directory_track, g.header_sector);
    header[0] = static_cast<uint8_t>(g.directory_track);
    header[1] = static_cast<uint8_t>(g.first_directory_sector);
    if (kind == DISK_D64) {
        header[2] = 'A';
        for (int t = 1; t <= g.tracks; ++t)
            put_bam_entry(header + 4 * t, a, t, 3);
        put_disk_label(header + 0x90, disk_name, id, "2A");
        memset(header + 0xA7, PAD, 4);
        return;
    }
    header[2] = 'D';
    put_disk_label(header + 0x04, disk_name, id, "3D");
    header[0x1B] = header[0x1C] = PAD;
    // Two BAM blocks follow the header, for tracks 1-40 and 41-80.
    for (int half = 0; half < 2; ++half) {
        uint8_t* bam = sector_at(image, g, g.directory_track, 1 + half);
        bam[0] = half == 0 ? static_cast<uint8_t>(g.directory_track) : 0;
        bam[1] = half == 0 ? 2 : 0xFF;
        bam[2] = 'D';
        bam[3] = static_cast<uint8_t>(~'D');
        put_padded(bam + 4, id, 2);
        bam[6] = 0xC0;
        for (int k = 0; k < 40; ++k)
            put_bam_entry(bam + 0x10 + 6 * k, a, half * 40 + k + 1, 5);
    }
}

}  // namespace

uint32_t disk_image_capacity(disk_kind kind)
{
    const geometry& g = geometry_of(kind);
    return (total_sectors(g) - static_cast<uint32_t>(g.sectors_on(g.directory_track))) * BLOCK_DATA;
}

const char* disk_image_extension(disk_kind kind)
{
    return kind == DISK_D64 ? ".d64" : ".d81";
}

const char* disk_image_drive(disk_kind kind)
{
    return kind == DISK_D64 ? "1541" : "1581";
}

namespace {

// The ASCII letter nearest to each character from U+00C0 to U+017F (the
// accented Latin letters), '-' where there is none.
const char LATIN_LETTERS[] =
    "AAAAAAACEEEEIIIIDNOOOOO-OUUUUY-SAAAAAAACEEEEIIIIDNOOOOO-OUUUUY-Y"
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIIIIIJJKKKLLLLLLLLLL"
    "NNNNNNNNNOOOOOOOORRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";
static_assert(sizeof LATIN_LETTERS - 1 == 0x180 - 0xC0, "one letter per character");

// Decodes the UTF-8 character at `at` into `*code` and returns its length,
// or returns 0 when no valid two- or three-byte character starts there
// (only those can be letters with a stand-in; longer ones count byte by byte).
size_t decode_utf8(const std::string& text, size_t at, uint32_t* code)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    uint32_t value = lead & (length == 2 ? 0x1F : 0x0F);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        if ((c & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (c & 0x3F);
    }
    if (length == 3 && value < 0x800)
        return 0;
    *code = value;
    return length;
}

}  // namespace

std::string disk_image_name(const std::string& text)
{
    std::string name;
    for (size_t at = 0; at < text.size() && name.size() < NAME_LENGTH;) {
        uint32_t code = static_cast<unsigned char>(text[at]);
        const size_t length = code < 0x80 ? 1 : decode_utf8(text, at, &code);
        at += length == 0 ? 1 : length;
        if (code >= 0xC0 && code < 0x180 && length > 1) {
            name.push_back(LATIN_LETTERS[code - 0xC0]);
            continue;
        }
        const unsigned char u = static_cast<unsigned char>(code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code);
        const bool plain = length == 1 && u >= 0x20 && u <= 0x5F && strchr("\"*?,:=@$", u) == nullptr;
        name.push_back(plain ? static_cast<char>(u) : '-');
    }
    return name;
}

uint32_t disk_image_blocks(uint32_t size)
{
    return size == 0 ? 1 : (size + BLOCK_DATA - 1) / BLOCK_DATA;
}

bool disk_image_build(disk_kind kind, const std::string& disk_name, const std::string& disk_id,
                      const std::vector<disk_file>& files, std::vector<uint8_t>* image,
                      std::string* error)
{
    const geometry& g = geometry_of(kind);
    assert(!files.empty() && files.size() <= 8);  // one directory block
    uint32_t blocks_in_all = 0;
    for (const disk_file& f : files)
        blocks_in_all += disk_image_blocks(f.size);
    if (blocks_in_all > disk_image_capacity(kind) / BLOCK_DATA) {
        *error = files.size() == 1
                     ? "a part of " + std::to_string(files[0].size) + " bytes does not fit a " +
                           disk_image_drive(kind) + " disk, which holds " +
                           std::to_string(disk_image_capacity(kind)) + " bytes"
                     : "files of " + std::to_string(blocks_in_all) + " blocks do not fit a " +
                           disk_image_drive(kind) + " disk, which holds " +
                           std::to_string(disk_image_capacity(kind) / BLOCK_DATA) + " blocks";
        return false;
    }
    image->assign(static_cast<size_t>(total_sectors(g)) * SECTOR_SIZE, 0);
    allocation a(g);
    a.used[static_cast<size_t>(g.directory_track)][static_cast<size_t>(g.header_sector)] = true;
    if (kind == DISK_D81) {
        a.used[static_cast<size_t>(g.directory_track)][1] = true;
        a.used[static_cast<size_t>(g.directory_track)][2] = true;
    }
    a.used[static_cast<size_t>(g.directory_track)][static_cast<size_t>(g.first_directory_sector)] = true;

    uint8_t* directory = sector_at(image, g, g.directory_track, g.first_directory_sector);
    directory[0] = 0;
    directory[1] = 0xFF;
    int track = 0;
    int sector = 0;
    for (size_t k = 0; k < files.size(); ++k) {
        const disk_file& f = files[k];
        // The file's blocks: 254 data bytes each behind a link to the next
        // block; the last block's link is 0 and the index of its last byte.
        const uint32_t blocks = disk_image_blocks(f.size);
        std::vector<std::pair<int, int>> chain;
        for (uint32_t b = 0; b < blocks; ++b) {
            a.next(&track, &sector);
            chain.emplace_back(track, sector);
        }
        for (uint32_t b = 0; b < blocks; ++b) {
            uint8_t* block = sector_at(image, g, chain[b].first, chain[b].second);
            const uint32_t start = b * BLOCK_DATA;
            const uint32_t count = std::min<uint32_t>(BLOCK_DATA, f.size - std::min(f.size, start));
            if (b + 1 < blocks) {
                block[0] = static_cast<uint8_t>(chain[b + 1].first);
                block[1] = static_cast<uint8_t>(chain[b + 1].second);
            } else {
                block[0] = 0;
                block[1] = static_cast<uint8_t>(count + 1);
            }
            if (count > 0)
                memcpy(block + 2, f.data + start, count);
        }
        // Entry k starts at byte 32 k + 2 of the block (the first two
        // bytes of the block are its link).
        uint8_t* entry = directory + 32 * k;
        entry[2] = FILE_TYPE_PRG;
        entry[3] = static_cast<uint8_t>(chain[0].first);
        entry[4] = static_cast<uint8_t>(chain[0].second);
        put_padded(entry + 5, f.name, NAME_LENGTH);
        entry[30] = static_cast<uint8_t>(blocks & 0xFF);
        entry[31] = static_cast<uint8_t>(blocks >> 8);
    }

    write_header_and_bam(image, g, a, disk_name, disk_id, kind);
    return true;
}

bool disk_image_build(disk_kind kind, const std::string& disk_name, const std::string& disk_id,
                      const std::string& file_name, const uint8_t* data, uint32_t size,
                      std::vector<uint8_t>* image, std::string* error)
{
    return disk_image_build(kind, disk_name, disk_id, {{file_name, data, size}}, image, error);
}

namespace {

// The disk of an image file of `size` bytes, or null. Besides the images
// this module makes, 1541 disks of 40 tracks are common, and so are images
// that carry one error byte per sector after the sectors (which a reader
// of the file passes over: a damaged block shows in the set's checksum).
const geometry* geometry_of_size(uint64_t size, disk_kind* kind)
{
    const struct {
        disk_kind kind;
        const geometry* g;
    } disks[] = {{DISK_D64, &D64}, {DISK_D64, &D64_40_TRACKS}, {DISK_D81, &D81}};
    for (const auto& disk : disks) {
        const uint64_t sectors = total_sectors(*disk.g);
        if (size == sectors * SECTOR_SIZE || size == sectors * (SECTOR_SIZE + 1)) {
            *kind = disk.kind;
            return disk.g;
        }
    }
    return nullptr;
}

}  // namespace

std::string disk_image_sizes_text()
{
    const struct {
        const char* extension;
        std::vector<const geometry*> shapes;
    } kinds[] = {{".d64", {&D64, &D64_40_TRACKS}}, {".d81", {&D81}}};
    std::string text;
    for (const auto& kind : kinds) {
        std::vector<uint64_t> sizes;
        for (const geometry* g : kind.shapes) {
            sizes.push_back(uint64_t(total_sectors(*g)) * SECTOR_SIZE);
            sizes.push_back(uint64_t(total_sectors(*g)) * (SECTOR_SIZE + 1));
        }
        std::sort(sizes.begin(), sizes.end());
        text += text.empty() ? "a " : "; a ";
        text += std::string(kind.extension) + " image holds ";
        for (size_t i = 0; i < sizes.size(); ++i)
            text += (i == 0 ? "" : i + 1 == sizes.size() ? " or " : ", ") + std::to_string(sizes[i]);
        text += " bytes";
    }
    return text;
}

bool disk_image_near_size(uint64_t size)
{
    for (const geometry* g : {&D64, &D64_40_TRACKS, &D81}) {
        const uint64_t sectors = total_sectors(*g);
        for (uint64_t image : {sectors * SECTOR_SIZE, sectors * (SECTOR_SIZE + 1)}) {
            if (size + SECTOR_SIZE >= image && size <= image + SECTOR_SIZE)
                return true;
        }
    }
    return false;
}

bool disk_image_kind_of_size(uint64_t size, disk_kind* kind)
{
    return geometry_of_size(size, kind) != nullptr;
}

bool disk_image_read_first_file(const uint8_t* image, uint64_t size, std::vector<uint8_t>* file,
                                std::string* error)
{
    disk_kind kind;
    const geometry* disk = geometry_of_size(size, &kind);
    if (disk == nullptr) {
        *error = "not a disk image (" + std::to_string(size) + " bytes)";
        return false;
    }
    const geometry& g = *disk;
    std::vector<bool> visited(total_sectors(g), false);
    // Follows a chain of blocks, refusing one that leaves the disk or loops.
    auto visit = [&](int track, int sector, const uint8_t** block) {
        const int64_t offset = sector_offset(g, track, sector);
        if (offset < 0 || visited[static_cast<size_t>(offset / SECTOR_SIZE)])
            return false;
        visited[static_cast<size_t>(offset / SECTOR_SIZE)] = true;
        *block = image + offset;
        return true;
    };

    int track = g.directory_track;
    int sector = g.first_directory_sector;
    while (track != 0) {
        const uint8_t* directory;
        if (!visit(track, sector, &directory)) {
            *error = "the disk's directory is broken";
            return false;
        }
        for (int k = 0; k < 8; ++k) {
            const uint8_t* entry = directory + 32 * k;
            if ((entry[2] & 0x87) != FILE_TYPE_PRG)
                continue;
            file->clear();
            int t = entry[3];
            int s = entry[4];
            for (;;) {
                const uint8_t* block;
                if (!visit(t, s, &block)) {
                    *error = "the file's block chain on the disk is broken";
                    return false;
                }
                if (block[0] == 0) {
                    if (block[1] < 1) {
                        *error = "the file's last block is broken";
                        return false;
                    }
                    file->insert(file->end(), block + 2, block + 1 + block[1]);
                    return true;
                }
                file->insert(file->end(), block + 2, block + SECTOR_SIZE);
                t = block[0];
                s = block[1];
            }
        }
        track = directory[0];
        sector = directory[1];
    }
    *error = "the disk holds no program file";
    return false;
}
