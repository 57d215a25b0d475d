#!/usr/bin/env python3
"""Tests of TVJOIN on an emulated C64 with real drives (target/emu-join: the
VICE x64sc core, true drive emulation, real ROMs), on small sets that
tarnvolde-cli split makes at test time.

  test_emu.py [GROUP ...]     run the groups named (all when none)

Environment:
  TARNVOLDE_CLI         the built tarnvolde-cli (required)

Every group skips, saying why, when chromium, node or the emulator
(scripts/install-emu) is absent. Exits 77 when every test that ran was
skipped (CTest's skip code).
"""
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest

from groups import run_groups

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TARGET, "joiner", "harness"))
import drive_images  # noqa: E402
import test_joiner  # noqa: E402
from test_joiner import damage, end_file_at  # noqa: E402

EMU_JOIN = os.path.join(TARGET, "emu-join")
CLI = os.environ.get("TARNVOLDE_CLI", "")
# Parts of 50 KiB, the smallest split writes: 56,000 random bytes make a
# set of two disks, the second part short.
SMALL_PARTS = ["--first", "50", "--next", "50"]
FAST_1541 = "DRIVE 8: FAST READING (1541 DRIVE CODE)"
FAST_1581 = "DRIVE 8: FAST READING (1581 DRIVE CODE)"
WRITING_1541 = "DRIVE 9: FAST WRITING (1541 DRIVE CODE)"
WRITING_1581 = "DRIVE 9: FAST WRITING (1581 DRIVE CODE)"
# The blocks a blank disk has free, the directory's track left out.
FREE_1541, FREE_1581 = 664, 3160
MISSING = 77


def missing_emulator():
    run = subprocess.run([sys.executable, EMU_JOIN, "--check"], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    return run.stdout.decode().strip() if run.returncode == MISSING else None


def bam_faults(path):
    """How drive 9's disk image differs from one the DOS left: each file's
    chain (its blocks on the disk, each used once, as many as its entry
    counts) marked used in the BAM, the header, the BAM's and the
    directory's blocks used, every other block free, each track's free
    count that of its bitmap. Returns the faults and the blocks free off
    the directory's track."""
    with open(path, "rb") as f:
        image = f.read()
    kind = drive_images.KIND_D64 if len(image) == drive_images.D64_SIZE else drive_images.KIND_D81
    geometry = drive_images.Geometry(kind)

    def block(track, sector):
        at = geometry.offset(track, sector)
        return image[at:at + drive_images.SECTOR]

    if kind == drive_images.KIND_D64:
        # 18/0: 4 bytes a track from offset 4, its free count and bitmap.
        bam_blocks = [geometry.header]
        entries = {t: block(18, 0)[4 * t:4 * t + 4] for t in range(1, 36)}
    else:
        # 40/1 for tracks 1-40, 40/2 for 41-80: 6 bytes a track from 16.
        bam_blocks = [geometry.header, (40, 1), (40, 2)]
        entries = {t: block(40, 1 + (t - 1) // 40)[16 + 6 * ((t - 1) % 40):][:6] for t in range(1, 81)}
    faults = []
    used = {b: "the BAM or the header" for b in bam_blocks}

    def take(chain, owner):
        """Marks the chain's blocks used; returns how many it has."""
        count = 0
        track, sector = chain
        while track != 0:
            if geometry.offset(track, sector) is None:
                faults.append("%s: its chain leaves the disk at %d/%d" % (owner, track, sector))
                break
            if (track, sector) in used:
                faults.append("%s: block %d/%d is also %s's" % (owner, track, sector, used[(track, sector)]))
                break
            used[(track, sector)] = owner
            count += 1
            track, sector = block(track, sector)[:2]
        return count

    take(geometry.directory, "the directory")
    for d in [b for b, owner in used.items() if owner == "the directory"]:
        for k in range(8):
            entry = block(*d)[32 * k:32 * k + 32]
            if entry[2] & 0x07 == 0:
                continue
            name = "file %r" % drive_images.unpad(entry[5:21])
            blocks = take((entry[3], entry[4]), name)
            if blocks != entry[30] | entry[31] << 8:
                faults.append("%s: %d blocks in its chain, %d in its entry"
                              % (name, blocks, entry[30] | entry[31] << 8))
    free = 0
    for track, entry in entries.items():
        bits = int.from_bytes(entry[1:], "little")
        if entry[0] != bin(bits).count("1"):
            faults.append("track %d: %d blocks free, its bitmap %d" % (track, entry[0], bin(bits).count("1")))
        for sector in range(8 * (len(entry) - 1)):
            is_free = bool(bits >> sector & 1)
            on_disk = sector < geometry.sectors_on(track)
            if is_free and (not on_disk or (track, sector) in used):
                faults.append("block %d/%d is free in the BAM, but %s" % (
                    track, sector, "used by " + used[(track, sector)] if on_disk else "not on the disk"))
            elif not is_free and on_disk and (track, sector) not in used:
                faults.append("block %d/%d is used in the BAM, but by nothing" % (track, sector))
        if track != geometry.header[0]:
            free += entry[0]
    return faults, free


class Join(test_joiner.Join):
    """What one run of emu-join left: sim-join's record and drive 9's disk."""

    def __init__(self, run, output, image9):
        super().__init__(run, output)
        self.drive9 = drive_images.read_disk(image9) if os.path.exists(image9) else None
        self.bam_faults, self.free9 = bam_faults(image9) if self.drive9 else (None, None)


class EmuCase(unittest.TestCase):
    def setUp(self):
        if not CLI:
            self.fail("TARNVOLDE_CLI is not set")
        why = missing_emulator()
        if why:
            self.skipTest(why)
        self.folder = tempfile.TemporaryDirectory(prefix="test_emu.")
        self.dir = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def split(self, data, options, kind="--d64"):
        source = self.path("game.in")
        with open(source, "wb") as f:
            f.write(data)
        run = subprocess.run([CLI, "split", source, self.path("game"), kind] + options,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(run.returncode, 0, run.stdout.decode("utf-8", "replace"))
        extension = kind.replace("--", ".")
        return sorted(self.path(n) for n in os.listdir(self.dir) if n.endswith(extension))

    def join(self, images, *options):
        output, image9 = self.path("out.bin"), self.path("drive9.img")
        for f in (output, image9):
            if os.path.exists(f):
                os.remove(f)
        run = subprocess.run([EMU_JOIN, "--drive9-image", image9] + list(options) + images + [output],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return Join(run, output, image9)

    def assertJoined(self, join, data, parts):
        self.assertEqual(join.status, 0, join)
        self.assertIn("DONE: %d BYTES, CHECKSUM OK" % len(data), join.screen)
        self.assertEqual(join.output, data, "the output differs from the input")
        self.assertIn("drive 9: GAME SEQ, %d bytes" % len(data), join.screen)
        for n in range(1, parts + 1):
            self.assertRegex(join.screen, r"(?m)^reading part %d of %d: \d+\.\d s \(drive 8 reading "
                                          r"\d+\.\d s, drive 9 writing \d+\.\d s\)$" % (n, parts))
        self.assertRegex(join.screen, r"(?m)^loading TVJOIN: \d+\.\d s$")
        self.assertEqual(join.bam_faults, [], join)

    def assertRefused(self, join, *texts):
        """TVJOIN ended without success, said `texts`, and drive 9's disk
        keeps no file of what it wrote: its blocks all free again."""
        self.assertEqual(join.status, 1, join)
        self.assertNotIn("CHECKSUM OK", join.screen, join)
        self.assertIsNone(join.output)
        for text in texts:
            self.assertRegex(join.screen, text, join)
        self.assertIsNotNone(join.drive9, join)
        self.assertEqual([f.name for f in join.drive9.files], [], join)
        self.assertEqual(join.bam_faults, [], join)
        self.assertEqual(join.free9, FREE_1541 if join.drive9.kind == drive_images.KIND_D64 else FREE_1581,
                         join)

    def assertChainRefusedAtBlock20(self, join):
        """The drive code refused a chain broken at part 1's 20th block,
        after the bytes of the 19 before it."""
        self.assertRefused(join, r"DRIVE 8: 66,ILLEGAL TRACK OR SECTOR,\d+,\d+\n"
                                 r"READ ERROR IN PART 1 AT OFFSET %d\n" % (19 * 254 - 16),
                           "THE OUTPUT FILE IS SCRATCHED", "JOIN FAILED")

    def assertDrive8Lists(self, join):
        """Drive 8 listed disk 1's directory after the join (LOAD"$",8)."""
        self.assertRegex(join.screen, r'(?m)^\d+\s+"GAME\.01"\s+PRG$')
        self.assertRegex(join.screen, r"(?m)^\d+ BLOCKS FREE\.$")



class OneDisk(EmuCase):
    def test_a_set_of_one_disk_is_joined_onto_a_1541(self):
        data = b"".join(b"line %d of a text that repeats itself\n" % (i % 97) for i in range(250))
        join = self.join(self.split(data, []))
        self.assertJoined(join, data, 1)
        self.assertEqual(join.drive9.kind, drive_images.KIND_D64)
        self.assertIn("THIS DISK STARTS A SET OF 1 PARTS", join.screen)
        self.assertIn(FAST_1541, join.screen)
        self.assertIn(WRITING_1541, join.screen)

    def test_a_flipped_payload_byte_is_refused_and_the_output_scratched(self):
        data = random.Random(3).randbytes(9000)
        images = self.split(data, [])

        def flip_payload(image, blocks):
            image[blocks[len(blocks) // 2] + 100] ^= 0x10

        damage(images[0], flip_payload)
        join = self.join(images)
        self.assertRefused(join, r"(DECRUNCH ERROR \d IN PART 1 AT OFFSET \d+|"
                                 r"WRONG CHECKSUM: \$[0-9A-F]{4}, NOT \$[0-9A-F]{4})",
                           "THE OUTPUT FILE IS SCRATCHED", "JOIN FAILED")

    def test_a_stream_longer_than_the_header_says_stops_at_its_length(self):
        # The header claims 4000 of the 9000 bytes: no more reach the disk.
        images = self.split(random.Random(4).randbytes(9000), [])

        def claim_4000(image, blocks):
            image[blocks[0] + 2 + 8:blocks[0] + 2 + 12] = (4000).to_bytes(4, "little")

        damage(images[0], claim_4000)
        join = self.join(images)
        self.assertRefused(join, r"WRONG LENGTH: MORE THAN 4000 BYTES IN PART 1 AT OFFSET \d+\n"
                                 "THE OUTPUT FILE IS SCRATCHED\nJOIN FAILED")


class TwoDisks(EmuCase):
    @classmethod
    def setUpClass(cls):
        cls.data = random.Random(1).randbytes(56000)

    def test_a_set_of_two_disks_is_joined_onto_a_1581(self):
        images = self.split(self.data, SMALL_PARTS)
        self.assertEqual(len(images), 2)
        join = self.join(images, "--output-drive", "d81")
        self.assertJoined(join, self.data, 2)
        self.assertEqual(join.drive9.kind, drive_images.KIND_D81)
        self.assertIn("DISK HAS PART 1 OF 2, INSERT PART 2 OF 2", join.screen)
        self.assertIn(FAST_1541, join.screen)
        self.assertIn(WRITING_1581, join.screen)

    def test_the_wrong_disk_is_asked_again(self):
        # Disk 1 again at the prompt for part 2, then disk 2.
        join = self.join(self.split(self.data, SMALL_PARTS), "--order", "1,1,2")
        self.assertJoined(join, self.data, 2)
        self.assertEqual(join.screen.count("DISK HAS PART 1 OF 2, INSERT PART 2 OF 2"), 2, join)

    def test_run_stop_at_the_second_prompt_gives_up(self):
        join = self.join(self.split(self.data, SMALL_PARTS), "--order", "1,1,2", "--stop-at-prompt", "2")
        self.assertRefused(join, "GIVEN UP", "THE OUTPUT FILE IS SCRATCHED", "JOIN FAILED")
        self.assertEqual(join.screen.count("DISK HAS PART 1 OF 2, INSERT PART 2 OF 2"), 2, join)

    def test_a_first_part_that_ends_early_is_named(self):
        # Disk 1's part ends after 30000 of its 51200 bytes.
        images = self.split(self.data, SMALL_PARTS)
        damage(images[0], lambda image, blocks: end_file_at(image, blocks, 30000))
        join = self.join(images)
        self.assertRefused(join, "PART 1 OF 2 IS CUT SHORT: 30000 BYTES\nTHE OUTPUT FILE IS SCRATCHED\n"
                                 "JOIN FAILED")
        self.assertNotIn("INSERT PART 2", join.screen)


class FastReading(EmuCase):
    """The drive code's own ways out: the KERNAL when the user says so, a
    broken chain, RUN/STOP while blocks come."""

    @classmethod
    def setUpClass(cls):
        cls.data = random.Random(5).randbytes(30000)

    def test_the_kernal_reads_the_parts_when_the_user_says_no(self):
        join = self.join(self.split(self.data, []), "--kernal")
        self.assertJoined(join, self.data, 1)
        self.assertIn("FAST DRIVE CODE (Y/N): N", join.screen)
        self.assertIn("DRIVE 8: KERNAL READING", join.screen)
        self.assertIn("DRIVE 9: KERNAL WRITING", join.screen)

    def test_a_chain_that_leaves_the_disk_is_a_read_error(self):
        # The 20th block's link points at track 40, which a 1541 disk lacks:
        # the drive code refuses that block, after the 19 before it.
        images = self.split(self.data, [])

        def break_chain(image, blocks):
            image[blocks[19]] = 40

        damage(images[0], break_chain)
        join = self.join(images)
        self.assertIn(FAST_1541, join.screen)
        self.assertChainRefusedAtBlock20(join)

    def test_run_stop_while_blocks_come_leaves_drive_8_usable(self):
        # Pressed during the first run of blocks, before the output is
        # opened.
        join = self.join(self.split(self.data, []), "--stop-while-reading", "3",
                         "--then", 'LOAD"$",8', "--then", "LIST")
        self.assertIn(FAST_1541, join.screen)
        self.assertRefused(join, "READING PART 1 OF 1: GAME.01\nGIVEN UP\nJOIN FAILED")
        self.assertDrive8Lists(join)


class FastReading1581(EmuCase):
    """The 1581's drive code: a set of 1581 disks read through it, a broken
    chain, RUN/STOP while blocks come."""

    @classmethod
    def setUpClass(cls):
        cls.data = random.Random(6).randbytes(56000)

    def split_d81(self):
        return self.split(self.data, SMALL_PARTS, "--d81")

    def test_a_set_of_two_1581_disks_is_joined(self):
        # 202 blocks in part 1: three runs of the drive code.
        images = self.split_d81()
        self.assertEqual(len(images), 2)
        join = self.join(images, "--output-drive", "d81")
        self.assertIn(FAST_1581, join.screen)
        self.assertJoined(join, self.data, 2)
        self.assertIn("DISK HAS PART 1 OF 2, INSERT PART 2 OF 2", join.screen)

    def test_a_chain_that_leaves_the_disk_is_a_read_error(self):
        # The 20th block's link points at sector 40, which no track of a
        # 1581 disk has: the drive code refuses that block, after the 19
        # before it.
        images = self.split_d81()

        def break_chain(image, blocks):
            image[blocks[19] + 1] = 40

        damage(images[0], break_chain)
        join = self.join(images)
        self.assertIn(FAST_1581, join.screen)
        self.assertChainRefusedAtBlock20(join)

    def test_run_stop_while_blocks_come_leaves_drive_8_usable(self):
        join = self.join(self.split_d81(), "--stop-while-reading", "2",
                         "--then", 'LOAD"$",8', "--then", "LIST")
        self.assertIn(FAST_1581, join.screen)
        self.assertRefused(join, "READING PART 1 OF 2: GAME.01\nGIVEN UP\nJOIN FAILED")
        self.assertDrive8Lists(join)


class FastWriting(EmuCase):
    """The drive code's writing when it cannot go on: a full output disk,
    RUN/STOP while the output is written. Either way the output is
    scratched and the DOS finds its disk as before."""

    @classmethod
    def setUpClass(cls):
        # 200,000 bytes of text: one disk of input, more output than a
        # 1541 disk holds (664 blocks, 168,656 bytes).
        text = b"".join(b"line %d of a text that repeats itself\n" % (i % 97) for i in range(5300))
        cls.data = text[:200000]

    def test_a_full_output_disk_is_a_write_error(self):
        # Full when the 665th block is wanted, at byte 168,656: the last
        # progress shown is of 167,936 bytes.
        join = self.join(self.split(self.data, []))
        self.assertIn(WRITING_1541, join.screen)
        self.assertRefused(join, r"\n167936 OF 200000 BYTES WRITTEN\nDRIVE 9: 72,DISK FULL\n"
                                 r"WRITE ERROR IN PART 1 AT OFFSET \d+\n"
                                 "THE OUTPUT FILE IS SCRATCHED\nJOIN FAILED")

    def test_run_stop_while_writing_leaves_drive_9_usable(self):
        # The first run of 32 blocks ends about 26 s after "READING PART
        # 1" (the output opened, the drive code sent), the second about 18 s
        # later: pressed during the second, while TVJOIN waits for the
        # drive, which is then reset. Progress of 8192 bytes or more shows
        # that the first run was written.
        join = self.join(self.split(self.data, []), "--stop-while-reading", "36",
                         "--then", 'LOAD"$",9', "--then", "LIST")
        self.assertIn(WRITING_1541, join.screen)
        written = [int(n) for n in re.findall(r"(?m)^(\d+) OF 200000 BYTES WRITTEN$", join.screen)]
        self.assertGreaterEqual(max(written, default=0), 8192, join)
        self.assertRefused(join, "GIVEN UP\nTHE OUTPUT FILE IS SCRATCHED\nJOIN FAILED")
        self.assertRegex(join.screen, r"(?m)^664 BLOCKS FREE\.$")
        self.assertNotIn("ERROR", join.screen.split('LOAD"$",9')[-1], join)


GROUPS = {"OneDisk": OneDisk, "TwoDisks": TwoDisks, "FastReading": FastReading,
          "FastReading1581": FastReading1581, "FastWriting": FastWriting}


def main(argv):
    return run_groups("test_emu.py", GROUPS, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
