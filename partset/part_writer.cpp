#include "part_writer.h"

#include <cctype>
#include <string>
#include <vector>

#include "file_system.h"
#include "job_failure.h"
#include "log_channel.h"
#include "part_reader.h"
#include "part_set.h"
#include "target_joiner.h"
#include "text_format.h"

namespace {

// Writes the blocks of bytes, one after the other, to a temporary file for
// `name` and adds it to `files`, which the caller commits or discards as one.
using byte_blocks = std::vector<std::pair<const uint8_t*, size_t>>;

bool write_file(const std::string& name, const byte_blocks& blocks, std::vector<output_file>* files)
{
    const std::string shown_name = file_name_shown(name);
    std::string reason;
    output_file file;
    if (!output_file_open(&file, name, &reason)) {
        job_fail("cannot open " + shown_name + " for writing", reason);
        return false;
    }
    files->push_back(file);
    output_file* out = &files->back();
    bool ok = true;
    for (const auto& block : blocks)
        ok = ok && output_file_write(out, block.first, block.second, &reason);
    if (!ok || !output_file_close(out, &reason)) {
        job_fail("write to " + shown_name + " failed", reason);
        return false;
    }
    return true;
}

std::string image_name(const std::string& part_name, disk_kind kind)
{
    return part_name + disk_image_extension(kind);
}

// Writes the disk image of one part beside its part file.
bool write_disk_image(const part_writer* writer, const std::string& part_name, uint32_t index,
                      const uint8_t* header, const uint8_t* payload, uint32_t payload_size,
                      std::vector<output_file>* files)
{
    // The disk and its part file are named after the base's file name and
    // the part's number; the number is the disk id too, so that a drive
    // notices when the next disk goes in.
    const std::string number = part_set_file_name(std::string(), index).substr(1);
    const std::string label = disk_image_name(file_name_without_folder(writer->base)).substr(0, 13);
    const std::string disk_name = label + " " + number;
    const std::string file_name = label + "." + number;
    const std::string name = image_name(part_name, writer->images);
    std::vector<uint8_t> file(header, header + PART_HEADER_SIZE);
    file.insert(file.end(), payload, payload + payload_size);
    std::vector<disk_file> disk_files = {{file_name, file.data(), static_cast<uint32_t>(file.size())}};

    // The first disk also carries the joiner for the target when it fits.
    std::string joiner_note;
    std::vector<uint8_t> joiner;
    if (index == 0) {
        joiner = target_joiner_program(label, header[PART_HEADER_SIZE - 1], label);
        const uint32_t disk_blocks = disk_image_blocks(disk_image_capacity(writer->images));
        const uint32_t part_blocks = disk_image_blocks(disk_files[0].size);
        const uint32_t free_blocks = part_blocks < disk_blocks ? disk_blocks - part_blocks : 0;
        const uint32_t joiner_blocks = disk_image_blocks(static_cast<uint32_t>(joiner.size()));
        if (joiner_blocks <= free_blocks) {
            disk_files.push_back({TARGET_JOINER_NAME, joiner.data(), static_cast<uint32_t>(joiner.size())});
            joiner_note = ", joiner \"" + std::string(TARGET_JOINER_NAME) + "\", " +
                          std::to_string(free_blocks - joiner_blocks) + " blocks free";
        } else {
            joiner_note = "; joiner \"" + std::string(TARGET_JOINER_NAME) + "\" of " +
                          std::to_string(joiner_blocks) + " blocks does not fit, " +
                          std::to_string(free_blocks) + " blocks free";
        }
    }
    log_printf("Writing disk image %s (disk \"%s\", file \"%s\"%s)...\n",
               file_name_shown(name).c_str(), disk_name.c_str(), file_name.c_str(), joiner_note.c_str());

    std::vector<uint8_t> image;
    std::string error;
    if (!disk_image_build(writer->images, disk_name, number, disk_files, &image, &error)) {
        job_fail(error);
        return false;
    }
    return write_file(name, {{image.data(), image.size()}}, files);
}

// Removes `name` when it is part `index` of some set (or a disk image that
// holds one): a set of fewer parts than an earlier one with the same base
// must not leave the earlier one's last parts beside it, nor a set without
// images (or with the other kind) the earlier set's images, where they
// would be taken for its own.
bool remove_earlier_part(const std::string& name, uint32_t index)
{
    if (file_kind_of(name) != FILE_REGULAR)
        return true;
    const part_file part = part_file_read(name);
    const bool is_part = part.fault == PART_SOUND || part.fault == PART_NO_PAYLOAD;
    if (!is_part || part.header.index != index)
        return true;
    std::string reason;
    if (!file_remove(name, &reason)) {
        job_fail("cannot remove " + file_name_shown(name) + " of an earlier set", reason);
        return false;
    }
    log_printf("Removed %s of an earlier set\n", file_name_shown(name).c_str());
    return true;
}

// Removes what an earlier set with this base left that this set does not
// replace: parts above its own, and images of a kind it does not write.
bool remove_earlier_set(const part_writer* writer, uint32_t count)
{
    for (uint32_t index = 0; index < PART_SET_MAX; ++index) {
        const std::string name = part_set_file_name(writer->base, index);
        if (index >= count && !remove_earlier_part(name, index))
            return false;
        for (disk_kind kind : {DISK_D64, DISK_D81}) {
            if ((kind != writer->images || index >= count) &&
                !remove_earlier_part(image_name(name, kind), index))
                return false;
        }
    }
    return true;
}

// The folder of `base` and its last component: where the parts go.
void split_base(const std::string& base, std::string* folder, std::string* stem)
{
    *stem = file_name_without_folder(base);
    *folder = base.substr(0, base.size() - stem->size());
}

// Whether `entry`, a name in the parts' folder, is a temporary file that
// the file module made for one of the set's files (a part or an image):
// that file's name, cut where the folder's name limit cut it, then
// ".tarnvolde-" and six letters or digits.
bool is_temporary_of_set(const std::string& entry, const std::string& stem)
{
    static const std::string MARK = ".tarnvolde-";
    if (entry.size() < MARK.size() + 6)
        return false;
    const size_t mark = entry.size() - MARK.size() - 6;
    if (entry.compare(mark, MARK.size(), MARK) != 0)
        return false;
    for (size_t i = mark + MARK.size(); i < entry.size(); ++i) {
        if (!isalnum(static_cast<unsigned char>(entry[i])))
            return false;
    }
    const std::string name = entry.substr(0, mark);
    for (uint32_t index = 0; index < PART_SET_MAX; ++index) {
        const std::string part = part_set_file_name(stem, index);
        for (const std::string& file : {part, image_name(part, DISK_D64), image_name(part, DISK_D81)}) {
            // A name cut to fit the folder's limit is a prefix of the file's.
            if (name == file || (name.size() + MARK.size() + 6 >= 255 && file.compare(0, name.size(), name) == 0))
                return true;
        }
    }
    return false;
}

}  // namespace

void part_writer_remove_leftovers(const part_writer* writer)
{
    std::string folder;
    std::string stem;
    split_base(writer->base, &folder, &stem);
    std::vector<std::string> entries;
    std::string reason;
    if (!file_list_folder(folder, &entries, &reason))
        return;
    for (const std::string& entry : entries) {
        if (!is_temporary_of_set(entry, stem))
            continue;
        const std::string path = folder + entry;
        if (file_kind_of(path) == FILE_REGULAR && file_remove(path, &reason))
            log_printf("Removed %s, left by a run that did not finish\n", file_name_shown(path).c_str());
    }
}

bool part_writer_write(const part_writer* writer, const uint8_t* stream, uint32_t length,
                       uint32_t input_length, uint16_t checksum)
{
    const uint32_t count = part_set_count(length, writer->first_size, writer->next_size);
    // The header's single count byte cannot describe a larger set; writing
    // part of it would leave files that no loader can join.
    if (count > PART_SET_MAX) {
        job_fail(text_format("the stream needs %u parts, a set holds at most %u", count,
                             static_cast<unsigned>(PART_SET_MAX)));
        return false;
    }
    // What the whole set occupies on disk, the same in every line.
    const uint32_t set_size = length + PART_HEADER_SIZE * count;

    std::vector<output_file> files;
    files.reserve(2 * count);
    part_header header = {input_length, checksum, 0, static_cast<uint8_t>(count)};
    uint32_t written = 0;
    bool ok = true;
    const auto go_on = [writer, count](uint32_t index) {
        return writer->before_part == nullptr || writer->before_part(writer->context, index, count);
    };
    for (uint32_t index = 0; ok && index < count; ++index) {
        ok = go_on(index);
        if (!ok)
            break;
        const uint32_t remaining = length - written;
        const uint32_t capacity = part_set_capacity(index, writer->first_size, writer->next_size);
        const uint32_t payload = remaining < capacity ? remaining : capacity;
        const std::string name = part_set_file_name(writer->base, index);
        log_printf("Writing %u of %u bytes to %s...\n", payload + PART_HEADER_SIZE, set_size,
                   file_name_shown(name).c_str());
        header.index = static_cast<uint8_t>(index);
        uint8_t header_bytes[PART_HEADER_SIZE];
        part_header_encode(&header, header_bytes);
        const byte_blocks part = {{header_bytes, PART_HEADER_SIZE}, {stream + written, payload}};
        ok = write_file(name, part, &files) &&
             (writer->images == DISK_NONE ||
              write_disk_image(writer, name, index, header_bytes, stream + written, payload, &files));
        written += payload;
    }
    // The last chance to drop the set: once committed, it is complete.
    if (!ok || !go_on(count)) {
        for (output_file& file : files)
            output_file_discard(&file);
        return false;
    }
    std::string reason;
    size_t failed = 0;
    // Once the new set goes in place, what is left of the earlier one goes
    // too before a signal may end the process: no mixed set stays behind.
    output_file_hold_ends();
    if (!output_file_commit(files.data(), files.size(), &failed, &reason)) {
        output_file_release_ends();
        job_fail("cannot put " + file_name_shown(files[failed].path) + " in place", reason);
        return false;
    }
    const bool removed = remove_earlier_set(writer, count);
    output_file_release_ends();
    return removed;
}

std::vector<std::string> part_writer_names(const part_writer* writer)
{
    std::vector<std::string> names;
    for (uint32_t index = 0; index < PART_SET_MAX; ++index) {
        names.push_back(part_set_file_name(writer->base, index));
        if (writer->images != DISK_NONE)
            names.push_back(image_name(names.back(), writer->images));
    }
    return names;
}
