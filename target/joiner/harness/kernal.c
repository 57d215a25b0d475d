/* The KERNAL's side of the simulated C64: the table of logical files,
 * the current input and output device, and the serial bus between the
 * computer and its drives.
 *
 * The bus carries one talker or listeners at a time: a channel opened for
 * input with CHKIN makes its drive talk until CLRCHN, one opened for output
 * with CHKOUT makes it listen. A program that makes one drive talk while
 * another listens, or opens and closes files meanwhile, would garble the
 * bus on a real machine; here it ends the run with a fault. */
#include <stdio.h>
#include <string.h>

#include "harness.h"

#define FILES 10
#define KEYBOARD 0
#define SCREEN 3
#define FIRST_SERIAL 4

#define ERROR_TOO_MANY_FILES 1
#define ERROR_FILE_OPEN 2
#define ERROR_FILE_NOT_OPEN 3
#define ERROR_DEVICE_NOT_PRESENT 5
#define ERROR_NOT_INPUT_FILE 6
#define ERROR_NOT_OUTPUT_FILE 7

static unsigned char file_la[FILES], file_device[FILES], file_sa[FILES];
static unsigned char files;
static unsigned char set_la, set_device, set_sa;
static unsigned char input_device = KEYBOARD, output_device = SCREEN;
static unsigned char talker, listener;

unsigned char name_length;
const unsigned char* name_at;

/* What a register the KERNAL documents as changed holds afterwards: never
 * what the program put there. */
static unsigned char changed(unsigned char before)
{
    return before ^ 0xa5;
}

static void ok(void)
{
    reg_c = 0;
}

static void error(unsigned char code)
{
    reg_a = code;
    reg_c = 1;
}

static signed char find(unsigned char la)
{
    unsigned char i;
    for (i = 0; i < files; ++i) {
        if (file_la[i] == la)
            return (signed char)i;
    }
    return -1;
}

static void bus_idle(const char* call)
{
    static char text[80];
    if (talker || listener) {
        sprintf(text, "%s while drive %u %s: CLRCHN first", call,
                talker ? talker : listener, talker ? "talks" : "listens");
        fault(text);
    }
}

void k_setlfs(void)
{
    set_la = reg_a;
    set_device = reg_x;
    set_sa = reg_y;
}

void k_setnam(void)
{
    name_length = reg_a;
    name_at = (const unsigned char*)(reg_x | (unsigned)reg_y << 8);
}

void k_open(void)
{
    reg_a = changed(reg_a);
    reg_x = changed(reg_x);
    reg_y = changed(reg_y);
    ok();
    if (find(set_la) >= 0) {
        error(ERROR_FILE_OPEN);
        return;
    }
    if (files == FILES) {
        error(ERROR_TOO_MANY_FILES);
        return;
    }
    /* The KERNAL enters the file before it talks to the device, so a file
     * whose device is missing stays in the table until it is closed. */
    file_la[files] = set_la;
    file_device[files] = set_device;
    file_sa[files] = set_sa;
    ++files;
    if (set_device == 1 || set_device == 2)
        fault("OPEN of the tape or RS-232 device");
    /* Only a name goes to the drive: without one OPEN only fills the table. */
    if (set_device < FIRST_SERIAL || name_length == 0)
        return;
    bus_idle("OPEN");
    st = 0;
    if (!drive_present(set_device)) {
        st = ST_ABSENT;
        error(ERROR_DEVICE_NOT_PRESENT);
        return;
    }
    drive_open(set_device, set_sa & 15);
}

void k_close(void)
{
    signed char i = find(reg_a);
    reg_a = changed(reg_a);
    reg_x = changed(reg_x);
    reg_y = changed(reg_y);
    ok();
    if (i < 0)
        return;
    if (file_device[i] >= FIRST_SERIAL) {
        bus_idle("CLOSE");
        if (drive_present(file_device[i]))
            drive_close(file_device[i], file_sa[i] & 15);
    }
    --files;
    file_la[i] = file_la[files];
    file_device[i] = file_device[files];
    file_sa[i] = file_sa[files];
}

/* The file that CHKIN or CHKOUT names in X, checked: -1 (the error set)
 * when it is not open, is the `wrong` device for the call, or is on a
 * drive that is absent. `busy`: the bus is taken the other way. */
static signed char channel_file(unsigned char wrong, unsigned char wrong_error, unsigned char busy,
                                const char* call)
{
    signed char i = find(reg_x);
    reg_a = changed(reg_a);
    reg_x = changed(reg_x);
    ok();
    if (i < 0) {
        error(ERROR_FILE_NOT_OPEN);
        return -1;
    }
    if (file_device[i] == wrong) {
        error(wrong_error);
        return -1;
    }
    if (file_device[i] >= FIRST_SERIAL) {
        if (busy)
            bus_idle(call);
        if (!drive_present(file_device[i])) {
            st |= ST_ABSENT;
            error(ERROR_DEVICE_NOT_PRESENT);
            return -1;
        }
    }
    return i;
}

void k_chkin(void)
{
    signed char i = channel_file(SCREEN, ERROR_NOT_INPUT_FILE, listener, "CHKIN");
    if (i < 0)
        return;
    if (file_device[i] >= FIRST_SERIAL) {
        if (talker)
            drive_untalk();
        drive_talk(file_device[i], file_sa[i] & 15);
        talker = file_device[i];
    }
    input_device = file_device[i];
}

void k_chkout(void)
{
    signed char i = channel_file(KEYBOARD, ERROR_NOT_OUTPUT_FILE, talker, "CHKOUT");
    if (i < 0)
        return;
    if (file_device[i] >= FIRST_SERIAL) {
        if (listener)
            drive_unlisten();
        drive_listen(file_device[i], file_sa[i] & 15);
        listener = file_device[i];
    }
    output_device = file_device[i];
}

void k_clrchn(void)
{
    reg_a = changed(reg_a);
    reg_x = changed(reg_x);
    if (listener)
        drive_unlisten();
    if (talker)
        drive_untalk();
    talker = listener = 0;
    input_device = KEYBOARD;
    output_device = SCREEN;
}

/* CHRIN where kernal.s has no fast path. */
void k_chrin(void)
{
    reg_x = changed(reg_x);
    reg_c = 0;
    if (input_device >= FIRST_SERIAL) {
        /* The KERNAL reads nothing from the bus while ST is set. */
        reg_a = st != 0 ? 0x0d : drive_read();
        return;
    }
    if (input_device == KEYBOARD) {
        /* Line input from the keyboard: the joiner reads keys with GETIN,
         * so here RETURN is pressed at once. */
        reg_a = 0x0d;
        return;
    }
    fault("CHRIN from the screen");
}

void k_chrout(void)
{
    reg_c = 0;
    if (output_device == SCREEN)
        console_put(reg_a);
    else if (output_device >= FIRST_SERIAL)
        drive_write(reg_a);
    else
        fault("CHROUT to the keyboard");
}

void k_getin(void)
{
    reg_x = changed(reg_x);
    reg_y = changed(reg_y);
    reg_c = 0;
    if (input_device != KEYBOARD)
        fault("GETIN while the input is not the keyboard");
    reg_a = console_get();
}

void __fastcall__ k_unsupported(unsigned last_byte)
{
    static char text[60];
    sprintf(text, "the program called $%04X, which the harness does not supply", last_byte - 2);
    fault(text);
}
