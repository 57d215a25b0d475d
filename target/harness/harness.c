/* Simulator harness for the target decrunchers (cc65, sim6502).
 *
 *   harness [-s|-p|-f] [-t] [-n] [-d ADDR] [-l ADDR] [-w ADDR] [-m N] [-r N] STREAM OUTPUT
 *
 * Without -s or -p: loads STREAM into memory (by default so that it ends at
 * the top of the free area, below the harness), runs the in-memory
 * decruncher (with -f its fast form) with the output at ADDR (-d, default
 * the bottom of the free area) and writes the output to OUTPUT. -l places
 * the stream's first byte instead. The output may take N bytes (-m), by
 * default all of the free area from ADDR on.
 * With -s: runs the streaming decruncher, reading STREAM and writing OUTPUT
 * through 256-byte buffers, with the 4096-byte window at ADDR (-w). -p runs
 * its page form instead, which writes OUTPUT a page at a time. -m N makes
 * their output routines refuse (as on a write error) once more than N
 * bytes came, at the next 256-byte block. -t gives both trivial callbacks
 * instead (the stream read from memory, the output thrown away) for
 * measuring the decruncher alone; OUTPUT is then left empty.
 * -r makes the streaming form's put-byte return carry set when its N-th
 * 256-byte block is full, or the page form's put-page at its N-th call.
 * -n does everything but call the decruncher: its cycle count is the
 * harness's own cost, which benchmarks subtract.
 *
 * Every run is guarded (guard.s): free memory outside the output, the
 * stream and the window, the zero page the harness leaves free, and the
 * harness's own memory must be unchanged afterwards. The harness prints
 * "stack: N", the bytes of stack the decruncher used below its caller
 * (the return address included; for the streaming forms with the
 * callbacks' use).
 *
 * Exit status: 0 when done, the decruncher's error code when it refuses
 * the stream, HARNESS_FAILED for usage, file and placement errors, STRAY
 * when the decruncher wrote where it may not (that wins over its status).
 * Output is written also after an error (what was decoded before it; for
 * the streaming forms, what was handed on in whole 256-byte blocks).
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define FREE_START 0x0200u
#define WINDOW_SIZE 0x1000u
#define HARNESS_FAILED 100
#define STRAY 101
#define READ_FAILED 0xffffu
#define MAX_REGIONS 3

extern unsigned mem_src, mem_end, mem_dst, mem_dst_end;
extern int in_fd, out_fd;
extern unsigned refuse_at;
extern const unsigned free_end;
extern const unsigned zp_free_start;
extern unsigned char stack_used, stray_harness, skip_call;
unsigned char run_memory(void);
unsigned char run_fast(void);
unsigned char __fastcall__ run_streaming(unsigned char window_page);
unsigned char __fastcall__ run_pages(unsigned char window_page);
void use_trivial_callbacks(void);
int flush_output(void);
void __fastcall__ guard_fill(unsigned from, unsigned to);
unsigned __fastcall__ guard_find(unsigned from, unsigned to);

static void say(const char* text)
{
    write(2, "harness: ", 9);
    write(2, text, strlen(text));
    write(2, "\n", 1);
}

static int fail(const char* text)
{
    say(text);
    return HARNESS_FAILED;
}

/* The regions of free memory a run may write, sorted by start. */
static unsigned region_from[MAX_REGIONS];
static unsigned region_to[MAX_REGIONS];
static unsigned char regions;

static void allow(unsigned from, unsigned to)
{
    unsigned char i = regions++;
    while (i > 0 && region_from[i - 1] > from) {
        region_from[i] = region_from[i - 1];
        region_to[i] = region_to[i - 1];
        --i;
    }
    region_from[i] = from;
    region_to[i] = to;
}

/* Fills (check = 0) or checks the guarded memory; returns the first
 * address that lost its pattern, or 0. */
static unsigned guard(int check)
{
    unsigned from = FREE_START;
    unsigned char i;
    unsigned bad;
    for (i = 0; i <= regions; ++i) {
        unsigned to = i < regions ? region_from[i] : free_end;
        if (from < to) {
            if (!check) {
                guard_fill(from, to);
            } else if ((bad = guard_find(from, to)) != to) {
                return bad;
            }
        }
        if (i < regions && region_to[i] > from)
            from = region_to[i];
    }
    if (!check) {
        guard_fill(zp_free_start, 0x100);
    } else if ((bad = guard_find(zp_free_start, 0x100)) != 0x100) {
        return bad;
    }
    return 0;
}

/* Prints the stack figure; STRAY when the guard found a stray write. */
static int check_guard(void)
{
    char text[24];
    unsigned bad = guard(1);
    write(1, "stack: ", 7);
    utoa(stack_used, text, 10);
    write(1, text, strlen(text));
    write(1, "\n", 1);
    if (bad != 0) {
        strcpy(text, "stray write at $");
        utoa(bad, text + strlen(text), 16);
        say(text);
        return STRAY;
    }
    if (stray_harness) {
        say("stray write into the harness's memory");
        return STRAY;
    }
    return 0;
}

static int open_output(const char* path)
{
    return open(path, O_WRONLY | O_CREAT | O_TRUNC);
}

/* Size of a file, read once into the free area (reading costs the
 * simulator next to nothing, so the harness's cycles stay the same for
 * every stream). Returns -1 when it cannot be read or does not fit. */
static long file_size(const char* path)
{
    int fd = open(path, O_RDONLY);
    unsigned room = free_end - FREE_START;
    unsigned n;
    if (fd < 0)
        return -1;
    /* (counts above 32767 look negative as an int: -1 is the error) */
    n = (unsigned)read(fd, (void*)FREE_START, room);
    if (n != READ_FAILED && read(fd, (void*)FREE_START, 1) != 0)
        n = READ_FAILED;
    close(fd);
    return n == READ_FAILED ? -1 : (long)n;
}

/* Loads the stream at load (or so that it ends at end when not given);
 * sets mem_src and mem_end. */
static int load_stream(const char* stream, unsigned load, int load_given, unsigned end)
{
    long size = file_size(stream);
    int fd;
    if (size < 0)
        return fail("cannot read the stream, or it does not fit");
    if (!load_given)
        load = end - (unsigned)size;
    if (load < FREE_START || (unsigned long)load + (unsigned long)size > free_end)
        return fail("the stream does not fit there");
    fd = open(stream, O_RDONLY);
    if (fd < 0 || (unsigned)read(fd, (void*)load, (unsigned)size) != (unsigned)size)
        return fail("cannot read the stream");
    close(fd);
    mem_src = load;
    mem_end = load + (unsigned)size;
    return 0;
}

static long max_output = -1;

static int run_in_memory(const char* stream, const char* output, unsigned dst, unsigned load,
                         int load_given, int fast)
{
    int fd;
    int status;
    int stray;
    unsigned length;
    unsigned dst_end = free_end;
    if ((status = load_stream(stream, load, load_given, free_end)) != 0)
        return status;
    if (max_output >= 0) {
        if ((unsigned long)dst + (unsigned long)max_output > free_end)
            return fail("the output limit lies beyond free memory");
        dst_end = dst + (unsigned)max_output;
    }
    allow(mem_src, mem_end);
    allow(dst, dst_end);
    guard(0);
    mem_dst = dst;
    mem_dst_end = dst_end;
    status = fast ? run_fast() : run_memory();
    stray = check_guard();
    length = mem_dst - dst;
    if (mem_dst > mem_src && dst < mem_end)
        say("note: the output overlapped the stream (decrunched in place)");

    fd = open_output(output);
    if (fd < 0 || (length != 0 && (unsigned)write(fd, (void*)dst, length) != length))
        return fail("cannot write the output");
    close(fd);
    return stray ? stray : status;
}

static int run_in_stream(const char* stream, const char* output, unsigned window, int pages,
                         int trivial)
{
    int status;
    int stray;
    int flushed;
    if ((window & 0xff) != 0 || window < FREE_START || window + WINDOW_SIZE > free_end)
        return fail("the window must be 4096 bytes, page-aligned, in the free area");
    allow(window, window + WINDOW_SIZE);
    if (trivial) {
        /* (the trivial get-byte takes the stream's end to be page-aligned) */
        if ((status = load_stream(stream, 0, 0, free_end & 0xff00u)) != 0)
            return status;
        if (mem_src < window + WINDOW_SIZE)
            return fail("the stream does not fit above the window");
        allow(mem_src, mem_end);
        use_trivial_callbacks();
    } else {
        in_fd = open(stream, O_RDONLY);
        if (in_fd < 0)
            return fail("cannot read the stream");
    }
    out_fd = open_output(output);
    if (out_fd < 0)
        return fail("cannot write the output");
    if (max_output >= 0 && refuse_at == 0)
        refuse_at = (unsigned)(max_output >> 8) + 2;
    guard(0);
    if (pages)
        status = run_pages((unsigned char)(window >> 8));
    else
        status = run_streaming((unsigned char)(window >> 8));
    stray = check_guard();
    flushed = status == 0 && !pages && !trivial ? flush_output() : 0;
    if (!trivial)
        close(in_fd);
    close(out_fd);
    if (flushed < 0)
        return fail("cannot write the output");
    return stray ? stray : status;
}

int main(int argc, char** argv)
{
    int streaming = 0;
    int pages = 0;
    int trivial = 0;
    int fast = 0;
    int load_given = 0;
    unsigned dst = FREE_START;
    unsigned load = 0;
    unsigned window = 0x1000;
    int i = 1;
    while (i < argc && argv[i][0] == '-') {
        if (strcmp(argv[i], "-s") == 0) {
            streaming = 1;
            ++i;
        } else if (strcmp(argv[i], "-p") == 0) {
            streaming = 1;
            pages = 1;
            ++i;
        } else if (strcmp(argv[i], "-f") == 0) {
            fast = 1;
            ++i;
        } else if (strcmp(argv[i], "-t") == 0) {
            trivial = 1;
            ++i;
        } else if (strcmp(argv[i], "-n") == 0) {
            skip_call = 1;
            ++i;
        } else if (i + 1 < argc && strcmp(argv[i], "-d") == 0) {
            dst = (unsigned)strtoul(argv[i + 1], 0, 0);
            i += 2;
        } else if (i + 1 < argc && strcmp(argv[i], "-l") == 0) {
            load = (unsigned)strtoul(argv[i + 1], 0, 0);
            load_given = 1;
            i += 2;
        } else if (i + 1 < argc && strcmp(argv[i], "-m") == 0) {
            max_output = (long)strtoul(argv[i + 1], 0, 0);
            i += 2;
        } else if (i + 1 < argc && strcmp(argv[i], "-r") == 0) {
            refuse_at = (unsigned)strtoul(argv[i + 1], 0, 0);
            i += 2;
        } else if (i + 1 < argc && strcmp(argv[i], "-w") == 0) {
            window = (unsigned)strtoul(argv[i + 1], 0, 0);
            i += 2;
        } else {
            break;
        }
    }
    if (argc - i != 2)
        return fail("usage: harness [-s|-p|-f] [-t] [-n] [-d ADDR] [-l ADDR] [-w ADDR] [-m N] [-r N] STREAM OUTPUT");
    if (dst < FREE_START || dst >= free_end)
        return fail("the output must start in the free area");
    if (trivial && !streaming)
        return fail("-t is for the streaming forms");
    if (fast && streaming)
        return fail("-f is an in-memory form");
    if (streaming)
        return run_in_stream(argv[i], argv[i + 1], window, pages, trivial);
    return run_in_memory(argv[i], argv[i + 1], dst, load, load_given, fast);
}
