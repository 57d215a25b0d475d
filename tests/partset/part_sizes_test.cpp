// The drive presets and whether parts of given sizes fit one disk image.
#include <gtest/gtest.h>

#include <string>

#include "part_sizes.h"

namespace {

TEST(PartSizes, EachPresetFitsTheDiskOfItsDrive)
{
    const struct {
        disk_kind drive;
        // 164 KiB are 167936 bytes, within the 168656 of a 1541 disk, and 783 KiB are 801792
        // bytes, within the 802640 of a 1581 disk. One KiB more would exceed either.
        uint32_t first_kib, next_kib;
    } cases[] = {{DISK_D64, 140, 164}, {DISK_D81, 760, 783}};
    for (const auto& c : cases) {
        SCOPED_TRACE(disk_image_drive(c.drive));
        const part_sizes preset = part_sizes_preset(c.drive);
        EXPECT_EQ(preset.first_kib, c.first_kib);
        EXPECT_EQ(preset.next_kib, c.next_kib);
        std::string error;
        EXPECT_TRUE(part_sizes_fit_disk(&preset, c.drive, &error)) << error;
    }
}

TEST(PartSizes, TheLargerSizeMustFitTheDisk)
{
    // A 1541 disk holds 168656 bytes (164.7 KiB) in one file, a 1581 disk
    // 802640 (783.8 KiB).
    const struct {
        // The pairs 50/164 and 164/50 show that the order of the two sizes does not matter. When
        // the sizes do not fit, the message names the larger: 165 KiB make 168960 bytes, 304 too
        // many.
        part_sizes sizes;
        disk_kind kind;
        const char* error;  // empty when the parts fit
    } cases[] = {
        {{50, 164}, DISK_D64, ""},
        {{164, 50}, DISK_D64, ""},
        {{140, 165}, DISK_D64,
         "parts of 165 KiB do not fit a 1541 disk (.d64), which holds 168656 bytes (164 KiB) in "
         "one file"},
        {{200, 164}, DISK_D64,
         "parts of 200 KiB do not fit a 1541 disk (.d64), which holds 168656 bytes (164 KiB) in "
         "one file"},
        {{783, 783}, DISK_D81, ""},
        {{784, 50}, DISK_D81,
         "parts of 784 KiB do not fit a 1581 disk (.d81), which holds 802640 bytes (783 KiB) in "
         "one file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sizes.first_kib) + "/" + std::to_string(c.sizes.next_kib) +
                     " KiB on a " + disk_image_drive(c.kind));
        std::string error;
        // An empty expected text stands for a fit, so the table needs no separate flag. The next
        // check then also demands that a fit leaves the error text empty.
        EXPECT_EQ(part_sizes_fit_disk(&c.sizes, c.kind, &error), c.error[0] == '\0');
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
