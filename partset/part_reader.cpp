#include "part_reader.h"

#include <cstring>
#include <string>

#include "disk_image.h"
#include "file_system.h"
#include "text_format.h"

namespace {

void set_fault(part_file* file, part_fault fault, const std::string& problem)
{
    file->fault = fault;
    file->problem = problem;
}

// A disk image made by the split job holds its part as the one program file
// on the disk: the part stands in for the image. Anything else of an image's
// size is left to be judged as a part file. False when the image is broken.
bool take_from_disk_image(part_file* file)
{
    disk_kind kind;
    if (!disk_image_kind_of_size(file->bytes.size(), &kind) ||
        (file->bytes.size() >= sizeof PART_MAGIC && memcmp(file->bytes.data(), PART_MAGIC, sizeof PART_MAGIC) == 0))
        return true;
    std::vector<uint8_t> part;
    std::string error;
    if (!disk_image_read_first_file(file->bytes.data(), file->bytes.size(), &part, &error)) {
        set_fault(file, PART_UNREADABLE, "is a disk image but " + error);
        return false;
    }
    file->bytes.swap(part);
    return true;
}

}  // namespace

void part_file_inspect(part_file* file)
{
    set_fault(file, PART_SOUND, std::string());
    const size_t size = file->bytes.size();
    if (size == 0)
        set_fault(file, PART_TOO_SHORT, "is empty");
    else if (size < PART_HEADER_SIZE)
        set_fault(file, PART_TOO_SHORT,
                  text_format("holds only %u bytes, less than a part header", unsigned(size)));
    else if (size > PART_FILE_MAX)
        set_fault(file, PART_TOO_LARGE,
                  text_format("is larger than any part file (%u bytes at most)",
                                   unsigned(PART_FILE_MAX)));
    else if (!part_header_decode(file->bytes.data(), &file->header))
        set_fault(file, PART_BAD_MAGIC, "has the wrong magic: it is not a part file");
    else if (size == PART_HEADER_SIZE)
        set_fault(file, PART_NO_PAYLOAD, "holds a part header and no payload");
}

part_file part_file_read(const std::string& name)
{
    part_file file;
    file.name = name;
    std::string reason;
    switch (file_kind_of(name)) {
    case FILE_MISSING:
        set_fault(&file, PART_UNREADABLE, "does not exist");
        break;
    case FILE_FOLDER:
        set_fault(&file, PART_UNREADABLE, "is a folder, not a part file");
        break;
    // A device or a pipe could block the reader or never end.
    case FILE_OTHER:
        set_fault(&file, PART_UNREADABLE, "is not a regular file");
        break;
    case FILE_REGULAR:
        // At most PART_FILE_MAX + 1 bytes: enough to tell a file that is too
        // large, whatever it claims to hold or keeps growing to.
        if (!file_read_bounded(name, PART_FILE_MAX + 1, &file.bytes, &reason))
            set_fault(&file, PART_UNREADABLE, "cannot be read: " + reason);
        else if (take_from_disk_image(&file))
            part_file_inspect(&file);
        break;
    }
    return file;
}

void part_set_read_base(part_set* set, const std::string& base)
{
    set->by_base = true;
    set->base = base;
    set->files.clear();
    const std::string first = part_set_file_name(base, 0);
    if (file_kind_of(first) == FILE_MISSING)
        return;
    set->files.push_back(part_file_read(first));
    if (set->files[0].fault != PART_SOUND)
        return;
    uint32_t count = set->files[0].header.count;
    for (uint32_t index = 1; index < count; ++index) {
        const std::string name = part_set_file_name(base, index);
        if (file_kind_of(name) == FILE_MISSING)
            continue;
        set->files.push_back(part_file_read(name));
        const part_file& part = set->files.back();
        if (part.fault == PART_SOUND && part.header.count > count)
            count = part.header.count;
    }
}

void part_set_read_files(part_set* set, const std::vector<std::string>& names)
{
    set->by_base = false;
    set->base.clear();
    set->files.clear();
    for (const std::string& name : names)
        set->files.push_back(part_file_read(name));
}
