; Which way the parts are read and the output written: through TVJOIN's
; drive code when the drive is one it knows by its ROM, through the KERNAL
; otherwise (any other drive, an SD-card or network drive, or the user said
; no).

        .include "tvjoin.inc"
        .include "fast.inc"

; Where the DOS keeps the end of its version text, "... V2.6 1541" (the
; last character with bit 7 set); a 1571 has "V3.0 1571" there, and a
; 1581's "V10 1581" ends at ROM_NAME_1581.
ROM_NAME_1541 = $E5C4
ROM_NAME_1581 = $A6E7

        .data
fast_wanted:    .byte 1         ; the user's answer: the drive code may be used

        .bss
fast_kind:      .res 1          ; how the parts are read: FAST_NONE, FAST_1541 or FAST_1581
write_kind:     .res 1          ; how the output is written: FAST_NONE, FAST_1541 or FAST_1581
kind_channel:   .res 1

        .code

; Asks the source drive for its ROM's name and sets fast_kind; says which
; way the parts will be read. The command channels are open.
detect_source:
        lda     #FAST_NONE
        sta     fast_kind
        lda     fast_wanted
        beq     @said
        ldx     #LF_SOURCE_COMMAND
        jsr     drive_kind
        sta     fast_kind
        tax
        beq     @said
        jsr     fast_prepare
@said:  jsr     print
        .byte   "DRIVE ", 0
        lda     source_device
        jsr     print_number_a
        lda     fast_kind
        beq     @kernal
        cmp     #FAST_1581
        beq     :+
        jsr     print
        .byte   ": FAST READING (1541 DRIVE CODE)", KEY_RETURN, 0
        rts
:       jsr     print
        .byte   ": FAST READING (1581 DRIVE CODE)", KEY_RETURN, 0
        rts
@kernal:
        jsr     print
        .byte   ": KERNAL READING", KEY_RETURN, 0
        rts

; Asks the output drive for its ROM's name and sets write_kind; says which
; way the output will be written. A drive that is also the source keeps
; the KERNAL's writing: its memory holds the reading's drive code.
detect_output:
        lda     #FAST_NONE
        sta     write_kind
        lda     fast_wanted
        beq     @said
        lda     output_device
        cmp     source_device
        beq     @said
        ldx     #LF_OUTPUT_COMMAND
        jsr     drive_kind
        sta     write_kind
        tax
        beq     @said
        jsr     fast_write_prepare
@said:  jsr     print
        .byte   "DRIVE ", 0
        lda     output_device
        jsr     print_number_a
        lda     write_kind
        beq     @kernal
        cmp     #FAST_1581
        beq     :+
        jsr     print
        .byte   ": FAST WRITING (1541 DRIVE CODE)", KEY_RETURN, 0
        rts
:       jsr     print
        .byte   ": FAST WRITING (1581 DRIVE CODE)", KEY_RETURN, 0
        rts
@kernal:
        jsr     print
        .byte   ": KERNAL WRITING", KEY_RETURN, 0
        rts

; The kind of drive whose command channel is file X, by its ROM's name:
; FAST_1541 for a 1541 and for a 1571 (which gets U0>M0, its 1541 mode),
; FAST_1581 for a 1581, FAST_NONE for anything else, in A.
drive_kind:
        stx     kind_channel
        lda     #<ROM_NAME_1541
        ldx     #>ROM_NAME_1541
        ldy     kind_channel
        jsr     read_drive_memory
        ldx     #name_1541 - rom_names
        jsr     rom_is
        beq     @1541
        ldx     #name_1571 - rom_names
        jsr     rom_is
        bne     @not_15x1
        ; A 1571 reads a 1541's disks with the 1541's timing in its 1541
        ; mode, which the drive code needs.
        ldx     #0
:       lda     mode_1541,x
        sta     name_buffer,x
        inx
        cpx     #5
        bne     :-
        stx     name_length
        ldx     kind_channel
        jsr     send_command
        ldx     kind_channel
        jsr     read_status
@1541:  lda     #FAST_1541
        rts
@not_15x1:
        lda     #<ROM_NAME_1581
        ldx     #>ROM_NAME_1581
        ldy     kind_channel
        jsr     read_drive_memory
        ldx     #name_1581 - rom_names
        jsr     rom_is
        bne     :+
        lda     #FAST_1581
        rts
:       lda     #FAST_NONE
        rts

; Z set when the bytes read are the four at rom_names + X.
rom_is: ldy     #0
:       lda     drive_bytes,y
        cmp     rom_names,x
        bne     :+
        inx
        iny
        cpy     #4
        bne     :-
:       rts

        .rodata
rom_names:
name_1541:      .byte   "154", '1' | $80
name_1571:      .byte   "157", '1' | $80
name_1581:      .byte   "158", '1' | $80
mode_1541:      .byte   "U0>M0"
