/* The two drives of the simulated C64.
 *
 * Drive 8 holds one of the disks sim-join exported (FOLDER/dN: a record
 * of the disk, then one per file; FOLDER/dN.K: the K-th file's bytes, as
 * the drive serves them). It reads files by name, with the patterns and
 * the ",TYPE,MODE" suffix of the drive's DOS, and refuses to write: the
 * disk is write-protected.
 * Drive 9 is a second drive with an empty disk: it writes files into
 * FOLDER/oN, can report a full disk after a number of bytes, and scratches.
 * Both serve their status line on channel 15 and take commands there. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "harness.h"

/* Emulates two disk drives by mapping DOS channels onto host files. An open parses the name, takes
   one of the shared buffers and sets the channel's mode; a refusal shows up only in the status
   line, not as a return code. Talk and listen publish the channel's buffer and position to the
   fast-path globals, refill and flush move chunks between buffer and host file, and untalk and
   unlisten store the position back. drives_start must run first, because it sets the folder and
   the disk that the rest relies on. The path buffer is shared scratch space, valid just until the
   next sprintf into it. */
#define CHANNELS 16
#define COMMAND 15
#define NAME_SIZE 16
#define ENTRIES 16
#define OUTPUT_FILES 4
/* Shared by both drives, so a fifth channel open at the same time gets NO CHANNEL. As a buffer
   index the value BUFFERS means "none". */
#define BUFFERS 4

#define TYPE_SEQ 1
#define TYPE_PRG 2
#define TYPE_USR 3
#define TYPE_REL 4

/* DOS status codes. */
#define OK 0
#define FILES_SCRATCHED 1
#define WRITE_PROTECT_ON 26
#define SYNTAX_ERROR 31
#define NO_FILE_GIVEN 34
#define WRITE_FILE_OPEN 60
#define FILE_NOT_FOUND 62
#define FILE_EXISTS 63
#define FILE_TYPE_MISMATCH 64
#define NO_CHANNEL 70
#define DISK_FULL 72
#define DOS_VERSION 73

/* CLOSED must stay 0: the static channels and output slots start out zeroed and count as closed
   for that reason. DEAD is a channel whose open was refused; it stays so until it is closed or
   opened again. */
enum { CLOSED, READING, WRITING, DEAD };

struct entry {
    /* The low three bits are one of the TYPE_ values; bit 7 is set on a file that was properly
       closed, and open_read refuses a file without it. */
    unsigned char type;
    unsigned char name_length;
    unsigned char name[NAME_SIZE];
    long size;
    /* A nonzero error becomes the drive's status, with this track and sector, once the last chunk
       of the file is fetched. */
    unsigned char error, track, sector;
};

/* A slot that has been used never becomes CLOSED again. Its index names the host file oN, so
   scratched and replaced files keep their slot and their line in the manifest, and they count
   towards OUTPUT_FILES. */
struct output_file {
    unsigned char state; /* CLOSED (free), WRITING, or one of the below */
    unsigned char type;
    unsigned char name_length;
    unsigned char name[NAME_SIZE];
    long bytes;
};
/* These share the state field with the channel modes above, so their values must not collide with
   CLOSED to DEAD. */
#define OUTPUT_DONE 10
#define OUTPUT_SCRATCHED 11
#define OUTPUT_EXISTING 12  /* on the disk before the program ran */

struct channel {
    unsigned char mode;
    unsigned char buffer;   /* index into buffers */
    /* Copies of rd_pos, rd_fill and rd_last (or wr_pos) kept while the channel is not the active
       one. */
    unsigned char pos, fill, last;
    int fd;
    long remaining;         /* bytes still to come from fd */
    /* For drive 8 this indexes entries, which is valid only as long as the same disk stays in. */
    unsigned char file;     /* drive 8: the entry; drive 9: the output file */
};

struct drive {
    unsigned char number;
    unsigned char code, track, sector;
    /* Built by drive_read when line_length is 0. The longest text, the 1581 version, makes a line
       of 36 characters with two-digit numbers, plus the terminating zero. */
    char line[48];
    unsigned char line_pos, line_length;
    unsigned char command[48];
    unsigned char command_length;
    unsigned char active;   /* the channel that talks or listens */
    struct channel channel[CHANNELS];
};

static struct drive drives[2];
static struct entry entries[ENTRIES];
static unsigned char entry_count, disk_kind, disk_number, disk_total;
static struct output_file outputs[OUTPUT_FILES];
/* written is the total over the files of drive 9, not per file. A negative full_after means the
   disk never fills. */
static long written, full_after;
/* Chunks are at most 255 bytes, so that positions and fill counts fit an unsigned char. */
static unsigned char buffer[BUFFERS][256];
static unsigned char buffer_used[BUFFERS];
static char folder[80];
static char path[100];

/* Does no range check: the device must be 8 or 9. The callers in kernal.c ask drive_present first. */
static struct drive* drive_of(unsigned char device)
{
    return &drives[device - 8];
}

unsigned char drive_present(unsigned char device)
{
    return device == 8 || device == 9;
}

static void set_status(struct drive* d, unsigned char code, unsigned char track,
                       unsigned char sector)
{
    d->code = code;
    d->track = track;
    d->sector = sector;
    /* Drops a status line that may be half read, so the next read of channel 15 formats the new
       status from its start. */
    d->line_length = 0;
}

static const char* status_text(const struct drive* d)
{
    switch (d->code) {
    case OK: return " OK";
    case FILES_SCRATCHED: return " FILES SCRATCHED";
    case WRITE_PROTECT_ON: return "WRITE PROTECT ON";
    case SYNTAX_ERROR:
    case NO_FILE_GIVEN: return "SYNTAX ERROR";
    case WRITE_FILE_OPEN: return "WRITE FILE OPEN";
    case FILE_NOT_FOUND: return "FILE NOT FOUND";
    case FILE_EXISTS: return "FILE EXISTS";
    case FILE_TYPE_MISMATCH: return "FILE TYPE MISMATCH";
    /* No code here sets 66 itself; it can come from the error byte of an exported entry. */
    case 66: return "ILLEGAL TRACK OR SECTOR";
    case NO_CHANNEL: return "NO CHANNEL";
    case DISK_FULL: return "DISK FULL";
    case DOS_VERSION: return d->number == 8 && disk_kind == 1 ? "COPYRIGHT CBM DOS V10 1581"
                                                                : "CBM DOS V2.6 1541";
    }
    return "DRIVE NOT READY";
}

/* Reads `count` bytes of a host file into `to`; 0 when that fails. */
static unsigned char read_exactly(int fd, void* to, unsigned count)
{
    unsigned done = 0;
    int n;
    while (done < count) {
        n = read(fd, (unsigned char*)to + done, count - done);
        if (n <= 0)
            return 0;
        done += (unsigned)n;
    }
    return 1;
}

/* Replaces the whole directory in entries, so no channel may still refer to the old one. The first
   32-byte record describes the disk, and one such record follows per file. */
static void insert(unsigned char number)
{
    unsigned char record[32];
    unsigned char i;
    int fd;
    sprintf(path, "%s/d%u", folder, number);
    fd = open(path, O_RDONLY);
    if (fd < 0 || !read_exactly(fd, record, 32))
        fault("cannot read an exported disk");
    disk_kind = record[0];
    entry_count = record[1];
    if (entry_count > ENTRIES)
        fault("a disk holds more files than the harness keeps");
    for (i = 0; i < entry_count; ++i) {
        struct entry* e = &entries[i];
        if (!read_exactly(fd, record, 32))
            fault("cannot read an exported disk");
        e->type = record[0];
        /* The four size bytes are copied as they are, so the record must hold them in the byte
           order of a cc65 long, low byte first. */
        memcpy(&e->size, record + 3, 4);
        e->error = record[7];
        e->track = record[8];
        e->sector = record[9];
        e->name_length = record[10];
        memcpy(e->name, record + 11, NAME_SIZE);
    }
    close(fd);
    disk_number = number;
}

void drives_start(const char* work, unsigned char disks, long full)
{
    unsigned char i;
    strcpy(folder, work);
    disk_total = disks;
    full_after = full;
    for (i = 0; i < 2; ++i) {
        drives[i].number = 8 + i;
        /* A freshly started drive answers its first status read with the DOS version, code 73,
           instead of OK. */
        set_status(&drives[i], DOS_VERSION, 0, 0);
    }
    /* Needs folder, so it comes after the strcpy above. */
    insert(1);
}

unsigned char drives_disk(void)
{
    return disk_number;
}

unsigned char drives_reading(void)
{
    unsigned char sa, n = 0;
    /* The comparison yields 1 or 0. A file read to its end still counts until it is closed; a
       refused open does not. */
    for (sa = 0; sa < CHANNELS; ++sa)
        n += drives[0].channel[sa].mode == READING;
    return n;
}

unsigned char drives_insert_next(void)
{
    /* Tested before the open-file check, so asking for a disk after the last one is no fault. With
       three disks the calls return 1, 1 and 0. */
    if (disk_number == disk_total)
        return 0;
    /* A drive keeps reading a file from its buffers, whatever disk is in
     * it now: swapping disks under an open file garbles it. */
    if (drives_reading())
        fault("a disk prompt while a file of drive 8 is open");
    insert(disk_number + 1);
    return 1;
}

void drives_existing(const char* name)
{
    /* Takes slot 0 without looking, so this has to run before the program opens its first output.
       No host file o0 is made; the slot just makes the name exist for open_write and scratch. */
    struct output_file* f = &outputs[0];
    f->state = OUTPUT_EXISTING;
    f->type = TYPE_SEQ;
    f->name_length = (unsigned char)strlen(name);
    if (f->name_length > NAME_SIZE)
        f->name_length = NAME_SIZE;
    memcpy(f->name, name, f->name_length);
}

long drives_written(void)
{
    /* Bytes still waiting in a channel's buffer are not included until they are flushed. */
    return written;
}

/* ------------------------------------------------------------------------
 * File names as the DOS takes them: "[@][D:]NAME[,TYPE[,MODE]]". */

struct open_request {
    unsigned char replace;
    unsigned char name[NAME_SIZE];
    unsigned char name_length;
    unsigned char type;   /* 0: any */
    unsigned char mode;   /* 'R', 'W' or 'A' */
};

static unsigned char type_letter(unsigned char c)
{
    switch (c) {
    case 'S': return TYPE_SEQ;
    case 'P': return TYPE_PRG;
    case 'U': return TYPE_USR;
    case 'L': return TYPE_REL;
    }
    return 0;
}

/* Returns 0, or the status code that refuses the name. */
static unsigned char parse_name(const unsigned char* text, unsigned char length, unsigned char sa,
                                struct open_request* r)
{
    unsigned char i = 0, j;
    memset(r, 0, sizeof *r);
    /* Secondary address 1 means writing unless the suffix says otherwise; the other addresses
       default to reading. */
    r->mode = sa == 1 ? 'W' : 'R';
    if (i < length && text[i] == '@') {
        r->replace = 1;
        ++i;
    }
    /* Skips a drive prefix, but only when its colon comes before the first comma. For "@0:OUT,S,W"
       replace is set, i moves from 1 to 3, the name becomes OUT, the type SEQ and the mode W. */
    for (j = i; j < length && text[j] != ','; ++j) {
        if (text[j] == ':') {
            i = j + 1;
            break;
        }
    }
    while (i < length && text[i] != ',') {
        /* Reached on the 17th character: a longer name is refused, not cut. */
        if (r->name_length == NAME_SIZE)
            return SYNTAX_ERROR;
        r->name[r->name_length++] = text[i++];
    }
    if (r->name_length == 0)
        return NO_FILE_GIVEN;
    /* text[i] is a comma here, then a type or mode letter */
    while (i < length) {
        unsigned char c;
        /* A comma at the very end is accepted and changes nothing. */
        if (++i == length)
            break;
        c = text[i];
        /* Mode and type letters do not overlap, so their order is free: ",W,P" means the same as
           ",P,W". */
        if (c == 'R' || c == 'W' || c == 'A')
            r->mode = c;
        else if (type_letter(c))
            r->type = type_letter(c);
        else
            return SYNTAX_ERROR;
        /* Only the first letter of each part counts, so ",SEQ" works like ",S". */
        while (i < length && text[i] != ',')
            ++i;
    }
    return OK;
}

/* The DOS's patterns: '?' stands for one character, '*' for the rest. */
static unsigned char matches(const unsigned char* pattern, unsigned char pattern_length,
                             const unsigned char* name, unsigned char name_length)
{
    unsigned char i;
    for (i = 0; i < pattern_length; ++i) {
        /* Tested before the name's length, so '*' also matches an empty rest: "AB*" matches "AB". */
        if (pattern[i] == '*')
            return 1;
        if (i == name_length || (pattern[i] != '?' && pattern[i] != name[i]))
            return 0;
    }
    /* Without a '*' the lengths must agree: "A?C" matches "ABC" but not "AC", and "AB" does not
       match "ABC". */
    return i == name_length;
}

static unsigned char take_buffer(void)
{
    unsigned char i;
    for (i = 0; i < BUFFERS; ++i) {
        if (!buffer_used[i]) {
            buffer_used[i] = 1;
            return i;
        }
    }
    /* No buffer is free; the caller turns this into NO CHANNEL. */
    return BUFFERS;
}

/* Each refusal leaves the channel DEAD and still holding its buffer, which close_channel gives
   back. */
static void open_read(struct drive* d, struct channel* c, const struct open_request* r)
{
    unsigned char i;
    for (i = 0; i < entry_count; ++i) {
        /* The first match in directory order wins, even when a later entry would have the
           requested type. */
        if (matches(r->name, r->name_length, entries[i].name, entries[i].name_length))
            break;
    }
    if (i == entry_count) {
        set_status(d, FILE_NOT_FOUND, 0, 0);
        return;
    }
    if (r->type != 0 && r->type != (entries[i].type & 7)) {
        set_status(d, FILE_TYPE_MISMATCH, 0, 0);
        return;
    }
    if ((entries[i].type & 0x80) == 0) {
        set_status(d, WRITE_FILE_OPEN, 0, 0);
        return;
    }
    /* The index in entries is also the K of the host file dN.K, so entries must keep the exported
       order. */
    sprintf(path, "%s/d%u.%u", folder, disk_number, i);
    c->fd = open(path, O_RDONLY);
    if (c->fd < 0)
        fault("cannot read an exported file");
    c->mode = READING;
    c->file = i;
    c->remaining = entries[i].size;
    /* Nothing is buffered yet; the first bytes come with chrin_refill. */
    c->pos = c->fill = c->last = 0;
    set_status(d, OK, 0, 0);
}

/* Returns the first live slot whose name fits the pattern, or -1. Scratched slots are passed over,
   which makes their names free for new files. */
static signed char find_output(const unsigned char* name, unsigned char length)
{
    unsigned char i;
    for (i = 0; i < OUTPUT_FILES; ++i) {
        const struct output_file* f = &outputs[i];
        if ((f->state == WRITING || f->state == OUTPUT_DONE || f->state == OUTPUT_EXISTING) &&
            matches(name, length, f->name, f->name_length))
            return (signed char)i;
    }
    return -1;
}

static void scratch(struct drive* d, const unsigned char* name, unsigned char length)
{
    unsigned char count = 0;
    signed char i;
    /* Ends because each pass moves one slot to a state that find_output skips. */
    while ((i = find_output(name, length)) >= 0) {
        outputs[i].state = OUTPUT_SCRATCHED;
        ++count;
    }
    /* The count travels in the track field: two files give "01, FILES SCRATCHED,02,00". */
    set_status(d, FILES_SCRATCHED, count, 0);
}

static void open_write(struct drive* d, struct channel* c, const struct open_request* r)
{
    signed char old = find_output(r->name, r->name_length);
    unsigned char i;
    if (d->number == 8) {
        set_status(d, WRITE_PROTECT_ON, 0, 0);
        return;
    }
    /* Comes before the replace check, so '@' cannot replace a file that is still being written. */
    if (old >= 0 && outputs[old].state == WRITING) {
        set_status(d, WRITE_FILE_OPEN, 0, 0);
        return;
    }
    if (old >= 0 && !r->replace) {
        set_status(d, FILE_EXISTS, 0, 0);
        return;
    }
    /* The replaced file keeps its slot and host file; the new one goes to a fresh slot below. */
    if (old >= 0)
        outputs[old].state = OUTPUT_SCRATCHED;
    /* Looks for a slot never used before, since scratched ones are not recycled. */
    for (i = 0; i < OUTPUT_FILES && outputs[i].state != CLOSED; ++i) {
    }
    if (i == OUTPUT_FILES)
        fault("drive 9 was asked for more files than the harness keeps");
    sprintf(path, "%s/o%u", folder, i);
    c->fd = open(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (c->fd < 0)
        fault("cannot write drive 9's file");
    outputs[i].state = WRITING;
    outputs[i].type = r->type ? r->type : TYPE_SEQ;
    outputs[i].name_length = r->name_length;
    memcpy(outputs[i].name, r->name, NAME_SIZE);
    outputs[i].bytes = 0;
    c->mode = WRITING;
    c->file = i;
    c->pos = 0;
    set_status(d, OK, 0, 0);
}

static void command(struct drive* d)
{
    unsigned char* text = d->command;
    unsigned char length = d->command_length;
    unsigned char i;
    /* Emptied before the command runs, so the same bytes are not executed again by the next
       unlisten. */
    d->command_length = 0;
    /* Carriage returns at the end, as PRINT# sends them, are not part of the command. */
    while (length > 0 && text[length - 1] == 0x0d)
        --length;
    if (length == 0)
        return;
    if (text[0] == 'S') {
        /* Whatever stands between the S and the colon is ignored, so "S0:NAME" and "SCRATCH0:NAME"
           do the same. */
        for (i = 1; i < length && text[i] != ':'; ++i) {
        }
        /* Covers both a missing colon and nothing after it. "S0:" has length 3 and i = 2, so it is
           refused; "S0:A" has length 4 and passes the one character at index 3. */
        if (i >= length - 1)
            set_status(d, NO_FILE_GIVEN, 0, 0);
        else if (d->number == 8)
            set_status(d, WRITE_PROTECT_ON, 0, 0);
        else
            scratch(d, text + i + 1, length - i - 1);
    } else if (text[0] == 'I') {
        set_status(d, OK, 0, 0);
    } else {
        set_status(d, SYNTAX_ERROR, 0, 0);
    }
}

unsigned char drive_open(unsigned char device, unsigned char sa)
{
    struct drive* d = drive_of(device);
    struct channel* c = &d->channel[sa];
    struct open_request r;
    unsigned char refused;
    if (sa == COMMAND) {
        /* A name given when opening channel 15 is itself a command and runs at once, cut to the 48
           bytes the buffer holds. */
        memcpy(d->command, name_at, name_length < 48 ? name_length : 48);
        d->command_length = name_length < 48 ? name_length : 48;
        command(d);
        return 0;
    }
    /* Opening a channel again first flushes and closes what was on it. */
    if (c->mode != CLOSED)
        drive_close(device, sa);
    c->mode = DEAD;  /* until it opens */
    /* Marks that no buffer is held, so closing after a refused name frees none that belongs to
       another channel. */
    c->buffer = BUFFERS;
    refused = parse_name(name_at, name_length, sa, &r);
    if (refused) {
        set_status(d, refused, 0, 0);
        return 0;
    }
    c->buffer = take_buffer();
    if (c->buffer == BUFFERS) {
        set_status(d, NO_CHANNEL, 0, 0);
        return 0;
    }
    if (r.mode == 'R')
        open_read(d, c, &r);
    else
        open_write(d, c, &r);
    return 0;
}

/* Writes the channel's buffered bytes to its host file, up to the room left on the disk. With
   full_after 1000, written 900 and 255 bytes buffered, 100 are written and the status becomes DISK
   FULL. From then on room is 0, and each flush that holds bytes reports the full disk again. */
static void flush_channel(struct channel* c)
{
    /* Without a limit the room equals the bytes at hand, so the test below never cuts. */
    long room = full_after < 0 ? c->pos : full_after - written;
    unsigned count = c->pos;
    struct output_file* f = &outputs[c->file];
    if (room < (long)count) {
        count = (unsigned)room;
        set_status(&drives[1], DISK_FULL, 0, 0);
    }
    if (count > 0 && write(c->fd, buffer[c->buffer], count) != (int)count)
        fault("cannot write drive 9's file");
    written += count;
    f->bytes += count;
    /* Bytes that found no room are dropped here too, not kept for a later try. */
    c->pos = 0;
}

static void close_channel(struct drive* d, unsigned char sa)
{
    struct channel* c = &d->channel[sa];
    if (c->mode == WRITING) {
        /* Must come before the close below, because it still writes through c->fd. */
        flush_channel(c);
        outputs[c->file].state = OUTPUT_DONE;
    }
    if (c->mode == READING || c->mode == WRITING)
        close(c->fd);
    /* A DEAD channel may hold a buffer as well, when the open failed after take_buffer. */
    if (c->mode != CLOSED && c->buffer < BUFFERS)
        buffer_used[c->buffer] = 0;
    c->mode = CLOSED;
}

void drive_close(unsigned char device, unsigned char sa)
{
    struct drive* d = drive_of(device);
    unsigned char i;
    /* Closing the command channel closes every channel of the drive. */
    if (sa == COMMAND) {
        /* Channels that are already closed pass through close_channel without effect. */
        for (i = 0; i < COMMAND; ++i)
            close_channel(d, i);
        return;
    }
    close_channel(d, sa);
}

/* ------------------------------------------------------------------------
 * Talking and listening. */

static struct drive* talking;
/* Null outside a session, like talking. Refill, flush and the byte calls use these pointers
   unchecked, so they are valid only between talk or listen and its counterpart. */
static struct drive* listening;

void drive_talk(unsigned char device, unsigned char sa)
{
    struct drive* d = drive_of(device);
    struct channel* c = &d->channel[sa];
    talking = d;
    d->active = sa;
    /* Stays 0 for the command channel and for channels not open for reading, which sends their
       bytes through drive_read. */
    in_fast = 0;
    if (sa == COMMAND)
        return;
    if (c->mode == READING) {
        in_fast = 1;
        rd_buf_at = buffer[c->buffer];
        rd_pos = c->pos;
        rd_fill = c->fill;
        rd_last = c->last;
    }
}

void drive_untalk(void)
{
    struct channel* c = &talking->channel[talking->active];
    /* Saves the position so that a later CHKIN goes on in the middle of the buffer; without this,
       bytes would be repeated or lost after CLRCHN. */
    if (in_fast) {
        c->pos = rd_pos;
        c->fill = rd_fill;
        c->last = rd_last;
    }
    in_fast = 0;
    talking = 0;
}

void chrin_refill(void)
{
    struct channel* c = &talking->channel[talking->active];
    /* A file of 600 bytes arrives as chunks of 255, 255 and 90. */
    unsigned n = c->remaining < READ_CHUNK ? (unsigned)c->remaining : READ_CHUNK;
    /* Reading past the end, or from an empty file, sets end and timeout in ST and leaves the
       buffer alone. */
    if (n == 0) {
        st |= ST_EOI | ST_READ_TIMEOUT;
        return;
    }
    if (!read_exactly(c->fd, buffer[c->buffer], n))
        fault("cannot read an exported file");
    c->remaining -= n;
    rd_pos = 0;
    rd_fill = (unsigned char)n;
    /* Set with the chunk that leaves nothing to come, so it needs the subtraction above. The entry
       looked up next is still the right one, because drives_insert_next refuses to swap disks
       under an open file. */
    rd_last = c->remaining == 0;
    /* A broken chain ends the file early with the drive's error. */
    if (rd_last && entries[c->file].error)
        set_status(talking, entries[c->file].error, entries[c->file].track,
                   entries[c->file].sector);
}

unsigned char drive_read(void)
{
    struct drive* d = talking;
    unsigned char byte;
    if (d->active != COMMAND) {
        st |= ST_EOI | ST_READ_TIMEOUT;  /* nothing open on the channel */
        return 0x0d;
    }
    /* Formats the status when its first byte is asked for, for example "73,CBM DOS V2.6
       1541,00,00" and a carriage return. */
    if (d->line_length == 0) {
        sprintf(d->line, "%02u,%s,%02u,%02u\r", d->code, status_text(d), d->track, d->sector);
        d->line_length = (unsigned char)strlen(d->line);
        d->line_pos = 0;
    }
    byte = (unsigned char)d->line[d->line_pos++];
    if (d->line_pos == d->line_length) {
        /* The line ends with EOI; once read, the error is cleared. */
        st |= ST_EOI;
        /* Also sets line_length to 0, so reading on yields a new line, "00, OK,00,00". */
        set_status(d, OK, 0, 0);
    }
    return byte;
}

void drive_listen(unsigned char device, unsigned char sa)
{
    struct drive* d = drive_of(device);
    struct channel* c = &d->channel[sa];
    listening = d;
    d->active = sa;
    out_fast = 0;
    if (c->mode == WRITING) {
        out_fast = 1;
        wr_buf_at = buffer[c->buffer];
        wr_pos = c->pos;
    }
}

void drive_unlisten(void)
{
    struct drive* d = listening;
    /* Must happen before out_fast is cleared: wr_pos holds the count of bytes that wait in the
       buffer for the next flush. */
    if (out_fast)
        d->channel[d->active].pos = wr_pos;
    out_fast = 0;
    listening = 0;
    /* A command sent byte by byte runs only now, when the session ends. If no bytes came, command
       returns at once and the status stays as it was. */
    if (d->active == COMMAND)
        command(d);
}

void chrout_flush(void)
{
    struct channel* c = &listening->channel[listening->active];
    /* flush_channel works from c->pos, which is stale while the fast path advances wr_pos. */
    c->pos = wr_pos;
    flush_channel(c);
    wr_pos = 0;
}

void drive_write(unsigned char byte)
{
    struct drive* d = listening;
    /* Bytes beyond the 48th of a command are dropped. */
    if (d->active == COMMAND && d->command_length < sizeof d->command)
        d->command[d->command_length++] = byte;
    /* Bytes for a channel that is not open for writing are lost. */
}

/* ------------------------------------------------------------------------ */

unsigned drive_load(const char* name, unsigned limit)
{
    unsigned char i;
    unsigned address;
    unsigned size;
    int fd;
    for (i = 0; i < entry_count; ++i) {
        /* Names are compared exactly here; '?' and '*' have no special meaning. */
        if (entries[i].name_length == strlen(name) &&
            memcmp(entries[i].name, name, entries[i].name_length) == 0)
            break;
    }
    /* A file needs its two address bytes and at least one more. The upper bound keeps the size
       within a 16-bit unsigned. */
    if (i == entry_count || entries[i].size < 3 || entries[i].size > 0xc000)
        return 0;
    size = (unsigned)entries[i].size - 2;
    sprintf(path, "%s/d%u.%u", folder, disk_number, i);
    fd = open(path, O_RDONLY);
    /* The conditions run in this order because the last read writes straight into memory: the
       range must be checked first. Addresses below 0x0200 would hit the zero page and the stack.
       The sum is taken as a long, since 0xf000 + 0x2000 would wrap to 0x1000 in 16 bits and pass
       the limit. */
    if (fd < 0 || !read_exactly(fd, &address, 2) || address < 0x0200 ||
        (unsigned long)address + size > limit || !read_exactly(fd, (void*)address, size))
        address = 0;
    close(fd);
    return address;
}

const char* drive_part_name(void)
{
    /* The result points here, so the next call overwrites it. The extra byte takes the terminating
       zero that entries do not store. */
    static char name[NAME_SIZE + 1];
    unsigned char i;
    for (i = 0; i < entry_count; ++i) {
        memcpy(name, entries[i].name, entries[i].name_length);
        name[entries[i].name_length] = 0;
        if (strcmp(name, "TVJOIN") != 0)
            return name;
    }
    fault("a disk without a part file");
    return 0;
}

/* What drive 9 holds at the end, for sim-join: one line per file,
 * "STATE SLOT TYPE BYTES NAME" with STATE closed, open, scratched or
 * existing (there from the start, untouched). */
void drives_manifest(void)
{
    static char line[60];
    static const char* states[] = {"closed", "open", "scratched", "existing"};
    unsigned char i;
    int fd;
    sprintf(path, "%s/manifest", folder);
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC);
    /* Returns quietly instead of calling fault, because fault itself calls this function and would
       recurse. */
    if (fd < 0)
        return;
    for (i = 0; i < OUTPUT_FILES; ++i) {
        const struct output_file* f = &outputs[i];
        const char* state;
        if (f->state == CLOSED)
            continue;
        /* Picks the index into states; the final 3 stands for OUTPUT_EXISTING, the one state left. */
        state = states[f->state == OUTPUT_DONE        ? 0
                       : f->state == WRITING          ? 1
                       : f->state == OUTPUT_SCRATCHED ? 2
                                                      : 3];
        /* A finished PRG file OUT of 5000 bytes in slot 1 gives "closed 1 2 5000 OUT". */
        sprintf(line, "%s %u %u %ld ", state, i, f->type, f->bytes);
        write(fd, line, strlen(line));
        /* Written by its length, since a name of 16 characters has no terminating zero. */
        write(fd, f->name, f->name_length);
        write(fd, "\n", 1);
    }
    close(fd);
}
