"""Reads .d64 and .d81 disk images the way a disk drive serves them.

The simulated drive of sim-join serves files by name: this module walks an
image's directory and every file's sector chain, so that names, block
counts and contents are exactly what a 1541 or 1581 would hand out. A chain
that leaves the disk or runs into itself ends the file there with the
error the drive would report (66, ILLEGAL TRACK OR SECTOR).

Also writes an image's contents in the form the 6502 harness reads (see
export_disk).
"""
import os
import struct

SECTOR = 256
D64_SIZE = 683 * SECTOR
D81_SIZE = 3200 * SECTOR
KIND_D64, KIND_D81 = 0, 1
PAD = 0xA0
ERROR_ILLEGAL_TRACK_OR_SECTOR = 66


class ImageError(Exception):
    """The file is no disk image, or its directory cannot be read."""


def d64_sectors(track):
    return 21 if track <= 17 else 19 if track <= 24 else 18 if track <= 30 else 17


class Geometry:
    def __init__(self, kind):
        self.kind = kind
        if kind == KIND_D64:
            self.tracks, self.sectors_on = 35, d64_sectors
            self.header, self.directory = (18, 0), (18, 1)
        else:
            self.tracks, self.sectors_on = 80, lambda track: 40
            self.header, self.directory = (40, 0), (40, 3)

    def offset(self, track, sector):
        """Byte offset of a sector, or None when it is not on the disk."""
        if not 1 <= track <= self.tracks or not 0 <= sector < self.sectors_on(track):
            return None
        return (sum(self.sectors_on(t) for t in range(1, track)) + sector) * SECTOR


class DiskFile:
    def __init__(self, file_type, name, blocks, data, error):
        self.file_type = file_type      # directory type byte, e.g. 0x82 (closed PRG)
        self.name = name                # bytes as the directory holds them, padding cut
        self.blocks = blocks            # as the directory says
        self.data = data                # what the drive serves, in chain order
        self.error = error              # None, or (code, track, sector) after the data


class Disk:
    def __init__(self, kind, name, disk_id, files):
        self.kind = kind
        self.name = name
        self.disk_id = disk_id
        self.files = files


def unpad(raw):
    return bytes(raw).rstrip(bytes([PAD]))


def read_chain(image, geometry, track, sector):
    """The bytes of a file's chain and the error that ends it early, if any."""
    data = bytearray()
    seen = set()
    while True:
        offset = geometry.offset(track, sector)
        if offset is None or (track, sector) in seen:
            return bytes(data), (ERROR_ILLEGAL_TRACK_OR_SECTOR, track, sector)
        seen.add((track, sector))
        block = image[offset:offset + SECTOR]
        if block[0] == 0:
            # the last block: its second byte is the index of its last byte
            data += block[2:max(2, block[1] + 1)]
            return bytes(data), None
        data += block[2:]
        track, sector = block[0], block[1]


def read_disk(path):
    with open(path, "rb") as f:
        image = f.read()
    if len(image) == D64_SIZE:
        geometry = Geometry(KIND_D64)
    elif len(image) == D81_SIZE:
        geometry = Geometry(KIND_D81)
    else:
        raise ImageError("%s: not a .d64 or .d81 image (%d bytes)" % (path, len(image)))
    header = image[geometry.offset(*geometry.header):][:SECTOR]
    if geometry.kind == KIND_D64:
        name, disk_id = unpad(header[0x90:0xA0]), bytes(header[0xA2:0xA4])
    else:
        name, disk_id = unpad(header[0x04:0x14]), bytes(header[0x16:0x18])

    files = []
    track, sector = geometry.directory
    seen = set()
    while track != 0:
        offset = geometry.offset(track, sector)
        if offset is None or (track, sector) in seen:
            raise ImageError("%s: the directory's chain is broken at %d/%d" % (path, track, sector))
        seen.add((track, sector))
        block = image[offset:offset + SECTOR]
        for k in range(8):
            entry = block[32 * k:32 * k + 32]
            file_type = entry[2]
            if file_type & 0x07 == 0:        # deleted or empty entry
                continue
            data, error = read_chain(image, geometry, entry[3], entry[4])
            blocks = entry[30] | entry[31] << 8
            files.append(DiskFile(file_type, unpad(entry[5:21]), blocks, data, error))
        track, sector = block[0], block[1]
    return Disk(geometry.kind, name, disk_id, files)


def export_disk(disk, prefix):
    """Writes what the 6502 harness reads for one disk: PREFIX holds a
    32-byte record for the disk (kind, file count, name length, name, id)
    and then one per file (type, blocks, byte count, error code, track and
    sector, name length, name); PREFIX.N holds the N-th file's bytes."""
    records = [struct.pack("<BBB16s2s", disk.kind, len(disk.files), len(disk.name),
                           disk.name, disk.disk_id)]
    for n, f in enumerate(disk.files):
        code, track, sector = f.error or (0, 0, 0)
        records.append(struct.pack("<BHIBBBB16s", f.file_type, f.blocks, len(f.data), code,
                                   track, sector, len(f.name), f.name))
        with open("%s.%d" % (prefix, n), "wb") as out:
            out.write(f.data)
    with open(prefix, "wb") as out:
        out.write(b"".join(r.ljust(32, b"\0") for r in records))


def export_disks(paths, folder):
    """Reads every image and exports it as FOLDER/dN (N from 1); returns
    the disks. All images must be of one kind: they go into one drive."""
    disks = [read_disk(p) for p in paths]
    if len({d.kind for d in disks}) > 1:
        raise ImageError("the images are not all of one kind (.d64 or .d81)")
    for n, disk in enumerate(disks, 1):
        export_disk(disk, os.path.join(folder, "d%d" % n))
    return disks
