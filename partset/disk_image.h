// Disk images of the target's floppy disks: a .d64 (1541, 35 tracks) or a
// .d81 (1581, 80 tracks) holding program files, so that each part of a set
// can go straight onto its own disk. Plain C++: the split job hands this
// module finished parts, and the joiner reads them back from images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// DISK_NONE stands for "no disk image" where one may be asked for; the
// functions below take the two real kinds only.
enum disk_kind { DISK_NONE, DISK_D64, DISK_D81 };

// The bytes one file can hold on an empty disk: its free blocks times the
// 254 data bytes of a block (664 blocks on a 1541 disk, 3160 on a 1581).
uint32_t disk_image_capacity(disk_kind kind);

// The image file's extension, ".d64" or ".d81".
const char* disk_image_extension(disk_kind kind);

// The drive that reads the disk, "1541" or "1581", as messages name it.
const char* disk_image_drive(disk_kind kind);

// A name as the disk's directory shows it, from a name in UTF-8 (or any
// bytes): upper-cased, accented Latin letters by their plain letter, every
// other character that the drive's DOS treats specially or cannot show
// (and every byte that is no UTF-8) by '-', cut to 16.
std::string disk_image_name(const std::string& text);

// One file for an image: its name as disk_image_name makes it, its bytes.
struct disk_file {
    std::string name;
    const uint8_t* data;
    uint32_t size;
};

// The blocks a file of `size` bytes takes on a disk (254 bytes each, at
// least one).
uint32_t disk_image_blocks(uint32_t size);

// Builds a freshly formatted image named `disk_name` with the two-character
// `disk_id`, holding `files` as closed program files in that order (the
// first is the one disk_image_read_first_file reads back). Returns false
// with `error` set when they do not fit the disk.
bool disk_image_build(disk_kind kind, const std::string& disk_name, const std::string& disk_id,
                      const std::vector<disk_file>& files, std::vector<uint8_t>* image,
                      std::string* error);

// The same with one file, `data`, called `file_name`.
bool disk_image_build(disk_kind kind, const std::string& disk_name, const std::string& disk_id,
                      const std::string& file_name, const uint8_t* data, uint32_t size,
                      std::vector<uint8_t>* image, std::string* error);

// True when `size` is the size of an image of either kind (stored in `kind`):
// a .d64 of 35 or 40 tracks or a .d81, each with or without the error bytes
// some tools append (174848, 175531, 196608 and 197376 bytes; 819200 and
// 822400).
// The sizes a disk image may have, for messages: "a .d64 image holds
// 174848, 175531, 196608 or 197376 bytes; a .d81 image holds 819200 or
// 822400 bytes".
std::string disk_image_sizes_text();

// Whether `size` lies within one block of a disk image's size: a file that
// was meant to be an image and lost or gained a few bytes.
bool disk_image_near_size(uint64_t size);

bool disk_image_kind_of_size(uint64_t size, disk_kind* kind);

// Reads the first program file of an image. Treats the image as untrusted:
// a broken directory or sector chain (out of range, looping) gives false
// with `error` set.
bool disk_image_read_first_file(const uint8_t* image, uint64_t size, std::vector<uint8_t>* file,
                                std::string* error);
