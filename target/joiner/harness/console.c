/* Screen and keyboard of the simulated C64.
 *
 * The screen is the harness's standard output: PETSCII as the C64 shows
 * it in its upper-case set, carriage return as a line end, control codes
 * left out. The raw bytes also go to FOLDER/screen, so that a calibration
 * run can print the same text.
 *
 * The keyboard stands for a user who acts when the program waits (asks for
 * a key twice running): first the keys of FOLDER/keys, if any, are typed;
 * then at a prompt that asked to insert a disk the next disk goes into
 * drive 8 and RETURN is pressed, or STOP when no disk is left; at any other
 * prompt RETURN is pressed, up to a limit, then STOP. STOP can also be
 * pressed once drive 9 has taken a number of bytes, the next time the
 * program looks at the keyboard. */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "harness.h"

#define RETURN 0x0d
#define STOP 0x03
#define CURSOR_LEFT 0x9d
#define LINE 80
/* RETURNs at prompts that ask for no disk: the questions at the start and
 * a few retries. */
#define ANSWERS 16

static unsigned char line[LINE + 1];
static unsigned char line_length;
static int raw_fd = -1;
static unsigned char keys[64];
static unsigned char key_count, key_next;
static long stop_after = -1;
static unsigned char answers;
static unsigned char asked_for_disk;
static unsigned char matched;  /* how much of "INSERT" the last bytes were */
static const char insert_word[] = "INSERT";

void console_start(const char* folder, unsigned char record, long stop)
{
    static char path[100];
    int fd;
    strcpy(path, folder);
    strcat(path, "/keys");
    fd = open(path, O_RDONLY);
    if (fd >= 0) {
        int n = read(fd, keys, sizeof keys);
        key_count = n > 0 ? (unsigned char)n : 0;
        close(fd);
    }
    if (record) {
        strcpy(path, folder);
        strcat(path, "/screen");
        raw_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC);
    }
    stop_after = stop;
}

static unsigned char shown(unsigned char c)
{
    if (c >= 0x20 && c <= 0x5f)
        return c == 0x5c ? '#' : c;  /* (0x5c is the pound sign) */
    if (c >= 0xc1 && c <= 0xda)
        return (unsigned char)(c - 0xc1 + 'A');
    /* Graphic characters on the screen: the lower-case hex digits of part
     * names, shown as the host names them. */
    if (c >= 0x61 && c <= 0x7a)
        return c;
    if (c == 0xa0)
        return ' ';
    return 0;
}

/* The line as the screen shows it: CURSOR LEFT steps back over what the
 * next character overwrites. */
static unsigned char text[LINE + 1];
static unsigned char text_at, text_length;

static void text_write(void)
{
    write(1, text, text_length);
    text_at = text_length = 0;
}

void console_flush(void)
{
    if (raw_fd >= 0 && line_length > 0)
        write(raw_fd, line, line_length);
    line_length = 0;
    text_write();
}

void console_put(unsigned char c)
{
    line[line_length++] = c;
    if (line_length == LINE) {
        if (raw_fd >= 0)
            write(raw_fd, line, line_length);
        line_length = 0;
    }
    if (c == insert_word[matched]) {
        if (++matched == sizeof insert_word - 1) {
            asked_for_disk = 1;
            matched = 0;
        }
    } else {
        matched = c == insert_word[0];
    }
    if (c == 0x0d) {
        text[text_length++] = '\n';
        text_write();
    } else if (c == CURSOR_LEFT) {
        if (text_at > 0)
            --text_at;
    } else if (shown(c)) {
        text[text_at++] = shown(c);
        if (text_at > text_length)
            text_length = text_at;
        if (text_length == LINE)
            text_write();
    }
}

unsigned char console_get(void)
{
    if (stop_after >= 0 && drives_written() >= stop_after) {
        stop_after = -1;
        return STOP;
    }
    if (!waiting) {
        waiting = 1;
        return 0;
    }
    waiting = 0;
    if (key_next < key_count)
        return keys[key_next++];
    if (asked_for_disk) {
        asked_for_disk = 0;
        return drives_insert_next() ? RETURN : STOP;
    }
    return ++answers > ANSWERS ? STOP : RETURN;
}
