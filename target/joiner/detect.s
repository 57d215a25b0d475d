; Which way the parts are read: through TVJOIN's drive code when the
; source drive is one it knows by its ROM, through the KERNAL otherwise
; (any other drive, an SD-card or network drive, or the user said no).

        .include "tvjoin.inc"
        .include "fast.inc"

; Where the DOS keeps the end of its version text, "... V2.6 1541" (the
; last character with bit 7 set); a 1571 has "V3.0 1571" there.
ROM_NAME = $E5C4

        .data
fast_wanted:    .byte 1         ; the user's answer: the drive code may be used

        .bss
fast_kind:      .res 1          ; FAST_NONE or FAST_1541
rom_bytes:      .res 4

        .code

; Asks the source drive for its ROM's name and sets fast_kind; says which
; way the parts will be read. The command channels are open.
detect_source:
        lda     #FAST_NONE
        sta     fast_kind
        lda     fast_wanted
        beq     @said
        jsr     read_rom_name
        ldx     #3
:       lda     rom_bytes,x
        cmp     name_1541,x
        bne     @not_1541
        dex
        bpl     :-
        bmi     @found
@not_1541:
        ldx     #3
:       lda     rom_bytes,x
        cmp     name_1571,x
        bne     @said
        dex
        bpl     :-
        ; A 1571 reads a 1541's disks with the 1541's timing in its 1541
        ; mode, which the drive code needs.
        ldx     #0
:       lda     mode_1541,x
        sta     name_buffer,x
        inx
        cpx     #5
        bne     :-
        stx     name_length
        ldx     #LF_SOURCE_COMMAND
        jsr     send_command
        ldx     #LF_SOURCE_COMMAND
        jsr     read_status
@found: lda     #FAST_1541
        sta     fast_kind
        jsr     fast_prepare
@said:  jsr     print
        .byte   "DRIVE ", 0
        lda     source_device
        jsr     print_number_a
        lda     fast_kind
        beq     :+
        jsr     print
        .byte   ": FAST READING (1541 DRIVE CODE)", KEY_RETURN, 0
        rts
:       jsr     print
        .byte   ": KERNAL READING", KEY_RETURN, 0
        rts

; rom_bytes = the four bytes at ROM_NAME in the source drive (M-R). A
; drive that does not know M-R answers with its status line instead.
read_rom_name:
        ldx     #LF_SOURCE_COMMAND
        jsr     CHKOUT
        bcs     @none
        ldx     #0
:       lda     memory_read,x
        jsr     CHROUT
        inx
        cpx     #6
        bne     :-
        jsr     CLRCHN
        lda     #0
        sta     STATUS
        ldx     #LF_SOURCE_COMMAND
        jsr     CHKIN
        bcs     @none
        ldx     #0
:       jsr     CHRIN
        sta     rom_bytes,x
        inx
        cpx     #4
        bne     :-
@none:  jmp     CLRCHN

        .rodata
memory_read:    .byte   "M-R", <ROM_NAME, >ROM_NAME, 4
name_1541:      .byte   "154", '1' | $80
name_1571:      .byte   "157", '1' | $80
mode_1541:      .byte   "U0>M0"
