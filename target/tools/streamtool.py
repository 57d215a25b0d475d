#!/usr/bin/env python3
"""Reads and writes crunched streams on the host, for the target-side tests.

  streamtool.py decode STREAM OUTPUT   decode a stream (the test oracle)
  streamtool.py stats STREAM           item and bit counts of a stream
  streamtool.py margin STREAM          bytes the stream must end beyond the
                                       output's end for in-place decrunching

The module also holds a small stream writer (`StreamWriter`) that the tests
use to build streams no cruncher would make: literal runs, far matches,
unknown item codes, truncated streams.
"""
import sys

LENGTH_SLOTS = 0
OFFSET3_SLOTS = 16
OFFSET2_SLOTS = 32
OFFSET1_SLOTS = 48
END_CODE = 16
RUN_CODE = 17


class StreamError(Exception):
    pass


class BitReader:
    def __init__(self, data):
        if not data:
            raise StreamError("empty stream")
        self.data = data
        self.pos = 1
        self.buf = data[0]
        self.bits_read = 0

    def byte(self):
        if self.pos >= len(self.data):
            raise StreamError("stream ends early")
        b = self.data[self.pos]
        self.pos += 1
        return b

    def bit(self):
        if self.buf & 0x1FF == 1:
            self.buf = self.byte() + 256
        bit = self.buf & 1
        self.buf >>= 1
        self.bits_read += 1
        return bit

    def value(self, n):
        v = 0
        for _ in range(n):
            v = v * 2 + self.bit()
        return v

    def unary(self, limit):
        k = 0
        while self.bit() == 0:
            k += 1
            if k > limit:
                raise StreamError("unknown item code")
        return k


def read_table(r):
    widths = [r.value(4) for _ in range(52)]
    bases = []
    for group, count in ((0, 16), (16, 16), (32, 16), (48, 4)):
        b = 1
        for i in range(count):
            bases.append(b)
            b += 1 << widths[group + i]
    return widths, bases


def decode(data, stats=None, trace=None):
    """Returns the decoded bytes. `stats`, a dict, collects counts; `trace`,
    a list, receives (input bytes consumed, output bytes written) after every
    item."""
    r = BitReader(data)
    widths, bases = read_table(r)
    out = bytearray()
    st = stats if stats is not None else {}
    for key in ("literals", "matches", "runs", "run_bytes", "match_bytes",
                "flag_bits", "unary_bits", "length_bits", "selector_bits",
                "offset_bits"):
        st.setdefault(key, 0)
    st["table_bits"] = r.bits_read
    st.setdefault("lengths", {})
    while True:
        if trace is not None:
            trace.append((r.pos, len(out)))
        st["flag_bits"] += 1
        if r.bit():
            out.append(r.byte())
            st["literals"] += 1
            continue
        before = r.bits_read
        k = r.unary(RUN_CODE)
        st["unary_bits"] += r.bits_read - before
        if k == END_CODE:
            # The end marker's bits fill the stream's last byte: a byte after
            # it, or a bit left over, makes the data no stream of its own.
            if r.pos != len(data) or r.buf != 1:
                raise StreamError("bytes follow the end marker")
            break
        if k == RUN_CODE:
            n = r.value(16)
            if r.pos + n > len(data):
                raise StreamError("literal run past the end")
            out += data[r.pos:r.pos + n]
            r.pos += n
            st["runs"] += 1
            st["run_bytes"] += n
            continue
        before = r.bits_read
        length = bases[k] + r.value(widths[k])
        st["length_bits"] += r.bits_read - before
        before = r.bits_read
        if length == 1:
            slot = OFFSET1_SLOTS + r.value(2)
        elif length == 2:
            slot = OFFSET2_SLOTS + r.value(4)
        else:
            slot = OFFSET3_SLOTS + r.value(4)
        st["selector_bits"] += r.bits_read - before
        before = r.bits_read
        offset = bases[slot] + r.value(widths[slot])
        st["offset_bits"] += r.bits_read - before
        if offset > len(out):
            raise StreamError("match reaches before the output's start")
        st["matches"] += 1
        st["match_bytes"] += length
        st["lengths"][length] = st["lengths"].get(length, 0) + 1
        st["max_offset"] = max(st.get("max_offset", 0), offset)
        for _ in range(length):
            out.append(out[-offset])
    if trace is not None:
        trace.append((r.pos, len(out)))
    st["stream_bytes"] = r.pos
    return bytes(out)


def in_place_margin(data):
    """The least number of bytes by which the stream's end must lie beyond
    the output's end so that writing the output never overtakes reading."""
    trace = []
    out = decode(data, trace=trace)
    margin = 0
    for consumed, written in trace:
        margin = max(margin, (len(data) - consumed) - (len(out) - written))
    return margin


class StreamWriter:
    """Builds a stream in reading order. Widths default to 0, so slot j of a
    list covers exactly the value j + 1, unless `widths` gives all 52."""

    def __init__(self, widths=None):
        self.widths = list(widths) if widths else [0] * 52
        assert len(self.widths) == 52
        self.bits = []          # bits in reading order
        self.items = []         # (bit index, raw bytes) in reading order
        for w in self.widths:
            self.value(w, 4)
        self.bases = []
        for group, count in ((0, 16), (16, 16), (32, 16), (48, 4)):
            b = 1
            for i in range(count):
                self.bases.append(b)
                b += 1 << self.widths[group + i]

    def bit(self, b):
        self.bits.append(b & 1)
        return self

    def value(self, v, n):
        for i in reversed(range(n)):
            self.bit(v >> i)
        return self

    def raw(self, data):
        self.items.append((len(self.bits), bytes(data)))
        return self

    def unary(self, k):
        for _ in range(k):
            self.bit(0)
        return self.bit(1)

    def literal(self, b):
        self.bit(1)
        return self.raw([b])

    def literal_run(self, data):
        self.bit(0).unary(RUN_CODE).value(len(data), 16)
        return self.raw(data)

    def _class(self, first, count, v):
        for j in range(count):
            b, w = self.bases[first + j], self.widths[first + j]
            if b <= v < b + (1 << w):
                return j, v - b, w
        raise ValueError("value %d has no class" % v)

    def match(self, length, offset):
        j, rest, w = self._class(LENGTH_SLOTS, 16, length)
        self.bit(0).unary(j).value(rest, w)
        if length == 1:
            first, sel = OFFSET1_SLOTS, 2
        elif length == 2:
            first, sel = OFFSET2_SLOTS, 4
        else:
            first, sel = OFFSET3_SLOTS, 4
        j, rest, w = self._class(first, 16 if sel == 4 else 4, offset)
        return self.value(j, sel).value(rest, w)

    def end(self):
        return self.bit(0).unary(END_CODE)

    def code(self, k):
        return self.bit(0).unary(k)

    def finish(self):
        """The stored bytes. The reader loads a byte of bits when it needs a
        bit and has none left, and takes a raw byte when it reaches it; the
        bytes are laid out in that order. Byte 0 holds the bits left over
        when the rest are cut into whole bytes."""
        total = len(self.bits)
        first = total % 8
        b = 1 << first
        for i in range(first):
            b |= self.bits[i] << i
        events = []
        for at, data in self.items:
            events.append((at, 0, data))
        for i in range(first, total, 8):
            byte = 0
            for j in range(8):
                byte |= self.bits[i + j] << j
            events.append((i, 1, bytes([byte])))
        events.sort(key=lambda e: (e[0], e[1]))
        return bytes([b]) + b"".join(e[2] for e in events)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    data = open(argv[2], "rb").read()
    try:
        if argv[1] == "decode" and len(argv) == 4:
            open(argv[3], "wb").write(decode(data))
        elif argv[1] == "stats":
            st = {}
            out = decode(data, st)
            lengths = st.pop("lengths")
            print("output_bytes", len(out))
            for k in sorted(st):
                print(k, st[k])
            print("lengths", " ".join("%d:%d" % kv for kv in sorted(lengths.items())[:24]))
        elif argv[1] == "margin":
            print(in_place_margin(data))
        else:
            sys.stderr.write(__doc__)
            return 2
    except StreamError as e:
        sys.stderr.write("streamtool: %s: %s\n" % (argv[2], e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
