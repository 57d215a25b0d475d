#!/usr/bin/env python3
"""Tests of the two 6502 decrunchers, run in sim65 through target/sim-decrunch.

Streams come from the project's cruncher (tarnvolde-cli crunch) at test
time; malformed streams are built with target/tools/streamtool.py.

  test_target.py [GROUP ...]     run the groups named (all when none)

Environment:
  TARNVOLDE_CLI         the built tarnvolde-cli (required)
  TARNVOLDE_SIM_BUILD   where sim-decrunch keeps the built harness
  TARNVOLDE_CORPUS_DIR  the benchmark corpus; its groups skip when absent

Exits 77 when every test that ran was skipped (CTest's skip code).
"""
import os
import random
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TARGET, "tools"))
import streamtool  # noqa: E402

SIM_DECRUNCH = os.path.join(TARGET, "sim-decrunch")
CLI = os.environ.get("TARNVOLDE_CLI", "")
CORPUS = os.environ.get("TARNVOLDE_CORPUS_DIR", "")

# Error codes of the decrunchers (see target/README.md).
ERR_CODE, ERR_RUN, ERR_OVERRUN = 1, 2, 3
ERR_INPUT, ERR_STOP, ERR_FAR, ERR_BEFORE = 4, 5, 6, 7
HARNESS_FAILED = 100
WINDOW = 4096
# Corpus files up to this size also go through the in-memory decruncher.
IN_MEMORY_LIMIT = 40 * 1024
# Corpus files above this size are crunched in the slow group only.
SLOW_SIZE = 100 * 1024

CRUNCH_MODES = {
    "default": [],
    "literal-runs": ["--literal-runs"],
    "far": ["--offset-limit", "65535"],
    "wide": ["--wide"],
}


def generated_inputs():
    """Name -> bytes, the inputs every decruncher change is checked on."""
    rng = random.Random(20261222)
    words = ("the quick brown fox jumps over a lazy dog while seven zebras "
             "quietly vex the jumping wizards of the north").split()
    text = " ".join(rng.choice(words) for _ in range(700)).encode()
    far_block = bytes(rng.randrange(256) for _ in range(1500))
    return {
        "empty": b"",
        "one-byte": b"\x42",
        "two-bytes": b"\x00\xff",
        "text": text,
        "random": bytes(rng.randrange(256) for _ in range(3000)),
        "long-runs": b"\x00" * 5000 + b"\xff" * 300 + b"ab" + b"\x20" * 777,
        "period-2": b"\xaa\x55" * 4096,
        "period-3-long": b"xyz" * 8000,
        # a block that comes back more than 4096 bytes later
        "far-repeat": far_block + bytes(rng.randrange(256) for _ in range(6000)) + far_block,
        # every byte value once, no match can pay off
        "all-bytes": bytes(range(256)),
    }


class Work:
    """A temporary folder of inputs and streams shared by a test class."""

    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="tarnvolde-target-")
        self.dir = self.tmp.name
        self.count = 0

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def crunch(self, name, data, mode="default"):
        """Crunches data with the CLI; returns the stream's path."""
        source = self.write(name + ".in", data)
        stream = self.path("%s.%s.stream" % (name, mode))
        if not os.path.exists(stream):
            result = subprocess.run([CLI, "crunch", source, stream, "-q"] + CRUNCH_MODES[mode],
                                    capture_output=True, text=True)
            if result.returncode != 0:
                raise AssertionError("crunch %s (%s) failed: %s" % (name, mode, result.stderr))
        return stream


def sim_decrunch(stream, output, *options):
    """Runs target/sim-decrunch; returns (exit status, output bytes or
    None, text printed)."""
    if os.path.exists(output):
        os.remove(output)
    result = subprocess.run([SIM_DECRUNCH] + list(options) + [stream, output],
                            capture_output=True, text=True)
    data = None
    if os.path.exists(output):
        with open(output, "rb") as f:
            data = f.read()
    return result.returncode, data, result.stdout + result.stderr


def needs_cli(cls):
    if not CLI or not os.access(CLI, os.X_OK):
        return unittest.skip("TARNVOLDE_CLI does not name the built tarnvolde-cli")(cls)
    return cls


def max_offset(stream_path):
    with open(stream_path, "rb") as f:
        stats = {}
        streamtool.decode(f.read(), stats)
    return stats.get("max_offset", 0)


class DecruncherCase(unittest.TestCase):
    work = None

    @classmethod
    def setUpClass(cls):
        cls.work = Work()

    @classmethod
    def tearDownClass(cls):
        cls.work.tmp.cleanup()

    def out_path(self):
        self.work.count += 1
        return self.work.path("out%d" % self.work.count)

    def assertRestores(self, stream, original, *options):
        status, data, text = sim_decrunch(stream, self.out_path(), *options)
        self.assertEqual(status, 0, "sim-decrunch %s %s failed: %s" % (" ".join(options), stream, text))
        self.assertIsNotNone(data)
        if data != original:
            first = next((i for i, (a, b) in enumerate(zip(data, original)) if a != b),
                         min(len(data), len(original)))
            self.fail("sim-decrunch %s %s: output differs from byte %d on (%d bytes, expected %d)"
                      % (" ".join(options), stream, first, len(data), len(original)))
        self.assertIn("cycles: ", text)

    def assertRefuses(self, stream, code, *options):
        # Past a stream's end the in-memory form meets $FF bytes: literals,
        # which run on until the overrun check (made page by page) stops
        # them. The stream lies mid-memory so that there is room for them.
        if "--streaming" not in options:
            options = options + ("--load", "0x8000", "--fill-after", "0xff")
        status, _, text = sim_decrunch(stream, self.out_path(), *options)
        self.assertEqual(status, code, "sim-decrunch %s %s: expected error %d, got %d: %s"
                         % (" ".join(options), stream, code, status, text))


@needs_cli
class GeneratedInputs(DecruncherCase):
    """Every generated input, crunched four ways, through both decrunchers."""

    def test_in_memory_restores_every_input(self):
        for name, data in generated_inputs().items():
            for mode in CRUNCH_MODES:
                with self.subTest(input=name, crunch=mode):
                    self.assertRestores(self.work.crunch(name, data, mode), data)

    def test_streaming_restores_or_refuses_far_matches(self):
        for name, data in generated_inputs().items():
            for mode in CRUNCH_MODES:
                with self.subTest(input=name, crunch=mode):
                    stream = self.work.crunch(name, data, mode)
                    if max_offset(stream) > WINDOW:
                        self.assertRefuses(stream, ERR_FAR, "--streaming")
                    else:
                        self.assertRestores(stream, data, "--streaming")

    def test_far_offsets_really_occur(self):
        # Guards the test above: without a match beyond the window it would
        # not check the refusal at all.
        stream = self.work.crunch("far-repeat", generated_inputs()["far-repeat"], "far")
        self.assertGreater(max_offset(stream), WINDOW)

    def test_literal_runs_really_occur(self):
        stream = self.work.crunch("random", generated_inputs()["random"], "literal-runs")
        with open(stream, "rb") as f:
            stats = {}
            streamtool.decode(f.read(), stats)
        self.assertGreater(stats["runs"], 0)


@needs_cli
class Placement(DecruncherCase):
    """Output, stream and window at the edges of memory. Data without any
    match (random bytes) and with runs is where decoders that step their
    pointers page-wise tend to go wrong."""

    OUTPUTS = ["0x0200", "0x0201", "0x02ff", "0x0300", "0x7f80", "0x9fff"]
    LOADS = ["0x0200", "0x1fff", "0x8000", "0x80ff"]
    WINDOWS = ["0x0200", "0x1000", "0xcb00"]

    def inputs(self):
        rng = random.Random(7)
        return {
            "random": bytes(rng.randrange(256) for _ in range(1200)),
            "runs": b"\x01" * 700 + b"\x02\x03" * 300 + b"\x04" * 256,
            "text": generated_inputs()["text"][:2000],
        }

    def test_output_low_and_across_pages(self):
        for name, data in self.inputs().items():
            for mode in ("default", "literal-runs"):
                stream = self.work.crunch(name, data, mode)
                for dst in self.OUTPUTS:
                    with self.subTest(input=name, crunch=mode, dst=dst):
                        self.assertRestores(stream, data, "--dst", dst)

    def test_stream_anywhere(self):
        for name, data in self.inputs().items():
            stream = self.work.crunch(name, data, "literal-runs")
            for load in self.LOADS:
                with self.subTest(input=name, load=load):
                    self.assertRestores(stream, data, "--load", load, "--dst", "0xa000")

    def test_in_place_output_overlapping_the_stream(self):
        # The output ends inside the stream, as close to the stream's end as
        # the stream's margin allows (and 100 bytes lower): writing must
        # never overtake reading.
        load = 0x8000
        for name, data in self.inputs().items():
            for mode in ("default", "literal-runs"):
                stream = self.work.crunch(name, data, mode)
                with open(stream, "rb") as f:
                    margin = streamtool.in_place_margin(f.read())
                end = load + os.path.getsize(stream)
                tightest = end - margin - len(data)
                for dst in (tightest, tightest - 100):
                    with self.subTest(input=name, crunch=mode, dst=hex(dst)):
                        self.assertRestores(stream, data, "--load", hex(load), "--dst", hex(dst))

    def test_streaming_window_anywhere(self):
        for name, data in self.inputs().items():
            stream = self.work.crunch(name, data)
            for window in self.WINDOWS:
                with self.subTest(input=name, window=window):
                    self.assertRestores(stream, data, "--streaming", "--window", window)


class Malformed(DecruncherCase):
    """Streams no cruncher makes; each must stop with its error."""

    def stream(self, name, writer_or_bytes):
        data = writer_or_bytes if isinstance(writer_or_bytes, bytes) else writer_or_bytes.finish()
        return self.work.write(name, data)

    def test_refusals(self):
        W = streamtool.StreamWriter
        far = W().literal(1)
        for _ in range(4200):
            far.literal(2)
        widths = [0] * 52
        widths[16 + 15] = 13        # offsets for 3+ bytes reach beyond 4096
        far_match = W(widths)
        for i in range(5000):
            far_match.literal(i & 0xff)
        far_match.match(3, 4500).end()
        cases = [
            # (name, stream, in-memory error, streaming error)
            ("unknown-code-18", W().literal(7).code(18), ERR_CODE, ERR_CODE),
            ("unknown-code-after-match", W().literal(7).match(3, 1).code(19), ERR_CODE, ERR_CODE),
            ("run-past-end", W().literal(7).bit(0).unary(17).value(40, 16).raw(b"short"),
             ERR_RUN, ERR_INPUT),
            ("no-end-marker", W().literal(1).literal(2), ERR_OVERRUN, ERR_INPUT),
            ("table-cut-short", b"\x01\x00\x00", ERR_OVERRUN, ERR_INPUT),
            ("empty-file", b"", ERR_OVERRUN, ERR_INPUT),
            ("offset-beyond-window", far_match, None, ERR_FAR),
            ("offset-before-start", W().literal(1).literal(2).match(3, 3).end(), None, ERR_BEFORE),
            ("offset-before-start-first-item", W().match(1, 1).end(), None, ERR_BEFORE),
        ]
        for name, writer, memory_error, streaming_error in cases:
            path = self.stream(name, writer)
            if memory_error is not None:
                with self.subTest(stream=name, decruncher="in-memory"):
                    self.assertRefuses(path, memory_error)
            with self.subTest(stream=name, decruncher="streaming"):
                self.assertRefuses(path, streaming_error, "--streaming")

    def test_put_byte_can_stop_the_streaming_form(self):
        # The harness's put-byte refuses (carry set) at its second 256-byte
        # block; the decruncher must stop there with its error.
        w = streamtool.StreamWriter()
        for i in range(600):
            w.literal(i & 0xff)
        path = self.stream("long-enough", w.end())
        status, data, text = sim_decrunch(path, self.out_path(), "--streaming", "--refuse-output-at", "2")
        self.assertEqual(status, ERR_STOP, text)
        self.assertEqual(data, bytes(i & 0xff for i in range(256)))

    def test_far_match_is_fine_in_memory(self):
        widths = [0] * 52
        widths[16 + 15] = 13
        w = streamtool.StreamWriter(widths)
        data = bytearray()
        for i in range(5000):
            w.literal(i & 0xff)
            data.append(i & 0xff)
        w.match(3, 4500).end()
        for _ in range(3):
            data.append(data[-4500])
        self.assertRestores(self.stream("far-ok", w), bytes(data))

    def test_hand_made_streams_decode(self):
        # The writer's streams, decoded by both: literal runs, every offset
        # list and wide classes, which the cruncher seldom combines.
        widths = [(i * 5) % 12 for i in range(52)]
        w = streamtool.StreamWriter(widths)
        w.literal_run(b"hello world, hello world")
        for length, offset in ((1, 1), (2, 3), (3, 7), (40, 11), (300, 12), (1, 20), (2, 24)):
            w.match(length, offset)
        w.literal_run(b"").literal(0).end()
        path = self.stream("hand-made", w)
        with open(path, "rb") as f:
            expected = streamtool.decode(f.read())
        self.assertRestores(path, expected)
        self.assertRestores(path, expected, "--streaming")

    def test_garbage_never_runs_wild_when_streaming(self):
        # The streaming form writes only into its window, so any bytes must
        # end in an error or a clean end, never a crash or a hang.
        rng = random.Random(99)
        for i in range(30):
            data = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 300)))
            path = self.stream("garbage%d" % i, data)
            status, _, text = sim_decrunch(path, self.out_path(), "--streaming")
            with self.subTest(seed=i):
                self.assertIn(status, (0, ERR_CODE, ERR_INPUT, ERR_FAR, ERR_BEFORE), text)


class Script(DecruncherCase):
    """The sim-decrunch command itself."""

    def test_usage_and_file_errors(self):
        good = self.work.write("abab", streamtool.StreamWriter().literal(0x41).literal(0x42)
                               .match(4, 2).end().finish())
        cases = [
            ("no arguments", []),
            ("one argument", [good]),
            ("unknown option", ["--fast", good, self.out_path()]),
            ("missing stream", [self.work.path("nothing"), self.out_path()]),
            ("output below free memory", ["--dst", "0x0100", good, self.out_path()]),
            ("window not page-aligned", ["--streaming", "--window", "0x1001", good, self.out_path()]),
        ]
        for name, args in cases:
            with self.subTest(case=name):
                result = subprocess.run([SIM_DECRUNCH] + args, capture_output=True)
                self.assertEqual(result.returncode, HARNESS_FAILED)

    def test_prints_cycles_and_writes_output(self):
        good = self.work.write("abab", streamtool.StreamWriter().literal(0x41).literal(0x42)
                               .match(4, 2).end().finish())
        for options in ([], ["--streaming"]):
            status, data, text = sim_decrunch(good, self.out_path(), *options)
            with self.subTest(options=options):
                self.assertEqual(status, 0, text)
                self.assertEqual(data, b"ABABAB")
                self.assertRegex(text, r"(?m)^cycles: \d+$")
                self.assertRegex(text, r"(?m)^decruncher cycles: \d+$")


def corpus_files():
    if not CORPUS or not os.path.isdir(CORPUS):
        return None
    names = []
    for name in sorted(os.listdir(CORPUS)):
        path = os.path.join(CORPUS, name)
        if os.path.isfile(path) and name not in ("README.md", "gen.py", "SHA256SUMS"):
            names.append(name)
    return names


class CorpusCase(DecruncherCase):
    def corpus(self, keep):
        names = corpus_files()
        if names is None:
            self.skipTest("corpus folder absent (TARNVOLDE_CORPUS_DIR=%r)" % CORPUS)
        if not CLI:
            self.skipTest("TARNVOLDE_CLI not set")
        chosen = [n for n in names if keep(os.path.getsize(os.path.join(CORPUS, n)))]
        for name in chosen:
            with open(os.path.join(CORPUS, name), "rb") as f:
                data = f.read()
            yield name, data, self.work.crunch(name, data)


class Corpus(CorpusCase):
    def test_in_memory(self):
        for name, data, stream in self.corpus(lambda size: size <= IN_MEMORY_LIMIT):
            with self.subTest(file=name):
                self.assertRestores(stream, data)

    def test_streaming(self):
        for name, data, stream in self.corpus(lambda size: size <= SLOW_SIZE):
            with self.subTest(file=name):
                self.assertRestores(stream, data, "--streaming")


class CorpusLarge(CorpusCase):
    """The large corpus files, through the streaming form only."""

    def test_streaming(self):
        for name, data, stream in self.corpus(lambda size: size > SLOW_SIZE):
            with self.subTest(file=name):
                self.assertRestores(stream, data, "--streaming")


def main(argv):
    loader = unittest.TestLoader()
    module = sys.modules[__name__]
    names = argv[1:] or ["GeneratedInputs", "Placement", "Malformed", "Script", "Corpus", "CorpusLarge"]
    suite = unittest.TestSuite(loader.loadTestsFromName(n, module) for n in names)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun and len(result.skipped) == result.testsRun:
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
