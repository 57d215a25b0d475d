// Part file sizes in KiB: the range the sliders (and the command line's
// options) allow, and the two disk drive presets. The 1541 preset is also
// what the window starts with.
#pragma once

enum {
    PART_SIZE_MIN_KIB = 50,
    PART_SIZE_MAX_KIB = 1024,
    PRESET_1541_FIRST_KIB = 140,
    PRESET_1541_NEXT_KIB = 164,
    PRESET_1581_FIRST_KIB = 760,
    PRESET_1581_NEXT_KIB = 783,
};
