// Part file sizes in KiB: the range the sliders (and the command line's
// options) allow, the two disk drive presets, and whether parts of given
// sizes fit one disk image each. Both fronts take their sizes from here.
#pragma once

#include <cstdint>
#include <string>

#include "disk_image.h"

enum {
    PART_SIZE_MIN_KIB = 50,
    PART_SIZE_MAX_KIB = 1024,
};

struct part_sizes {
    uint32_t first_kib;  // the first part file, header included
    uint32_t next_kib;   // every later part file, header included
};

// The preset of the drive that reads disks of `drive` (DISK_D64 or
// DISK_D81): 140 and 164 KiB for the 1541, whose first disk keeps room for
// a loader beside the part, and 760 and 783 KiB for the 1581. The 1541
// preset is also what the window and `split` start with.
part_sizes part_sizes_preset(disk_kind drive);

// True when every part file of `sizes` fits one image of `kind` (DISK_D64 or
// DISK_D81) as its one file. Otherwise false, with `error` saying which size
// does not fit and what the disk holds.
bool part_sizes_fit_disk(const part_sizes* sizes, disk_kind kind, std::string* error);
