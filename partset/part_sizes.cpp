/*
 * Supplies default part sizes in KiB for each disk drive and checks given sizes against the byte
 * capacity of one disk image.
 */
#include "part_sizes.h"

#include <cassert>

part_sizes part_sizes_preset(disk_kind drive)
{
    assert(drive != DISK_NONE);
    return drive == DISK_D64 ? part_sizes{140, 164} : part_sizes{760, 783};
}

bool part_sizes_fit_disk(const part_sizes* sizes, disk_kind kind, std::string* error)
{
    // Every part file is at most the larger of the two sizes.
    const uint32_t capacity = disk_image_capacity(kind);
    const uint32_t largest = sizes->first_kib > sizes->next_kib ? sizes->first_kib : sizes->next_kib;
    // Sizes are in KiB and the capacity in bytes, so the shift converts: 164 becomes 167936. An
    // exact fit passes, and `error` is then left untouched.
    if (largest << 10 <= capacity)
        return true;
    *error = "parts of " + std::to_string(largest) + " KiB do not fit a " + disk_image_drive(kind) +
             " disk (" + disk_image_extension(kind) + "), which holds " +
             std::to_string(capacity) + " bytes (" + std::to_string(capacity >> 10) +
             " KiB) in one file";
    return false;
}
