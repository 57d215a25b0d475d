/* The joiner's simulated C64: KERNAL entry points at their C64 addresses
 * (kernal.s, kernal.c) over two simulated drives (drives.c) and the screen
 * and keyboard (console.c), all inside sim65. Host files reach it through
 * sim65's open, read, write and close.
 *
 * Device 8 serves the disks that sim-join exported (drive_images.py), one
 * at a time; device 9 writes files into the work folder. */
#ifndef HARNESS_H
#define HARNESS_H

#define HARNESS_FAILED 100  /* usage, file and program faults */

/* Registers of the KERNAL call in progress: the entry points store them
 * before calling C and load them back (carry from bit 0 of reg_c). */
extern unsigned char reg_a, reg_x, reg_y, reg_c;

/* The KERNAL's status byte (ST), as READST returns it. */
extern unsigned char st;
#define ST_READ_TIMEOUT 0x02
#define ST_EOI 0x40
#define ST_ABSENT 0x80

/* The fast paths of CHRIN and CHROUT (kernal.s) work on the active
 * channel's buffer; C fills and drains it. rd_buf_at and wr_buf_at are the
 * operands of the instructions that read and write the buffer. */
extern unsigned char in_fast, rd_pos, rd_fill, rd_last;
extern unsigned char* rd_buf_at;
extern unsigned char out_fast, wr_pos;
extern unsigned char* wr_buf_at;
#define WRITE_CHUNK 255  /* CHROUT's buffer is handed on when this full */
#define READ_CHUNK 255

/* Set by every KERNAL call but GETIN: a GETIN that follows a GETIN means
 * the program waits for a key. */
extern unsigned char waiting;

/* The program's file name as SETNAM gave it. */
extern unsigned char name_length;
extern const unsigned char* name_at;

/* Ends the run: the reason goes to stderr, the drives' state to the
 * manifest, and the simulator exits with HARNESS_FAILED. */
void fault(const char* what);
void say(const char* text);  /* a line on stderr */

/* Runs the program at `address` as SYS would (kernal.s). */
void __fastcall__ run_program(unsigned address);

/* The calibration loops of kernal.s: the same KERNAL calls a joiner makes,
 * with as little around them as possible. */
unsigned char __fastcall__ calibrate_read(unsigned char file);  /* one CHKIN..CLRCHN session: CHRIN calls */
void __fastcall__ calibrate_write(unsigned char count);   /* out_page to file 3 */
void __fastcall__ calibrate_screen(unsigned char count);  /* out_page to the screen */
void calibrate_page_end(void);                         /* GETIN, CHKIN 2, CLRCHN */
void __fastcall__ calibrate_status(unsigned char file);  /* a status line read */
#define CALIBRATE_STATUS_PAGES 16  /* a joiner reads the output's status this often */
extern unsigned char out_page[256];

/* drives.c */
void drives_start(const char* folder, unsigned char disks, long full_after);
void drives_existing(const char* name);    /* drive 9 holds a file `name` */
unsigned char drives_insert_next(void);   /* 0 when no disk is left */
unsigned char drives_disk(void);          /* the disk in drive 8, from 1 */
unsigned char drives_reading(void);       /* files open for reading on drive 8 */
long drives_written(void);                /* bytes drive 9 accepted */
void drives_manifest(void);
/* Drive `device` (8 or 9): open channel `sa` with the name of SETNAM.
 * Returns 0, or a KERNAL error code when the device is absent. */
unsigned char drive_open(unsigned char device, unsigned char sa);
void drive_close(unsigned char device, unsigned char sa);
unsigned char drive_present(unsigned char device);
/* Makes channel `sa` the one CHRIN or CHROUT talks to (fast paths). */
void drive_talk(unsigned char device, unsigned char sa);
void drive_listen(unsigned char device, unsigned char sa);
void drive_untalk(void);
void drive_unlisten(void);
unsigned char drive_read(void);           /* CHRIN when no fast path applies */
void drive_write(unsigned char byte);     /* CHROUT likewise */
void chrin_refill(void);
void chrout_flush(void);
/* Reads file `name` of the disk in drive 8 into memory, as LOAD would:
 * returns its load address, or 0 when it is missing or does not fit. */
unsigned drive_load(const char* name, unsigned limit);
/* The name of the disk's first file that is not TVJOIN (calibration). */
const char* drive_part_name(void);

/* console.c */
/* `record`: keep the screen's bytes in FOLDER/screen. */
void console_start(const char* folder, unsigned char record, long stop_after);
void console_put(unsigned char byte);     /* CHROUT to the screen */
unsigned char console_get(void);          /* GETIN */
void console_flush(void);
unsigned char console_succeeded(void);

#endif
