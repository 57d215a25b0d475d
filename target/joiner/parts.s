; The part files: finding each on the disk in the source drive, checking
; its header, and handing the payloads to the decruncher byte by byte as
; one stream. At the end of a part the next is asked for.

        .include "tvjoin.inc"
        .include "part_header.inc"
        .include "fast.inc"

        .import base_is_preset, preset_count

ERROR_FILE_NOT_FOUND = 62

        .bss
part_index:     .res 1          ; the part being read, from 0
part_offset:    .res 3          ; payload bytes read of it
part_ended:     .res 1          ; its last byte has been read
part_size:      .res 3          ; its file's size, once read
later_size:     .res 2          ; the second part's size in pages: every
                                ; later part before the last has it too
header:         .res HEADER_SIZE
keep_a:         .res 1
keep_x:         .res 1
keep_y:         .res 1

        .rodata
magic:          .byte   MAGIC_TEXT

        .code

; Opens part 1 and takes the set's length, checksum and count from it.
first_part:
        lda     #0
        sta     part_index
        sta     set_count       ; no set known yet
        jmp     open_part

; The next stream byte in A with carry clear, or carry set after the last
; part. Keeps X and Y.
tvs_get_byte:
        lda     part_ended
        bne     @next
        lda     fast_part
        beq     :+
        jmp     fast_get_byte
:       stx     keep_x
        jsr     CHRIN
        sta     keep_a
        jsr     READST
        bne     @status
@count: inc     part_offset
        bne     :+
        inc     part_offset+1
        bne     :+
        inc     part_offset+2
:       ldx     keep_x
        lda     keep_a
        clc
        rts
@status:
        cmp     #$40            ; EOI alone: the part's last byte
        bne     @read_error
        sta     part_ended
        beq     @count          ; (always: the cmp was equal)
@read_error:
        jsr     CLRCHN
        jsr     source_failed
        jsr     print
        .byte   "READ ERROR", 0
        jmp     fail_at_part

@next:  stx     keep_x
        sty     keep_y
        jsr     CLRCHN
        jsr     source_failed   ; a drive that stopped early says so now
        bcc     :+
        jsr     print
        .byte   "READ ERROR", 0
        jmp     fail_at_part
:       lda     #LF_PART
        jsr     CLOSE
        ldx     part_index
        inx
        cpx     set_count
        bcs     @none
        jsr     check_part_size ; a part before the last has a known size
        bcc     :+
        jmp     fail
:       inc     part_index
        jsr     open_part
        ldx     keep_x
        ldy     keep_y
        jmp     tvs_get_byte    ; (the new part may be empty)
@none:  ldx     keep_x
        ldy     keep_y
        sec
        rts

; Split fills every part before the last to the size it was given: a file
; of whole KiB, PART_SIZE_MIN_KIB or more, and the same for every part but
; the first. Carry set (and the part named) when the part just read, not the
; last, does not fit that; as the host's join does, a part smaller than the
; others counts as the one cut short.
check_part_size:
        lda     part_offset
        clc
        adc     #HEADER_SIZE
        sta     part_size
        lda     part_offset+1
        adc     #0
        sta     part_size+1
        lda     part_offset+2
        adc     #0
        sta     part_size+2
        lda     part_size       ; whole KiB: the low 10 bits are 0
        bne     @short
        lda     part_size+1
        and     #3
        bne     @short
        lda     part_size+1     ; (in pages)
        cmp     #<(PART_SIZE_MIN_KIB * 4)
        lda     part_size+2
        sbc     #>(PART_SIZE_MIN_KIB * 4)
        bcc     @short
        ldx     part_index
        beq     @fits           ; the first part: a size of its own
        dex
        bne     @compare
        lda     part_size+1     ; the second part sets the size
        sta     later_size
        lda     part_size+2
        sta     later_size+1
@fits:  clc
        rts
@compare:
        lda     part_size+2
        cmp     later_size+1
        bne     :+
        lda     part_size+1
        cmp     later_size
        beq     @fits
:       bcc     @smaller
        ; Larger than the second part: that one was cut short.
        lda     #1
        jsr     print_cut_short
        jsr     print_later_size
        jsr     print_not
        jsr     print_part_size
        jmp     @said
@smaller:
        lda     part_index
        jsr     print_cut_short
        jsr     print_part_size
        jsr     print_not
        jsr     print_later_size
        jmp     @said
@short: lda     part_index
        jsr     print_cut_short
        jsr     print_part_size
        jsr     print
        .byte   " BYTES", 0
@said:  jsr     newline
        sec
        rts

; "PART N OF M IS CUT SHORT: " for the part of index A.
print_cut_short:
        jsr     print_part
        jsr     print
        .byte   " IS CUT SHORT: ", 0
        rts

print_not:
        jsr     print
        .byte   " BYTES, NOT ", 0
        rts

print_later_size:
        lda     #0
        ldx     later_size
        ldy     later_size+1
        jmp     print_size

print_part_size:
        lda     part_size
        ldx     part_size+1
        ldy     part_size+2
; Prints the 24-bit number Y:X:A in decimal.
print_size:
        sta     number
        stx     number+1
        sty     number+2
        lda     #0
        sta     number+3
        jmp     print_decimal

; Carry clear when the stream ended with the set's last byte.
set_finished:
        ldx     part_index
        inx
        cpx     set_count
        bne     :+
        lda     part_ended
        beq     :+
        clc
        rts
:       sec
        rts

; Reads the source drive's status: carry set (and the line shown) when it
; reports an error.
source_failed:
        ldx     #LF_SOURCE_COMMAND
        jsr     read_status
        lda     status_code
        cmp     #20
        bcc     :+
        jsr     show_status
        sec
:       rts

show_status:
        lda     source_device
        jmp     print_drive_status

; Opens part part_index: asks for its disk until the drive serves a file
; of that name, or failing that some part of the set, and the header is the
; one expected. Leaves the part's payload as the input channel.
open_part:
        lda     #0
        sta     part_offset
        sta     part_offset+1
        sta     part_offset+2
        sta     part_ended
@try:   jsr     part_name
        jsr     open_source
        bcc     @opened
        lda     status_code
        cmp     #ERROR_FILE_NOT_FOUND
        beq     :+
        jmp     @ask            ; (the status line is shown)
:
        ; No file of that name: is another part of the set on the disk?
        jsr     any_part_name
        jsr     open_source
        bcc     @opened
        jsr     show_status
        jsr     print
        .byte   "NO PART OF ", 0
        jsr     print_base
        jsr     print
        .byte   " ON THIS DISK", KEY_RETURN, 0
        jmp     @ask

@opened:
        jsr     read_header
        bcc     :+
        jsr     print_name
        jsr     print
        .byte   " IS NO PART FILE", KEY_RETURN, 0
        jmp     @ask
:       lda     set_count
        bne     @same_set
        ; The first part sets the set, when it is of the set TVJOIN came with.
        lda     header+HEADER_COUNT
        beq     @other
        ldx     base_is_preset
        beq     :+
        ldx     preset_count
        beq     :+
        cmp     preset_count
        bne     @other
:       sta     set_count
        ldx     #HEADER_INDEX-HEADER_LENGTH-1
:       lda     header+HEADER_LENGTH,x
        sta     set_length,x
        dex
        bpl     :-
        jmp     @index
@same_set:
        ldx     #HEADER_INDEX-HEADER_LENGTH-1
:       lda     header+HEADER_LENGTH,x
        cmp     set_length,x
        bne     @other
        dex
        bpl     :-
        lda     header+HEADER_COUNT
        cmp     set_count
        beq     @index
@other: jmp     @other_set
@index: lda     header+HEADER_INDEX
        cmp     part_index
        bne     :+
        jmp     @found
:       jsr     print
        .byte   "DISK HAS ", 0
        lda     header+HEADER_INDEX
        jsr     print_part
        jsr     print
        .byte   ", ", 0
        lda     part_index      ; before part 1 no set is taken
        bne     @ask
        jsr     @insert_text
        lda     #0
        sta     set_count
        beq     @wait
@other_set:
        jsr     print
        .byte   "DISK HOLDS A PART OF ANOTHER SET", KEY_RETURN, 0
        lda     #0              ; the first part must come again
        cmp     part_index
        bne     @ask
        sta     set_count
@ask:   jsr     @insert_text
@wait:  jsr     wait_for_return
        jsr     initialize      ; another disk may be in the drive now
        jmp     @try
@insert_text:
        jsr     CLRCHN
        lda     #LF_PART
        jsr     CLOSE
        jsr     print
        .byte   "INSERT ", 0
        lda     part_index
        jsr     print_part
        jmp     newline

@found: jsr     print
        .byte   "READING ", 0
        lda     part_index
        jsr     print_part
        jsr     print
        .byte   ": ", 0
        jsr     print_name
        jsr     newline
        jsr     fast_open_part  ; the drive code reads it, when it can
; Makes the open part the input channel again.
resume_part:
        lda     fast_part       ; (no file is open then)
        bne     :+
        ldx     #LF_PART
        jsr     CHKIN
        lda     #0              ; (the status of the last channel read)
        sta     STATUS
:       rts

; Sends "I" (initialize) to the source drive, so that it reads the disk
; now in it afresh even when the disk's id is that of the last one.
initialize:
        lda     #'I'
        sta     name_buffer
        lda     #1
        sta     name_length
        ldx     #LF_SOURCE_COMMAND
        jsr     send_command
        ldx     #LF_SOURCE_COMMAND
        jmp     read_status

; Prints "PART N OF M" for the part of index A (" OF M" once the set is
; known).
print_part:
        pha
        jsr     print
        .byte   "PART ", 0
        pla
        tax
        inx
        txa
        jsr     print_number_a
        lda     set_count
        beq     :+
        jsr     print
        .byte   " OF ", 0
        lda     set_count
        jmp     print_number_a
:       rts

; name_buffer = BASE.NN, NN the part's number in two lower-case hex digits
; as the part files are named.
part_name:
        jsr     base_dot
        lda     part_index
        clc
        adc     #1
        nibbles @digit
@digit: tay
        lda     hex_digits,y
        ldx     name_length
        sta     name_buffer,x
        inc     name_length
        rts

; name_buffer = BASE.*, any part of the set.
any_part_name:
        jsr     base_dot
        lda     #'*'
        sta     name_buffer,x
        inc     name_length
        rts

; name_buffer = "BASE."; X = its length.
base_dot:
        ldx     #0
:       cpx     base_length
        beq     :+
        lda     base_name,x
        sta     name_buffer,x
        inx
        bne     :-
:       lda     #'.'
        sta     name_buffer,x
        inx
        stx     name_length
        rts

print_base:
        ldx     #0
:       cpx     base_length
        beq     :+
        lda     base_name,x
        jsr     print_char
        inx
        bne     :-
:       rts

; Opens name_buffer on the source drive for reading. Carry set when the
; drive refuses: the file is closed again and, unless the file is just
; not there, the drive's status line shown.
open_source:
        lda     #LF_PART
        ldx     source_device
        ldy     #LF_PART
        jsr     open_named
        ldx     #LF_SOURCE_COMMAND
        jsr     read_status
        lda     status_code
        cmp     #20
        bcc     @done
        lda     #LF_PART
        jsr     CLOSE
        lda     status_code
        cmp     #ERROR_FILE_NOT_FOUND
        beq     :+
        jsr     show_status
:       sec
@done:  rts

; Reads the 16 header bytes of the open part and checks the magic. Carry
; set when the file is shorter or not a part. Leaves the input channel
; on the part.
read_header:
        ldx     #LF_PART
        jsr     CHKIN
        lda     #0
        sta     STATUS
        ldy     #0
@byte:  jsr     CHRIN
        sta     header,y
        jsr     READST
        beq     @next
        cmp     #$40            ; EOI with the last header byte: no payload
        bne     @bad
        cpy     #HEADER_SIZE-1
        bne     @bad
        sta     part_ended
@next:  iny
        cpy     #HEADER_SIZE
        bne     @byte
        ldx     #MAGIC_SIZE-1
:       lda     header+HEADER_MAGIC,x
        cmp     magic,x
        bne     @bad
        dex
        bpl     :-
        clc
        rts
@bad:   sec
        rts

        .rodata
hex_digits:     .byte   "0123456789abcdef"
