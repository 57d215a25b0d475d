#!/usr/bin/env python3
"""Tests of the 6502 decrunchers, run in sim65 through target/sim-decrunch.

Streams come from the project's cruncher (tarnvolde-cli crunch) at test
time; malformed streams are built with target/tools/streamtool.py.

  test_target.py [GROUP ...]     run the groups named (all when none)

Environment:
  TARNVOLDE_CLI         the built tarnvolde-cli (required)
  TARNVOLDE_SIM_BUILD   where sim-decrunch keeps the built harness
  TARNVOLDE_CORPUS_DIR  the benchmark corpus; its groups skip when absent

Exits 77 when every test that ran was skipped (CTest's skip code).
"""
import concurrent.futures
import os
import random
import re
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


def decruncher_errors():
    """Name -> code of the decrunchers' errors, from the include that
    defines them for the decrunchers and TVJOIN."""
    with open(os.path.join(TARGET, "decrunch_codes.inc")) as f:
        return {m.group(1): int(m.group(2))
                for m in re.finditer(r"(?m)^(TVS?_ERR_\w+)\s*=\s*(\d+)", f.read())}


# Error codes of the decrunchers (see target/README.md).
ERRORS = decruncher_errors()
ERR_CODE, ERR_RUN, ERR_OVERRUN, ERR_OUTPUT = (
    ERRORS["TV_ERR_" + n] for n in ("CODE", "RUN", "OVERRUN", "OUTPUT"))
ERR_INPUT, ERR_STOP, ERR_FAR, ERR_BEFORE = (
    ERRORS["TVS_ERR_" + n] for n in ("INPUT", "STOP", "FAR", "BEFORE"))
IN_MEMORY_ERRORS = (ERR_CODE, ERR_RUN, ERR_OVERRUN, ERR_OUTPUT)
STREAMING_ERRORS = (ERRORS["TVS_ERR_CODE"], ERR_INPUT, ERR_STOP, ERR_FAR, ERR_BEFORE)
# sim-decrunch's own exit statuses.
HARNESS_FAILED, STRAY_WRITE, HANG, RAN_WILD = 100, 101, 102, 103
# sim-decrunch's options for each in-memory decruncher, and for the
# streaming decruncher: handing on bytes, and its page form.
IN_MEMORY_FORMS = ((), ("--fast",))
STREAMING_FORMS = ("--streaming", "--pages")
WINDOW = 4096
# Corpus files up to this size also go through the in-memory decruncher.
IN_MEMORY_LIMIT = 40 * 1024
# Corpus files above this size are crunched in the slow group only.
SLOW_SIZE = 100 * 1024

CRUNCH_MODES = {
    "default": [],
    "literal-runs": ["--literal-runs"],
    "far": ["--window", "65535"],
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


def sim_decrunch(stream, output, *options, quick=True):
    """Runs target/sim-decrunch (quick: without its second run, which only
    counts the decruncher's own cycles); returns (exit status, output bytes
    or None, text printed). Safe to call from several threads."""
    if os.path.exists(output):
        os.remove(output)
    result = subprocess.run([SIM_DECRUNCH] + (["--quick"] if quick else []) + list(options)
                            + [stream, output], capture_output=True, text=True)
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
        # The stream lies mid-memory, with guarded memory after it.
        if not set(STREAMING_FORMS) & set(options):
            options = options + ("--load", "0x8000")
        status, _, text = sim_decrunch(stream, self.out_path(), *options)
        self.assertEqual(status, code, "sim-decrunch %s %s: expected error %d, got %d: %s"
                         % (" ".join(options), stream, code, status, text))


@needs_cli
class GeneratedInputs(DecruncherCase):
    """Every generated input, crunched four ways, through both decrunchers."""

    def test_in_memory_restores_every_input(self):
        for name, data in generated_inputs().items():
            for mode in CRUNCH_MODES:
                stream = self.work.crunch(name, data, mode)
                for form in IN_MEMORY_FORMS:
                    with self.subTest(input=name, crunch=mode, form=form):
                        self.assertRestores(stream, data, *form)
                        # room for exactly the output is enough
                        self.assertRestores(stream, data, "--max-output", str(len(data)), *form)

    def test_streaming_restores_or_refuses_far_matches(self):
        for name, data in generated_inputs().items():
            for mode in CRUNCH_MODES:
                stream = self.work.crunch(name, data, mode)
                for form in STREAMING_FORMS:
                    with self.subTest(input=name, crunch=mode, form=form):
                        if max_offset(stream) > WINDOW:
                            self.assertRefuses(stream, ERR_FAR, form)
                        else:
                            self.assertRestores(stream, data, form)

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

    OUTPUTS = [0x0200, 0x0201, 0x02ff, 0x0300, 0x7f80, 0x9fff]
    LOADS = [0x0200, 0x1fff, 0x8000, 0x80ff]
    # where streams end: on a page boundary, just after, just before
    ENDS = [0x9000, 0x9001, 0x90ff]
    WINDOWS = ["0x0200", "0x1000", "0xab00"]

    def inputs(self):
        rng = random.Random(7)
        return {
            "random": bytes(rng.randrange(256) for _ in range(1200)),
            "runs": b"\x01" * 700 + b"\x02\x03" * 300 + b"\x04" * 256,
            "text": generated_inputs()["text"][:2000],
        }

    def test_output_low_and_across_pages(self):
        # Each output also with room for exactly its bytes, which puts the
        # limit at every offset within a page (page-aligned among them),
        # and with one byte less, which must stop just before the limit.
        for name, data in self.inputs().items():
            for mode in ("default", "literal-runs"):
                stream = self.work.crunch(name, data, mode)
                for dst in self.OUTPUTS + [0x3000 - len(data)]:
                    for form in IN_MEMORY_FORMS:
                        with self.subTest(input=name, crunch=mode, dst=hex(dst), form=form):
                            self.assertRestores(stream, data, "--dst", hex(dst), *form)
                            self.assertRestores(stream, data, "--dst", hex(dst),
                                                "--max-output", str(len(data)), *form)
                            status, out, text = sim_decrunch(
                                stream, self.out_path(), "--dst", hex(dst),
                                "--max-output", str(len(data) - 1), *form)
                            self.assertEqual(status, ERR_OUTPUT, text)
                            self.assertEqual(out, data[:-1])

    def test_stream_anywhere(self):
        for name, data in self.inputs().items():
            stream = self.work.crunch(name, data, "literal-runs")
            size = os.path.getsize(stream)
            for load in self.LOADS + [end - size for end in self.ENDS]:
                for form in IN_MEMORY_FORMS:
                    with self.subTest(input=name, load=hex(load), form=form):
                        self.assertRestores(stream, data, "--load", hex(load), "--dst", "0xa000", *form)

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
                    for form in IN_MEMORY_FORMS:
                        with self.subTest(input=name, crunch=mode, dst=hex(dst), form=form):
                            self.assertRestores(stream, data, "--load", hex(load), "--dst", hex(dst), *form)

    def test_streaming_window_anywhere(self):
        # far-repeat (9,000 bytes, offsets up to 4096) wraps the window twice,
        # so that copy sources lie in the window's end.
        inputs = dict(self.inputs(), **{"far-repeat": generated_inputs()["far-repeat"]})
        for name, data in inputs.items():
            stream = self.work.crunch(name, data)
            for window in self.WINDOWS:
                for form in STREAMING_FORMS:
                    with self.subTest(input=name, window=window, form=form):
                        self.assertRestores(stream, data, form, "--window", window)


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
            # its data end where the stream does: no room for an end marker
            ("run-up-to-the-end", W().literal(7).bit(0).unary(17).value(5, 16).raw(b"exact"),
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
                for form in IN_MEMORY_FORMS:
                    with self.subTest(stream=name, decruncher=form):
                        self.assertRefuses(path, memory_error, *form)
            for form in STREAMING_FORMS:
                with self.subTest(stream=name, decruncher=form):
                    self.assertRefuses(path, streaming_error, form)

    def test_put_byte_can_stop_the_streaming_form(self):
        # The harness's put-byte refuses (carry set) at its second 256-byte
        # block; the decruncher must stop there with its error.
        w = streamtool.StreamWriter()
        for i in range(600):
            w.literal(i & 0xff)
        path = self.stream("long-enough", w.end())
        for form in STREAMING_FORMS:
            with self.subTest(form=form):
                status, data, text = sim_decrunch(path, self.out_path(), form, "--refuse-output-at", "2")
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
        for form in IN_MEMORY_FORMS:
            self.assertRestores(self.stream("far-ok", w), bytes(data), *form)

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
        for form in IN_MEMORY_FORMS:
            self.assertRestores(path, expected, *form)
            self.assertRestores(path, expected, "--max-output", str(len(expected)), *form)
        for form in STREAMING_FORMS:
            self.assertRestores(path, expected, form)

    def test_empty_run_after_a_full_output(self):
        # A literal run of no bytes writes nothing, so it may come when the
        # output has no room left.
        w = streamtool.StreamWriter().literal(1).literal(2).literal_run(b"").end()
        path = self.stream("empty-run", w)
        for form in IN_MEMORY_FORMS:
            self.assertRestores(path, b"\x01\x02", "--max-output", "2", *form)
            self.assertRestores(path, b"\x01\x02", "--max-output", "2", "--dst", "0x02fe", *form)



class Robust(DecruncherCase):
    """Damaged and random streams. Whatever the bytes, every decruncher
    ends with an error or a clean end: no write outside its output, stream
    and window (guarded by the harness), no hang, no crash. The in-memory
    forms also never read past the stream's end."""

    IN_MEMORY = ("--load", "0x8000", "--dst", "0x4000", "--max-output", "1024",
                 "--max-cycles", "30000000")
    STREAMING = ("--max-output", "65536", "--max-cycles", "100000000")
    # The window low in memory for one streaming form and higher for the
    # other: a copy source before the window's start then lies below
    # address 0 or above it.
    WINDOWS = {"--streaming": "0x1000", "--pages": "0x0200"}

    def run_all(self, jobs):
        """Runs (stream, options) jobs on all cores; returns their results."""
        def one(job):
            stream, options = job
            return sim_decrunch(stream, stream + ".out%d" % hash(options), *options)
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            return list(pool.map(one, jobs))

    def assertSafe(self, streams, expect=None):
        """Runs every stream through every form. expect(stream, form,
        status, output) may check more."""
        jobs = []
        for stream in streams:
            for form in IN_MEMORY_FORMS:
                jobs.append((stream, form + self.IN_MEMORY))
            for form in STREAMING_FORMS:
                jobs.append((stream, (form, "--window", self.WINDOWS[form]) + self.STREAMING))
        for (stream, options), (status, data, text) in zip(jobs, self.run_all(jobs)):
            streaming = bool(set(STREAMING_FORMS) & set(options))
            allowed = (0,) + (STREAMING_ERRORS if streaming else IN_MEMORY_ERRORS)
            with self.subTest(stream=os.path.basename(stream), options=" ".join(options)):
                self.assertIn(status, allowed, text)
                if not streaming:
                    self.assertLessEqual(len(data), 1024)
                if expect:
                    expect(stream, streaming, status, data)

    def small_stream(self, mode="default"):
        return self.work.crunch("small", b"abracadabra, abracadabra! xyzxyzxyz           ab", mode)

    def test_stream_decoding_to_64k_and_more(self):
        # 35 well-formed bytes that decode to 65,537 bytes.
        stream = self.work.write("long", bytes.fromhex(
            "2f00000000000000000000000000000000000000000000000000e841ff1ffcff030080"))
        with open(stream, "rb") as f:
            expected = streamtool.decode(f.read())
        self.assertEqual(len(expected), 65537)
        for form in IN_MEMORY_FORMS:
            with self.subTest(form=form):
                status, data, text = sim_decrunch(stream, self.out_path(), "--max-output", "4096", *form)
                self.assertEqual(status, ERR_OUTPUT, text)
                self.assertEqual(data, expected[:4096])
                status, data, text = sim_decrunch(stream, self.out_path(), *form)
                self.assertEqual(status, ERR_OUTPUT, text)
        for form in STREAMING_FORMS:
            with self.subTest(form=form):
                self.assertRestores(stream, expected, form)

    def test_bit_flips(self):
        stream = self.small_stream()
        with open(stream, "rb") as f:
            good = f.read()
        flipped = []
        for bit in range(8 * len(good)):
            damaged = bytearray(good)
            damaged[bit // 8] ^= 1 << (bit % 8)
            flipped.append(self.work.write("flip%d" % bit, bytes(damaged)))
        self.assertSafe(flipped)

    def test_truncations(self):
        # A cut stream decodes as far as its bytes go and then stops: its
        # output is a beginning of the whole stream's.
        cut = []
        whole = {}
        for mode in ("default", "literal-runs"):
            stream = self.small_stream(mode)
            with open(stream, "rb") as f:
                good = f.read()
            for n in range(len(good)):
                path = self.work.write("cut-%s-%d" % (mode, n), good[:n])
                whole[path] = streamtool.decode(good)
                cut.append(path)

        def prefix(stream, streaming, status, data):
            self.assertNotEqual(status, 0)
            self.assertEqual(data, whole[stream][:len(data)])
        self.assertSafe(cut, prefix)

    def test_random_garbage(self):
        rng = random.Random(99)
        garbage = [self.work.write("garbage%d" % i,
                                   bytes(rng.randrange(256) for _ in range(rng.randrange(28, 41))))
                   for i in range(60)]
        garbage += [self.work.write("long-garbage%d" % i,
                                    bytes(rng.randrange(256) for _ in range(rng.randrange(1, 300))))
                    for i in range(20)]
        self.assertSafe(garbage)


class Script(DecruncherCase):
    """The sim-decrunch command itself."""

    def test_usage_and_file_errors(self):
        good = self.work.write("abab", streamtool.StreamWriter().literal(0x41).literal(0x42)
                               .match(4, 2).end().finish())
        cases = [
            ("no arguments", []),
            ("one argument", [good]),
            ("unknown option", ["--bogus", good, self.out_path()]),
            ("output limit beyond free memory", ["--max-output", "65000", good, self.out_path()]),
            ("cycle limit not a number", ["--max-cycles", "many", good, self.out_path()]),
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
        for options in IN_MEMORY_FORMS + tuple((form,) for form in STREAMING_FORMS):
            status, data, text = sim_decrunch(good, self.out_path(), *options, quick=False)
            with self.subTest(options=options):
                self.assertEqual(status, 0, text)
                self.assertEqual(data, b"ABABAB")
                self.assertRegex(text, r"(?m)^cycles: \d+$")
                self.assertRegex(text, r"(?m)^decruncher cycles: \d+$")
                self.assertRegex(text, r"(?m)^stack: \d+$")

    def test_reports_a_hang(self):
        good = self.work.write("abab", streamtool.StreamWriter().literal(0x41).literal(0x42)
                               .match(4, 2).end().finish())
        status, _, text = sim_decrunch(good, self.out_path(), "--max-cycles", "1000")
        self.assertEqual(status, HANG, text)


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
            for form in IN_MEMORY_FORMS:
                with self.subTest(file=name, form=form):
                    self.assertRestores(stream, data, *form)

    def test_streaming(self):
        for name, data, stream in self.corpus(lambda size: size <= SLOW_SIZE):
            for form in STREAMING_FORMS:
                with self.subTest(file=name, form=form):
                    self.assertRestores(stream, data, form)


class CorpusLarge(CorpusCase):
    """The large corpus files, through the streaming form only."""

    def test_streaming(self):
        for name, data, stream in self.corpus(lambda size: size > SLOW_SIZE):
            with self.subTest(file=name):
                self.assertRestores(stream, data, "--streaming")


def main(argv):
    loader = unittest.TestLoader()
    module = sys.modules[__name__]
    names = argv[1:] or ["GeneratedInputs", "Placement", "Malformed", "Robust", "Script", "Corpus",
                         "CorpusLarge"]
    suite = unittest.TestSuite(loader.loadTestsFromName(n, module) for n in names)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun and len(result.skipped) == result.testsRun:
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
