#!/usr/bin/env python3
"""Tests of TVJOIN, the joiner program for the C64, run in sim65 through
target/sim-join on disk images that tarnvolde-cli split makes at test time.

  test_joiner.py [GROUP ...]     run the groups named (all when none)

Environment:
  TARNVOLDE_CLI         the built tarnvolde-cli (required)
  TARNVOLDE_SIM_BUILD   where sim-join keeps the built harness
  TARNVOLDE_CORPUS_DIR  the benchmark corpus; its group skips when absent

Exits 77 when every test that ran was skipped (CTest's skip code).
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

SIM_JOIN = os.path.join(TARGET, "sim-join")
CLI = os.environ.get("TARNVOLDE_CLI", "")
CORPUS = os.environ.get("TARNVOLDE_CORPUS_DIR", "")
# Parts of 50 KiB, the smallest split writes: incompressible inputs of a
# few hundred KB make sets of several disks.
SMALL_PARTS = ["--first", "50", "--next", "50"]
HARNESS_FAILED = 100


def random_bytes(size, seed):
    return random.Random(seed).randbytes(size)


class Join:
    """What one run of sim-join left: status, screen, drive 9, output."""

    def __init__(self, run, output):
        self.status = run.returncode
        self.screen = run.stdout.decode("latin-1")
        self.errors = run.stderr.decode("latin-1")
        self.output = None
        if os.path.exists(output):
            with open(output, "rb") as f:
                self.output = f.read()

    def __str__(self):
        return "status %d\n%s%s" % (self.status, self.screen, self.errors)


class JoinerCase(unittest.TestCase):
    def setUp(self):
        if not CLI:
            self.fail("TARNVOLDE_CLI is not set")
        self.folder = tempfile.TemporaryDirectory(prefix="test_joiner.")
        self.dir = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def split(self, data, base="game", kind="--d64", options=SMALL_PARTS, folder=None):
        """Splits `data` into disk images; returns their paths and the log."""
        folder = folder or self.dir
        os.makedirs(folder, exist_ok=True)
        source = os.path.join(folder, base + ".in")
        with open(source, "wb") as f:
            f.write(data)
        run = subprocess.run([CLI, "split", source, os.path.join(folder, base), kind] + options,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        log = run.stdout.decode("utf-8", "replace")
        self.assertEqual(run.returncode, 0, log)
        extension = kind.replace("--", ".")
        images = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(extension))
        return images, log

    def join(self, images, *options):
        output = self.path("out.bin")
        if os.path.exists(output):
            os.remove(output)
        run = subprocess.run([SIM_JOIN] + list(options) + list(images) + [output],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return Join(run, output)

    def assertJoined(self, join, data):
        self.assertEqual(join.status, 0, join)
        self.assertIn("DONE: %d BYTES, CHECKSUM OK" % len(data), join.screen)
        self.assertEqual(join.output, data, "the output differs from the input")
        self.assertRegex(join.screen, r"(?m)^cycles: \d+$")

    def assertRefused(self, join, *texts):
        """The program ended without success, said `texts`, and scratched
        what it wrote."""
        self.assertEqual(join.status, 1, join)
        self.assertNotIn("CHECKSUM OK", join.screen, join)
        self.assertIsNone(join.output)
        for text in texts:
            self.assertRegex(join.screen, text, join)
        for line in re.findall(r"(?m)^drive 9: .*$", join.screen):
            self.assertIn(" scratched,", line, join)


def image_chain(image_path):
    """The image's bytes and the offsets of the blocks of its first file."""
    with open(image_path, "rb") as f:
        image = bytearray(f.read())
    kind = drive_images.KIND_D64 if len(image) == drive_images.D64_SIZE else drive_images.KIND_D81
    geometry = drive_images.Geometry(kind)
    entry = geometry.offset(*geometry.directory)
    blocks = []
    track, sector = image[entry + 3], image[entry + 4]
    while track != 0:
        offset = geometry.offset(track, sector)
        blocks.append(offset)
        track, sector = image[offset], image[offset + 1]
    return image, blocks


def end_file_at(image, blocks, size):
    """Ends the file of `blocks` after `size` bytes (254 a block)."""
    last = (size - 1) // 254
    at = blocks[last]
    image[at], image[at + 1] = 0, size - 254 * last + 1


def damage(image_path, change):
    image, blocks = image_chain(image_path)
    change(image, blocks)
    with open(image_path, "wb") as f:
        f.write(image)


class Sets(JoinerCase):
    """Whole sets, TVJOIN loaded from disk 1 with its presets: every answer
    is RETURN."""

    def test_sets_of_one_two_and_five_parts_are_joined(self):
        text = b"".join(b"line %d of a text that repeats itself\n" % (i % 97) for i in range(4000))
        cases = [
            ("one part, 1541", text, "--d64", 1),
            ("two parts, 1581", random_bytes(70000, 1), "--d81", 2),
            ("five parts, 1541", random_bytes(220000, 2), "--d64", 5),
            ("five parts, 1581", random_bytes(220000, 3), "--d81", 5),
            # Parts 10 and on carry lower-case hex digits: GAME.0a, GAME.0b
            ("eleven parts, 1541", random_bytes(520000, 9), "--d64", 11),
        ]
        for what, data, kind, parts in cases:
            with self.subTest(what):
                images, log = self.split(data, kind=kind, folder=self.path(what.replace(" ", "_")))
                self.assertEqual(len(images), parts)
                self.assertRegex(log, r'\.01\.d[68][41] \(disk "GAME 01", file "GAME.01", '
                                      r'joiner "TVJOIN", \d+ blocks free\)')
                join = self.join(images)
                self.assertJoined(join, data)
                self.assertIn("THIS DISK STARTS A SET OF %d PARTS" % parts, join.screen)
                for n in range(1, parts + 1):
                    self.assertIn("READING PART %d OF %d: GAME.%02x" % (n, parts, n), join.screen)

    def test_disks_out_of_order_twice_or_of_another_set_are_asked_again(self):
        data = random_bytes(220000, 4)
        d = self.split(data)[0]
        other = self.split(random_bytes(120000, 5), folder=self.path("other"))[0]
        cases = [
            ("the same disk again, then one too far", [d[0], d[0], d[2], d[1], d[2], d[3], d[4]],
             ["DISK HAS PART 1 OF 5, INSERT PART 2 OF 5", "DISK HAS PART 3 OF 5, INSERT PART 2 OF 5"]),
            ("a disk of another set of the same name", [d[0], other[1], d[1], d[2], d[3], d[4]],
             ["DISK HOLDS A PART OF ANOTHER SET\nINSERT PART 2 OF 5"]),
        ]
        for what, disks, texts in cases:
            with self.subTest(what):
                join = self.join(disks)
                self.assertJoined(join, data)
                for text in texts:
                    self.assertIn(text, join.screen)

    def test_all_parts_on_one_disk_are_read_without_a_prompt(self):
        # As on an SD-card drive that holds the whole set: a 1581 disk with
        # TVJOIN from disk 1 and every part file, made by cc1541.
        data = random_bytes(120000, 10)
        images = self.split(data)[0]
        tvjoin = self.path("tvjoin.prg")
        with open(tvjoin, "wb") as f:
            f.write(next(x.data for x in drive_images.read_disk(images[0]).files if x.name == b"TVJOIN"))
        disk = self.path("all.d81")
        files = ["-f", "tvjoin", "-w", tvjoin]
        for n in range(1, len(images) + 1):
            files += ["-f", "game.%02x" % n, "-w", self.path("game.%02x" % n)]
        subprocess.run(["cc1541", "-n", "game"] + files + [disk], check=True, stdout=subprocess.DEVNULL)
        join = self.join([disk])
        self.assertJoined(join, data)
        self.assertNotIn("INSERT", join.screen)
        self.assertIn("READING PART 3 OF 3: GAME.03", join.screen)

    def test_an_output_file_that_exists_stays_and_another_name_is_asked_for(self):
        data = random_bytes(30000, 8)
        images = self.split(data)[0]
        # Five answers, RETURN after the drive's error, four answers, then
        # the output name GAME deleted and NEW typed.
        keys = "\\r" * 10 + "\x14" * 4 + "NEW\\r"
        join = self.join(images, "--existing", "GAME", "--keys", keys)
        self.assertJoined(join, data)
        self.assertIn("DRIVE 9: 63,FILE EXISTS,00,00\nPRESS RETURN", join.screen)
        self.assertIn("OUTPUT FILE: NEW", join.screen)
        self.assertIn("drive 9: GAME existing, 0 bytes", join.screen)
        self.assertIn("drive 9: NEW closed, 30000 bytes", join.screen)

    def test_a_first_part_that_fills_the_disk_leaves_no_room_for_tvjoin(self):
        images, log = self.split(random_bytes(200000, 6), options=["--first", "164"])
        self.assertRegex(log, r'\(disk "GAME 01", file "GAME.01"; joiner "TVJOIN" of \d+ blocks '
                              r'does not fit, 2 blocks free\)')
        join = self.join(images)
        self.assertEqual(join.status, HARNESS_FAILED, join)
        self.assertIn("disk 1 holds no TVJOIN", join.errors)


class Damaged(JoinerCase):
    """Every fault ends the join without success, names the part where it
    can, and scratches the output."""

    @classmethod
    def setUpClass(cls):
        cls.data = random_bytes(120000, 7)  # three parts

    def fresh_set(self):
        return self.split(self.data, folder=self.path("set%d" % len(os.listdir(self.dir))))[0]

    def test_damaged_parts_are_refused(self):
        def flip_payload(image, blocks):
            image[blocks[len(blocks) // 2] + 100] ^= 0x10

        def flip_header_length(image, blocks):
            image[blocks[0] + 2 + 9] ^= 0x01

        def flip_magic(image, blocks):
            image[blocks[0] + 2] ^= 0x20

        def chain_ends_early(image, blocks):
            at = blocks[len(blocks) // 2]
            image[at], image[at + 1] = 0, 255

        def chain_leaves_disk(image, blocks):
            image[blocks[len(blocks) // 2]] = 99

        cases = [
            # A payload byte: the decruncher stops or the checksum differs.
            ("a flipped payload byte", flip_payload,
             [r"(DECRUNCH ERROR \d IN PART 2 AT OFFSET \d+|WRONG CHECKSUM: \$[0-9A-F]{4}, NOT \$[0-9A-F]{4})"]),
            # Headers that disagree with part 1 or are none: asked again,
            # and with no disk left the user gives up.
            ("a flipped length in a header", flip_header_length,
             ["DISK HOLDS A PART OF ANOTHER SET\nINSERT PART 2 OF 3", "GIVEN UP"]),
            ("a flipped magic", flip_magic, ["GAME.02 IS NO PART FILE\nINSERT PART 2 OF 3", "GIVEN UP"]),
            # A cut chain: part 2 ends before the size split gave it.
            ("a part cut short", chain_ends_early,
             [r"PART 2 OF 3 IS CUT SHORT: \d+ BYTES\nTHE OUTPUT FILE IS SCRATCHED"]),
            ("a chain that leaves the disk", chain_leaves_disk,
             [r"DRIVE 8: 66,ILLEGAL TRACK OR SECTOR,99,\d\d\nREAD ERROR IN PART 2 AT OFFSET \d+"]),
        ]
        for what, change, texts in cases:
            with self.subTest(what):
                images = self.fresh_set()
                self.assertEqual(len(images), 3)
                damage(images[1], change)
                join = self.join(images)
                self.assertRefused(join, "THE OUTPUT FILE IS SCRATCHED", "JOIN FAILED", *texts)

    def test_a_part_before_the_last_that_ends_early_is_named(self):
        # Parts of 50, 60, 60 KiB and a last one: the first part's size is
        # its own, each later one before the last must be the second's.
        data = random_bytes(190000, 11)
        cases = [
            ("part 2 of whole KiB, fewer than any part has", 1, 40 * 1024,
             "PART 2 OF 4 IS CUT SHORT: 40960 BYTES\n"),
            ("part 3 smaller than part 2", 2, 50 * 1024,
             "PART 3 OF 4 IS CUT SHORT: 51200 BYTES, NOT 61440\n"),
        ]
        for what, disk, size, text in cases:
            with self.subTest(what):
                images = self.split(data, options=["--first", "50", "--next", "60"],
                                    folder=self.path("cut%d" % disk))[0]
                self.assertEqual(len(images), 4)
                damage(images[disk], lambda image, blocks: end_file_at(image, blocks, size))
                join = self.join(images)
                self.assertRefused(join, text + "THE OUTPUT FILE IS SCRATCHED\nJOIN FAILED")
                self.assertNotIn("READING PART %d" % (disk + 2), join.screen)

    def test_a_stream_longer_than_the_headers_say_stops_at_their_length(self):
        # Both headers claim 30000 bytes of a 70000-byte file: the output
        # must not grow past them (on a real disk it could fill the disk).
        images = self.split(random_bytes(70000, 12))[0]
        for image in images:
            damage(image, lambda image, blocks: image.__setitem__(
                slice(blocks[0] + 2 + 8, blocks[0] + 2 + 12), (30000).to_bytes(4, "little")))
        join = self.join(images)
        self.assertRefused(join, r"WRONG LENGTH: MORE THAN 30000 BYTES IN PART 1 AT OFFSET \d+\n"
                                 "THE OUTPUT FILE IS SCRATCHED")
        written = [int(n) for n in re.findall(r"(?m)^drive 9: GAME scratched, (\d+) bytes$", join.screen)]
        self.assertEqual(len(written), 1, join)
        self.assertLessEqual(written[0], 30000, join)
        self.assertNotIn("READING PART 2", join.screen)

    def test_a_full_output_drive_or_run_stop_ends_the_join(self):
        images = self.fresh_set()
        cases = [
            ("drive 9 full", ["--full-after", "60000"],
             [r"DRIVE 9: 72,DISK FULL,00,00\nWRITE ERROR IN PART 2 AT OFFSET \d+"]),
            ("RUN/STOP while writing", ["--stop-after", "30000"], ["GIVEN UP"]),
            ("RUN/STOP at the first question", ["--keys", "\x03"], ["BASE NAME: GAME", "GIVEN UP"]),
            # Asked again until the user gives up (the harness, after a
            # dozen RETURNs).
            ("an output drive that is not there", ["--keys", "\\r\\r\\r\x14" + "10\\r"],
             ["OUTPUT DRIVE: 10", "DRIVE 10 IS NOT PRESENT\nPRESS RETURN", "GIVEN UP"]),
        ]
        for what, options, texts in cases:
            with self.subTest(what):
                self.assertRefused(self.join(images, *options), "JOIN FAILED", *texts)

    def test_a_missing_part_shows_the_drives_status_and_is_asked_for(self):
        images = self.fresh_set()
        other = self.split(self.data, base="else", folder=self.path("else"))[0]
        join = self.join([images[0], other[1], images[1], images[2]])
        self.assertJoined(join, self.data)
        self.assertIn("DRIVE 8: 62,FILE NOT FOUND,00,00\nNO PART OF GAME ON THIS DISK\n"
                      "INSERT PART 2 OF 3", join.screen)


class Script(JoinerCase):
    def test_usage_and_file_errors(self):
        with open(self.path("not-an-image"), "wb") as f:
            f.write(b"\0" * 1000)
        cases = [
            ("no output", [self.path("x.d64")]),
            ("unknown option", ["--fast", self.path("x.d64"), self.path("out")]),
            ("not an image", [self.path("not-an-image"), self.path("out")]),
            ("a missing image", [self.path("absent.d64"), self.path("out")]),
        ]
        for what, args in cases:
            with self.subTest(what):
                run = subprocess.run([SIM_JOIN] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(run.returncode, HARNESS_FAILED, run.stderr)


class Corpus(JoinerCase):
    """The corpus files whose sets need more than one 1541 disk, with the
    default part sizes."""

    def test_corpus_files_of_several_disks(self):
        if not CORPUS or not os.path.isdir(CORPUS):
            self.skipTest("no corpus folder (TARNVOLDE_CORPUS_DIR): skipped")
        names = sorted(n for n in os.listdir(CORPUS) if os.path.getsize(os.path.join(CORPUS, n)) > 300000)
        for name in names:
            with self.subTest(name):
                with open(os.path.join(CORPUS, name), "rb") as f:
                    data = f.read()
                images, _ = self.split(data, base=name.split(".")[0][:8], options=[],
                                       folder=self.path(name))
                if len(images) < 2:
                    continue
                self.assertJoined(self.join(images), data)


GROUPS = {"Sets": Sets, "Damaged": Damaged, "Script": Script, "Corpus": Corpus}


def main(argv):
    return run_groups("test_joiner.py", GROUPS, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
