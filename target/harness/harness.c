/* Simulator harness for the two target decrunchers (cc65, sim6502).
 *
 *   harness [-s] [-n] [-d ADDR] [-l ADDR] [-w ADDR] [-f BYTE] [-r N] STREAM OUTPUT
 *
 * Without -s: loads STREAM into memory (by default so that it ends at the
 * top of the free area, below the harness), runs the in-memory decruncher
 * with the output at ADDR (-d, default the bottom of the free area) and
 * writes the output to OUTPUT. -l places the stream's first byte instead.
 * With -s: runs the streaming decruncher, reading STREAM and writing OUTPUT
 * through 256-byte buffers, with the 4096-byte window at ADDR (-w).
 * -f fills the memory after the stream, up to the end of the next page,
 * with BYTE, so that a stream without an end marker meets known bytes.
 * -r makes the streaming form's put-byte return carry set (as on a write
 * error) when its N-th 256-byte block is full.
 * -n does everything but call the decruncher: its cycle count is the
 * harness's own cost, which benchmarks subtract.
 *
 * Exit status: 0 when done, the decruncher's error code (1 to 7) when it
 * refuses the stream, HARNESS_FAILED for usage, file and placement errors.
 * Output is written also after an error (what was decoded before it; for
 * the streaming form, what was handed on in whole 256-byte blocks).
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define FREE_START 0x0200u
#define HARNESS_FAILED 100
#define READ_FAILED 0xffffu

extern unsigned mem_src, mem_end, mem_dst;
extern int in_fd, out_fd;
extern unsigned char refuse_at;
extern const unsigned free_end;
unsigned char run_memory(void);
unsigned char __fastcall__ run_streaming(unsigned char window_page);
int flush_output(void);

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

static int skip_decruncher;
static int fill_byte = -1;

static int run_in_memory(const char* stream, const char* output, unsigned dst, unsigned load,
                         int load_given)
{
    long size = file_size(stream);
    int fd;
    unsigned char status;
    unsigned length;
    if (size < 0)
        return fail("cannot read the stream, or it does not fit");
    if (!load_given)
        load = free_end - (unsigned)size;
    if (load < FREE_START || (unsigned long)load + (unsigned long)size > free_end)
        return fail("the stream does not fit there");
    fd = open(stream, O_RDONLY);
    if (fd < 0 || (unsigned)read(fd, (void*)load, (unsigned)size) != (unsigned)size)
        return fail("cannot read the stream");
    close(fd);
    if (fill_byte >= 0) {
        unsigned from = load + (unsigned)size;
        unsigned to = ((from >> 8) + 2) << 8;
        if (to > free_end || to < from)
            to = free_end;
        memset((void*)from, fill_byte, to - from);
    }

    mem_src = load;
    mem_end = load + (unsigned)size;
    mem_dst = dst;
    status = skip_decruncher ? 0 : run_memory();
    length = mem_dst - dst;
    if (mem_dst > load && dst < load + (unsigned)size)
        say("note: the output overlapped the stream (decrunched in place)");

    fd = open_output(output);
    if (fd < 0 || (length != 0 && (unsigned)write(fd, (void*)dst, length) != length))
        return fail("cannot write the output");
    close(fd);
    return status;
}

static int run_in_stream(const char* stream, const char* output, unsigned window)
{
    unsigned char status;
    int flushed;
    if ((window & 0xff) != 0 || window < FREE_START || window + 0x1000u > free_end)
        return fail("the window must be 4096 bytes, page-aligned, in the free area");
    in_fd = open(stream, O_RDONLY);
    if (in_fd < 0)
        return fail("cannot read the stream");
    out_fd = open_output(output);
    if (out_fd < 0)
        return fail("cannot write the output");
    status = skip_decruncher ? 0 : run_streaming((unsigned char)(window >> 8));
    flushed = status == 0 ? flush_output() : 0;
    close(in_fd);
    close(out_fd);
    if (flushed < 0)
        return fail("cannot write the output");
    return status;
}

int main(int argc, char** argv)
{
    int streaming = 0;
    int load_given = 0;
    unsigned dst = FREE_START;
    unsigned load = 0;
    unsigned window = 0x1000;
    int i = 1;
    while (i < argc && argv[i][0] == '-') {
        if (strcmp(argv[i], "-s") == 0) {
            streaming = 1;
            ++i;
        } else if (strcmp(argv[i], "-n") == 0) {
            skip_decruncher = 1;
            ++i;
        } else if (i + 1 < argc && strcmp(argv[i], "-d") == 0) {
            dst = (unsigned)strtoul(argv[i + 1], 0, 0);
            i += 2;
        } else if (i + 1 < argc && strcmp(argv[i], "-l") == 0) {
            load = (unsigned)strtoul(argv[i + 1], 0, 0);
            load_given = 1;
            i += 2;
        } else if (i + 1 < argc && strcmp(argv[i], "-f") == 0) {
            fill_byte = (int)(strtoul(argv[i + 1], 0, 0) & 0xff);
            i += 2;
        } else if (i + 1 < argc && strcmp(argv[i], "-r") == 0) {
            refuse_at = (unsigned char)strtoul(argv[i + 1], 0, 0);
            i += 2;
        } else if (i + 1 < argc && strcmp(argv[i], "-w") == 0) {
            window = (unsigned)strtoul(argv[i + 1], 0, 0);
            i += 2;
        } else {
            break;
        }
    }
    if (argc - i != 2)
        return fail("usage: harness [-s] [-n] [-d ADDR] [-l ADDR] [-w ADDR] [-f BYTE] [-r N] STREAM OUTPUT");
    if (dst < FREE_START || dst >= free_end)
        return fail("the output must start in the free area");
    if (streaming)
        return run_in_stream(argv[i], argv[i + 1], window);
    return run_in_memory(argv[i], argv[i + 1], dst, load, load_given);
}
