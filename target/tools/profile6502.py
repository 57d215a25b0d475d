#!/usr/bin/env python3
"""Cycle profile of a 6502 decruncher: where its cycles go, label by label.

  target/tools/profile6502.py [--fast | --pages] STREAM [STREAM ...]

Assembles the decruncher (decrunch.s, decrunch_fast.s or
decrunch_stream_pages.s) with its labels, runs it on each stream in a small
6502 emulator of its own (cycle counts as the NMOS 6502's, page-crossing
penalties included) and prints the cycles spent under each label, summed
over the streams, with the output checked against streamtool's decoder.
The page form gets trivial callbacks (get-byte from memory, put-page
keeping nothing); their cycles are left out, the jsr to them is counted.
A summary by kind of work (copying, offset bits, ...) comes first.
"""
import argparse
import bisect
import collections
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import streamtool  # noqa: E402

CODE_START = 0xC000
STREAM_END = 0xB000
OUTPUT = 0x0200
WINDOW = 0x1000
RETURN = 0xFFF0          # the decruncher returns here (an rts lands on it)
GET_BYTE = 0xFF00        # trivial callbacks of the page form
PUT_PAGE = 0xFF10

CONFIG = """MEMORY {
    ZP:   start = $0002, size = $00FE, type = rw;
    MAIN: start = $C000, size = $3000, type = rw, file = %O;
}
SEGMENTS {
    ZEROPAGE: load = ZP, type = zp;
    CODE:     load = MAIN, type = rw;
    RODATA:   load = MAIN, type = rw;
    BSS:      load = MAIN, type = bss;
}
"""


def build(source, work, callbacks):
    """Assembles and links the decruncher; returns its image, its labels
    and, per code address, the name its cycles are counted under."""
    cfg = os.path.join(work, "p.cfg")
    with open(cfg, "w") as f:
        f.write(CONFIG)
    obj = os.path.join(work, "d.o")
    subprocess.run(["ca65", "-g", "-I", TARGET, "-o", obj, os.path.join(TARGET, source)], check=True)
    objects = [obj]
    if callbacks:
        stub = os.path.join(work, "stub.s")
        with open(stub, "w") as f:
            f.write("  .export tvs_get_byte, tvs_put_page\n"
                    "tvs_get_byte = $%04x\ntvs_put_page = $%04x\n" % (GET_BYTE, PUT_PAGE))
        subprocess.run(["ca65", "-o", stub + ".o", stub], check=True)
        objects.append(stub + ".o")
    image = os.path.join(work, "d.bin")
    labels = os.path.join(work, "d.lbl")
    debug = os.path.join(work, "d.dbg")
    subprocess.run(["ld65", "-C", cfg, "-Ln", labels, "--dbgfile", debug, "-o", image] + objects,
                   check=True)
    with open(image, "rb") as f:
        code = f.read()
    names = {}
    routines = []
    with open(labels) as f:
        for line in f:
            _, address, name = line.split()
            name = name.lstrip(".")
            names.setdefault(name, int(address, 16))
            if not name.startswith(("@", "site_", "__", "LOCAL-")) and int(address, 16) >= CODE_START:
                routines.append((int(address, 16), name))
    routines.sort()
    return code, names, attribution(debug, routines)


def attribution(debug, routines):
    """Code address -> "routine" or "routine/macro", the macro being the
    outermost one the instruction comes from."""
    records = collections.defaultdict(list)
    with open(debug) as f:
        for line in f:
            kind, _, fields = line.rstrip("\n").partition("\t")
            records[kind].append(dict(item.split("=", 1) for item in fields.split(",")))
    segments = {r["id"]: int(r["start"], 16) for r in records["seg"]}
    spans = {r["id"]: (segments[r["seg"]] + int(r["start"]), int(r["size"])) for r in records["span"]}
    macros = {}                           # (file id, line) -> macro name
    for r in records["file"]:
        with open(r["name"].strip('"')) as f:
            current = None
            for number, text in enumerate(f, 1):
                words = text.split()
                if words[:1] == [".macro"]:
                    current = words[1]
                elif words[:1] == [".endmacro"]:
                    current = None
                elif current:
                    macros[(r["id"], number)] = current
    outer = {}                            # address -> (depth, macro)
    for r in records["line"]:
        if r.get("type") != "2" or "span" not in r:
            continue
        macro = macros.get((r["file"], int(r["line"])))
        depth = int(r.get("count", "0"))
        for span in r["span"].split("+"):
            start, size = spans[span]
            for address in range(start, start + size):
                if macro and depth < outer.get(address, (99, ""))[0]:
                    outer[address] = (depth, macro)
    starts = [address for address, _ in routines]
    names = {}
    for address in range(CODE_START, 0x10000):
        index = bisect.bisect_right(starts, address) - 1
        routine = routines[index][1] if index >= 0 else "?"
        macro = outer.get(address, (0, ""))[1]
        names[address] = routine + ("/" + macro if macro else "")
    return names


class Cpu:
    """The NMOS 6502's documented instructions, as the decrunchers use them."""

    def __init__(self, memory):
        self.m = memory
        self.a = self.x = self.y = 0
        self.sp = 0xFF
        self.pc = 0
        self.c = self.z = self.n = self.v = 0
        self.cycles = 0

    def word(self, address):
        return self.m[address & 0xFFFF] | (self.m[(address + 1) & 0xFFFF] << 8)

    def push(self, value):
        self.m[0x100 + self.sp] = value & 0xFF
        self.sp = (self.sp - 1) & 0xFF

    def pull(self):
        self.sp = (self.sp + 1) & 0xFF
        return self.m[0x100 + self.sp]

    def nz(self, value):
        value &= 0xFF
        self.z = value == 0
        self.n = value >> 7
        return value

    def step(self):
        m = self.m
        pc = self.pc
        op = m[pc]
        lo = m[(pc + 1) & 0xFFFF]
        hi = m[(pc + 2) & 0xFFFF]
        group, mode, cycles = OPCODES[op]
        address = None
        extra = 0
        if mode == "imp":
            size = 1
        elif mode == "imm":
            size = 2
        elif mode == "zp":
            size, address = 2, lo
        elif mode == "zpx":
            size, address = 2, (lo + self.x) & 0xFF
        elif mode == "abs":
            size, address = 3, lo | (hi << 8)
        elif mode in ("abx", "aby"):
            base = lo | (hi << 8)
            address = (base + (self.x if mode == "abx" else self.y)) & 0xFFFF
            size = 3
            if (base ^ address) & 0xFF00 and group in PENALISED:
                extra = 1
        elif mode == "izy":
            base = m[lo] | (m[(lo + 1) & 0xFF] << 8)
            address = (base + self.y) & 0xFFFF
            size = 2
            if (base ^ address) & 0xFF00 and group in PENALISED:
                extra = 1
        elif mode == "ind":
            size = 3
            pointer = lo | (hi << 8)
            address = m[pointer] | (m[(pointer & 0xFF00) | ((pointer + 1) & 0xFF)] << 8)
        elif mode == "rel":
            size = 2
        else:
            raise RuntimeError("mode %s" % mode)
        self.pc = (pc + size) & 0xFFFF

        def value():
            return lo if mode == "imm" else m[address]

        if group == "lda":
            self.a = self.nz(value())
        elif group == "ldx":
            self.x = self.nz(value())
        elif group == "ldy":
            self.y = self.nz(value())
        elif group == "sta":
            m[address] = self.a
        elif group == "stx":
            m[address] = self.x
        elif group == "sty":
            m[address] = self.y
        elif group in ("adc", "sbc"):
            operand = value()
            if group == "sbc":
                operand ^= 0xFF
            total = self.a + operand + self.c
            self.v = (~(self.a ^ operand) & (self.a ^ total) & 0x80) != 0
            self.c = total >> 8
            self.a = self.nz(total)
        elif group == "and":
            self.a = self.nz(self.a & value())
        elif group == "ora":
            self.a = self.nz(self.a | value())
        elif group == "eor":
            self.a = self.nz(self.a ^ value())
        elif group in ("cmp", "cpx", "cpy"):
            register = {"cmp": self.a, "cpx": self.x, "cpy": self.y}[group]
            difference = register - value()
            self.c = difference >= 0
            self.nz(difference)
        elif group == "bit":
            operand = m[address]
            self.z = (self.a & operand) == 0
            self.n = operand >> 7
            self.v = (operand >> 6) & 1
        elif group in ("inc", "dec"):
            m[address] = self.nz(m[address] + (1 if group == "inc" else -1))
        elif group in ("asl", "lsr", "rol", "ror"):
            operand = self.a if mode == "imp" else m[address]
            if group == "asl":
                self.c, result = operand >> 7, operand << 1
            elif group == "lsr":
                self.c, result = operand & 1, operand >> 1
            elif group == "rol":
                self.c, result = operand >> 7, (operand << 1) | self.c
            else:
                self.c, result = operand & 1, (operand >> 1) | (self.c << 7)
            result = self.nz(result)
            if mode == "imp":
                self.a = result
            else:
                m[address] = result
        elif group == "branch":
            taken = {0x10: not self.n, 0x30: self.n, 0x50: not self.v, 0x70: self.v,
                     0x90: not self.c, 0xB0: self.c, 0xD0: not self.z, 0xF0: self.z}[op]
            if taken:
                target = (self.pc + (lo - 256 if lo & 0x80 else lo)) & 0xFFFF
                extra = 1 + (1 if (target ^ self.pc) & 0xFF00 else 0)
                self.pc = target
        elif group == "jmp":
            self.pc = address
        elif group == "jsr":
            back = (pc + 2) & 0xFFFF
            self.push(back >> 8)
            self.push(back)
            self.pc = address
        elif group == "rts":
            self.pc = (self.pull() | (self.pull() << 8)) + 1
        elif group == "pha":
            self.push(self.a)
        elif group == "pla":
            self.a = self.nz(self.pull())
        elif group == "php":
            self.push(self.c | (self.z << 1) | (self.v << 6) | (self.n << 7) | 0x30)
        elif group == "plp":
            flags = self.pull()
            self.c, self.z, self.v, self.n = flags & 1, (flags >> 1) & 1, (flags >> 6) & 1, flags >> 7
        elif group == "inx":
            self.x = self.nz(self.x + 1)
        elif group == "iny":
            self.y = self.nz(self.y + 1)
        elif group == "dex":
            self.x = self.nz(self.x - 1)
        elif group == "dey":
            self.y = self.nz(self.y - 1)
        elif group == "tax":
            self.x = self.nz(self.a)
        elif group == "tay":
            self.y = self.nz(self.a)
        elif group == "txa":
            self.a = self.nz(self.x)
        elif group == "tya":
            self.a = self.nz(self.y)
        elif group == "tsx":
            self.x = self.nz(self.sp)
        elif group == "txs":
            self.sp = self.x
        elif group == "clc":
            self.c = 0
        elif group == "sec":
            self.c = 1
        elif group == "clv":
            self.v = 0
        elif group == "nop":
            pass
        else:
            raise RuntimeError("opcode %02x" % op)
        spent = cycles + extra
        self.cycles += spent
        return pc, spent


PENALISED = {"lda", "ldx", "ldy", "adc", "sbc", "and", "ora", "eor", "cmp"}
OPCODES = {}


def define(group, table):
    for mode, (op, cycles) in table.items():
        OPCODES[op] = (group, mode, cycles)


for _group, _ops in {
    "lda": {"imm": (0xA9, 2), "zp": (0xA5, 3), "zpx": (0xB5, 4), "abs": (0xAD, 4), "abx": (0xBD, 4),
            "aby": (0xB9, 4), "izy": (0xB1, 5)},
    "ldx": {"imm": (0xA2, 2), "zp": (0xA6, 3), "abs": (0xAE, 4), "aby": (0xBE, 4)},
    "ldy": {"imm": (0xA0, 2), "zp": (0xA4, 3), "abs": (0xAC, 4), "abx": (0xBC, 4)},
    "sta": {"zp": (0x85, 3), "zpx": (0x95, 4), "abs": (0x8D, 4), "abx": (0x9D, 5), "aby": (0x99, 5),
            "izy": (0x91, 6)},
    "stx": {"zp": (0x86, 3), "abs": (0x8E, 4)},
    "sty": {"zp": (0x84, 3), "abs": (0x8C, 4)},
    "adc": {"imm": (0x69, 2), "zp": (0x65, 3), "abs": (0x6D, 4), "abx": (0x7D, 4), "aby": (0x79, 4)},
    "sbc": {"imm": (0xE9, 2), "zp": (0xE5, 3), "abs": (0xED, 4), "abx": (0xFD, 4), "aby": (0xF9, 4)},
    "and": {"imm": (0x29, 2), "zp": (0x25, 3), "abs": (0x2D, 4), "aby": (0x39, 4)},
    "ora": {"imm": (0x09, 2), "zp": (0x05, 3), "abs": (0x0D, 4), "aby": (0x19, 4)},
    "eor": {"imm": (0x49, 2), "zp": (0x45, 3), "abs": (0x4D, 4), "aby": (0x59, 4)},
    "cmp": {"imm": (0xC9, 2), "zp": (0xC5, 3), "abs": (0xCD, 4), "aby": (0xD9, 4), "abx": (0xDD, 4),
            "izy": (0xD1, 5)},
    "cpx": {"imm": (0xE0, 2), "zp": (0xE4, 3), "abs": (0xEC, 4)},
    "cpy": {"imm": (0xC0, 2), "zp": (0xC4, 3), "abs": (0xCC, 4)},
    "bit": {"zp": (0x24, 3), "abs": (0x2C, 4)},
    "inc": {"zp": (0xE6, 5), "abs": (0xEE, 6)},
    "dec": {"zp": (0xC6, 5), "abs": (0xCE, 6)},
    "asl": {"imp": (0x0A, 2), "zp": (0x06, 5), "abs": (0x0E, 6)},
    "lsr": {"imp": (0x4A, 2), "zp": (0x46, 5), "abs": (0x4E, 6)},
    "rol": {"imp": (0x2A, 2), "zp": (0x26, 5), "abs": (0x2E, 6)},
    "ror": {"imp": (0x6A, 2), "zp": (0x66, 5), "abs": (0x6E, 6)},
    "jmp": {"abs": (0x4C, 3), "ind": (0x6C, 5)},
    "jsr": {"abs": (0x20, 6)},
}.items():
    define(_group, _ops)
for _op in (0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0):
    OPCODES[_op] = ("branch", "rel", 2)
for _group, _op, _cycles in (("rts", 0x60, 6), ("pha", 0x48, 3), ("pla", 0x68, 4), ("php", 0x08, 3),
                             ("plp", 0x28, 4), ("inx", 0xE8, 2), ("iny", 0xC8, 2), ("dex", 0xCA, 2),
                             ("dey", 0x88, 2), ("tax", 0xAA, 2), ("tay", 0xA8, 2), ("txa", 0x8A, 2),
                             ("tya", 0x98, 2), ("tsx", 0xBA, 2), ("txs", 0x9A, 2), ("clc", 0x18, 2),
                             ("sec", 0x38, 2), ("clv", 0xB8, 2), ("nop", 0xEA, 2)):
    OPCODES[_op] = (_group, "imp", _cycles)


def run(code, names, where, stream, form, profile):
    """Runs the decruncher on stream; returns its output."""
    memory = bytearray(0x10000)
    memory[CODE_START:CODE_START + len(code)] = code
    load = STREAM_END - len(stream)
    memory[load:STREAM_END] = stream
    cpu = Cpu(memory)
    cpu.push((RETURN - 1) >> 8)
    cpu.push(RETURN - 1)
    pages = []
    if form == "pages":
        entry = names["tvs_decrunch_pages"]
        cpu.a = WINDOW >> 8
        position = [load]
    else:
        prefix = "tvf_" if form == "fast" else "tv_"
        entry = names["tv_decrunch_fast" if form == "fast" else "tv_decrunch"]
        for name, value in (("src", load), ("end", STREAM_END), ("dst", OUTPUT), ("dst_end", load)):
            address = names[prefix + name] if prefix + name in names else names["tv_" + name]
            memory[address] = value & 0xFF
            memory[address + 1] = value >> 8
    cpu.pc = entry
    while cpu.pc != RETURN:
        if cpu.pc == GET_BYTE or cpu.pc == PUT_PAGE:
            if cpu.pc == GET_BYTE:
                if position[0] < STREAM_END:
                    cpu.a = memory[position[0]]
                    position[0] += 1
                    cpu.c = 0
                else:
                    cpu.c = 1
            else:
                length = cpu.x or 256
                pages.append(bytes(memory[cpu.a << 8:(cpu.a << 8) + length]))
                cpu.c = 0
            cpu.pc = (cpu.pull() | (cpu.pull() << 8)) + 1
            continue
        pc, spent = cpu.step()
        profile[where.get(pc, "?")] += spent
    if cpu.c:
        raise RuntimeError("the decruncher refused the stream with error %d" % cpu.a)
    if form == "pages":
        return b"".join(pages)
    dst = names["tvf_dst" if form == "fast" else "tv_dst"]
    return bytes(memory[OUTPUT:memory[dst] | (memory[dst + 1] << 8)])


# What each routine's (or macro's) cycles are counted as in the summary.
MACRO_KINDS = {"offset": "offset value and copy source", "selector4": "offset selector"}
ROUTINE_KINDS = {
    "offset value and copy source": ("offset_wide", "offset_slow", "offset_below"),
    "copy": ("sel3", "sel2", "sel1", "sel3_copy", "sel2_copy", "sel1_copy", "sel3_wrapped",
             "sel2_wrapped", "sel3_long", "copy_long", "copy_pieces", "out_page_done",
             "out_page_more", "page_done", "lit_out", "long_match"),
    "literal": ("literal", "lit_store", "lit_page", "lit_ended"),
    "item flag": ("next_item", "flag_refill"),
    "length code": ("match", "unary_first", "unary", "unary_bit", "unary_bit2", "have_code",
                    "special", "bad_code", "done"),
    "length value": ("class0", "class0_one_bit", "class0_two_bits", "length_bits", "length_add",
                     "pick_group", "length_slow", "length_slow_path", "literal_run"),
    "refills and stream pages": ("refill_keep", "get_byte", "next_page", "read8", "set_page",
                                 "set_frame_lo", "set_opcode", "seek", "stream_position"),
}


def kind(name):
    routine, _, macro = name.partition("/")
    if macro in MACRO_KINDS:
        return MACRO_KINDS[macro]
    if routine == "sel1" and macro in ("getbit", "getbit_fast"):
        return "offset selector"
    for label, routines in ROUTINE_KINDS.items():
        if routine in routines:
            return label
    return "tables and the rest"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--fast", action="store_true")
    group.add_argument("--pages", action="store_true")
    parser.add_argument("streams", nargs="+")
    args = parser.parse_args(argv[1:])
    form = "fast" if args.fast else "pages" if args.pages else "memory"
    source = {"fast": "decrunch_fast.s", "pages": "decrunch_stream_pages.s", "memory": "decrunch.s"}[form]
    with tempfile.TemporaryDirectory() as work:
        code, names, where = build(source, work, form == "pages")
    profile = collections.Counter()
    size = 0
    for path in args.streams:
        with open(path, "rb") as f:
            stream = f.read()
        output = run(code, names, where, stream, form, profile)
        if output != streamtool.decode(stream):
            raise RuntimeError("%s: the output differs" % path)
        size += len(output)
    total = sum(profile.values())
    print("%s: %d output bytes, %d cycles, %.1f per byte" % (source, size, total, total / size))
    kinds = collections.Counter()
    for name, cycles in profile.items():
        kinds[kind(name)] += cycles
    for name, cycles in kinds.most_common():
        print("  %-30s %10d  %5.1f%%  %5.2f per byte" % (name, cycles, 100 * cycles / total, cycles / size))
    print("By routine (and the macro an instruction comes from):")
    for name, cycles in profile.most_common():
        print("  %-30s %10d  %5.1f%%  %5.2f per byte" % (name, cycles, 100 * cycles / total, cycles / size))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
