/* The simulated C64 that sim-join runs the joiner in.
 *
 *   harness.sim [-n] [-p] [-f BYTES] [-s BYTES] [-e NAME] FOLDER DISKS
 *
 * FOLDER holds the DISKS disks that sim-join exported (drives.c). The
 * harness loads TVJOIN from disk 1 as LOAD"TVJOIN",8 would (or, with -p,
 * FOLDER/program) and starts it as RUN would, at the address of the SYS in
 * its BASIC line, with drive 8 as the drive it was loaded from. When the
 * program returns, FOLDER/manifest tells what drive 9 holds.
 *   -f BYTES  drive 9 reports DISK FULL after BYTES bytes
 *   -s BYTES  STOP is pressed once drive 9 has taken BYTES bytes
 *   -e NAME   drive 9 holds a file NAME from the start
 *   -n        calibration: no program, but the KERNAL calls of a joiner
 *             over the same data: every disk's part file read and the
 *             drive's status after it, FOLDER/outdata written to drive 9 a
 *             page at a time (each page followed by GETIN and the part as
 *             the input again, every 16th by drive 9's status), and
 *             FOLDER/screen printed.
 *             Prints "loop cycles: N" to stderr, the cycles of the loops
 *             around the KERNAL calls (see kernal.s).
 *
 * Exit status: 0 when the program returned (whether it succeeded is what
 * its screen and the manifest tell), HARNESS_FAILED on usage errors and
 * faults. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "harness.h"

#define LAST_DEVICE (*(unsigned char*)0xba)
#define BASIC_START 0x0801
#define TOKEN_SYS 0x9e
/* Cycles of the calibration loops per KERNAL call (kernal.s). */
#define READ_LOOP 19
#define WRITE_LOOP 19

extern const unsigned harness_start;
static const char* folder;

void say(const char* text)
{
    write(2, "sim-join: ", 10);
    write(2, text, strlen(text));
    write(2, "\n", 1);
}

void fault(const char* what)
{
    console_flush();
    say(what);
    drives_manifest();
    exit(HARNESS_FAILED);
}

/* The address after SYS in the first BASIC line, as RUN would find it. */
static unsigned sys_address(void)
{
    const unsigned char* p = (const unsigned char*)BASIC_START + 4;
    unsigned address = 0;
    while (*p == ' ')
        ++p;
    if (*p++ != TOKEN_SYS)
        return 0;
    while (*p == ' ')
        ++p;
    while (*p >= '0' && *p <= '9')
        address = address * 10 + (*p++ - '0');
    return address;
}

static void load_program(int from_folder)
{
    static char path[100];
    unsigned address;
    if (from_folder) {
        int fd;
        unsigned room = harness_start - BASIC_START;
        int n;
        sprintf(path, "%s/program", folder);
        fd = open(path, O_RDONLY);
        if (fd < 0 || read(fd, &address, 2) != 2 || address != BASIC_START)
            fault("the program file is not a program for $0801");
        n = read(fd, (void*)BASIC_START, room);
        if (n <= 0 || read(fd, path, 1) != 0)
            fault("the program does not fit below the harness");
        close(fd);
    } else {
        address = drive_load("TVJOIN", harness_start);
        if (address == 0)
            fault("disk 1 holds no TVJOIN that loads below the harness");
    }
    if (address != BASIC_START)
        fault("TVJOIN does not load at $0801, where RUN expects it");
}

/* The KERNAL calls of kernal.c, called as the entry points call them. */
extern void k_setlfs(void), k_setnam(void), k_open(void), k_close(void);

static void open_file(unsigned char la, unsigned char device, unsigned char sa, const char* name)
{
    reg_a = la;
    reg_x = device;
    reg_y = sa;
    k_setlfs();
    reg_a = (unsigned char)strlen(name);
    reg_x = (unsigned char)((unsigned)name & 0xff);
    reg_y = (unsigned char)((unsigned)name >> 8);
    k_setnam();
    k_open();
}

static void close_file(unsigned char la)
{
    reg_a = la;
    k_close();
}

static void calibrate(unsigned char disks)
{
    static char path[100];
    static char text[40];
    unsigned long loop = 0;
    unsigned char i, calls;
    unsigned pages = 0;
    int fd, n;
    open_file(15, 8, 15, "");
    open_file(14, 9, 15, "");
    for (i = 1; i <= disks; ++i) {
        if (i > 1) {
            close_file(2);
            drives_insert_next();
        }
        open_file(2, 8, 2, drive_part_name());
        do {
            calls = calibrate_read(2);
            loop += calls * READ_LOOP;
        } while (st == 0);
        calibrate_status(15);
    }
    /* Each page as a joiner writes it, the last part still open. */
    open_file(3, 9, 3, "CALIBRATION,P,W");
    sprintf(path, "%s/outdata", folder);
    fd = open(path, O_RDONLY);
    while (fd >= 0 && (n = read(fd, out_page, 256)) > 0) {
        calibrate_write((unsigned char)n);
        calibrate_page_end();
        if (++pages % CALIBRATE_STATUS_PAGES == 0)
            calibrate_status(14);
        loop += (unsigned)n * WRITE_LOOP;
    }
    close(fd);
    close_file(3);
    close_file(2);
    sprintf(path, "%s/screen", folder);
    fd = open(path, O_RDONLY);
    while (fd >= 0 && (n = read(fd, out_page, 256)) > 0) {
        calibrate_screen((unsigned char)n);
        loop += (unsigned)n * WRITE_LOOP;
    }
    close(fd);
    console_flush();
    sprintf(text, "loop cycles: %lu", loop);
    say(text);
}

int main(int argc, char** argv)
{
    long full_after = -1, stop_after = -1;
    const char* existing = 0;
    int calibration = 0, from_folder = 0;
    int i = 1;
    unsigned start;
    unsigned char disks;
    while (i < argc && argv[i][0] == '-') {
        if (strcmp(argv[i], "-n") == 0) {
            calibration = 1;
            ++i;
        } else if (strcmp(argv[i], "-p") == 0) {
            from_folder = 1;
            ++i;
        } else if (i + 1 < argc && strcmp(argv[i], "-f") == 0) {
            full_after = atol(argv[i + 1]);
            i += 2;
        } else if (i + 1 < argc && strcmp(argv[i], "-e") == 0) {
            existing = argv[i + 1];
            i += 2;
        } else if (i + 1 < argc && strcmp(argv[i], "-s") == 0) {
            stop_after = atol(argv[i + 1]);
            i += 2;
        } else {
            break;
        }
    }
    if (argc - i != 2 || (disks = (unsigned char)atoi(argv[i + 1])) == 0) {
        say("usage: harness.sim [-n] [-p] [-f BYTES] [-s BYTES] [-e NAME] FOLDER DISKS");
        return HARNESS_FAILED;
    }
    folder = argv[i];
    drives_start(folder, disks, full_after);
    if (existing)
        drives_existing(existing);
    console_start(folder, !calibration, stop_after);
    if (calibration) {
        calibrate(disks);
        return 0;
    }
    load_program(from_folder);
    start = sys_address();
    if (start == 0)
        fault("TVJOIN's BASIC line holds no SYS");
    LAST_DEVICE = 8;
    run_program(start);
    console_flush();
    drives_manifest();
    return 0;
}
