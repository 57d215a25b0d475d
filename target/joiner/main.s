; TVJOIN: joins a set of part files on the C64. It reads the parts from a
; drive one after the other, checks every header against the first,
; decrunches the stream on the way (tvs_decrunch_pages) and writes the
; file to a second drive, keeping a CRC-16 and a count of its bytes to
; check against the header at the end. A failed join scratches what it
; wrote. Only documented KERNAL calls reach the drives.

        .include "tvjoin.inc"
        .include "fast.inc"
        .include "decrunch_codes.inc"

        .import tvs_decrunch_pages
        .export preset_base, preset_base_length, preset_count
        .export crc_high, crc_low

        .segment "LOADADDR"
        .word   $0801

        .segment "EXEHDR"
; 10 SYS2061, and at 2061 ($080D) the jump to the program.
        .word   @end_of_line, 10
        .byte   $9E, "2061", 0
@end_of_line:
        .word   0
        jmp     main

        .segment "PRESET"
; The settings tarnvolde-cli split writes into the copy of TVJOIN on disk 1,
; found by the signature at $0810. A count of 0 or an empty name: none.
        .byte   "TVJ1"
preset_base_length:
        .byte   0
preset_base:
        .res    BASE_MAX
preset_count:
        .byte   0
preset_output_length:
        .byte   0
preset_output:
        .res    NAME_MAX

        .segment "PAGES"
window:         .res $1000      ; the decruncher's
crc_high:       .res $100       ; the CRC-16 of each byte value (output.s)
crc_low:        .res $100

        .bss
source_device:  .res 1
output_device:  .res 1
base_name:      .res BASE_MAX
base_length:    .res 1
output_name:    .res NAME_MAX
output_length:  .res 1
set_count:      .res 1          ; the first part's header: count, length,
set_length:     .res 4          ; checksum; every later part must agree
set_checksum:   .res 2          ; (right after set_length: parts.s takes
                                ; both as the header's length and checksum)
saved_stack:    .res 1
saved_zp:       .res ZP_SIZE

        .code

main:
        tsx
        stx     saved_stack
        ldx     #<(ZP_SIZE - 1)
:       lda     ZP_START,x
        sta     saved_zp,x
        dex
        bpl     :-
        cld
        lda     #0              ; (memory is not cleared at the load: a
        sta     output_is_open  ; failure before the output opens has
                                ; nothing to scratch)
        lda     LAST_DEVICE     ; the drive TVJOIN came from
        cmp     #8
        bcs     :+
        lda     #8
:       sta     source_device
        ldx     #9
        cmp     #9
        bne     :+
        ldx     #8
:       stx     output_device
        ldx     preset_base_length
        stx     base_length
        beq     :++
:       lda     preset_base-1,x
        sta     base_name-1,x
        dex
        bne     :-
:       ldx     preset_output_length
        stx     output_length
        beq     :++
:       lda     preset_output-1,x
        sta     output_name-1,x
        dex
        bne     :-
:       jsr     print
        .byte   $93, "TVJOIN: JOINS A SET OF PART FILES", KEY_RETURN, 0
        lda     preset_count
        beq     :+
        jsr     print
        .byte   "THIS DISK STARTS A SET OF ", 0
        lda     preset_count
        jsr     print_number_a
        jsr     print
        .byte   " PARTS", KEY_RETURN, 0
:       jsr     crc_build

@ask:   lda     #LF_SOURCE_COMMAND
        jsr     CLOSE
        lda     #LF_OUTPUT_COMMAND
        jsr     CLOSE
        jsr     ask_settings
        jsr     open_command_channels
        bcc     :+
        jsr     wait_for_return
        jmp     @ask
:       jsr     detect_source
        jsr     detect_output
        jsr     first_part
        jsr     CLRCHN
        jsr     open_output
        bcc     :+
        lda     #LF_PART
        jsr     CLOSE
        jsr     wait_for_return
        jmp     @ask

:       jsr     resume_part
        lda     #>window
        jsr     tvs_decrunch_pages
        bcc     @decrunched
        cmp     #TVS_ERR_STOP   ; the output side stopped and said why
        beq     @stopped
        cmp     #TVS_ERR_INPUT
        bne     :+
        jsr     print
        .byte   "THE LAST PART ENDS EARLY", 0
        jmp     fail_at_part
:       pha
        jsr     print
        .byte   "DECRUNCH ERROR ", 0
        pla
        jsr     print_number_a
        jmp     fail_at_part
@stopped:
        jmp     fail

@decrunched:
        jsr     set_finished    ; the stream ends where the last part ends
        bcc     :+
        jsr     print
        .byte   "THE STREAM ENDS BEFORE THE SET DOES", 0
        jmp     fail_at_part
:       jsr     close_output
        bcc     :+
        jmp     fail
:       jsr     progress_line
        ldx     #3
:       lda     output_count,x
        cmp     set_length,x
        bne     @length
        dex
        bpl     :-
        lda     output_checksum
        cmp     set_checksum
        bne     @checksum
        lda     output_checksum+1
        cmp     set_checksum+1
        bne     @checksum
        jsr     print
        .byte   "DONE: ", 0
        jsr     print_count
        jsr     print
        .byte   " BYTES, CHECKSUM OK", KEY_RETURN, 0
        jmp     finish

@length:
        jsr     print
        .byte   "WRONG LENGTH: ", 0
        jsr     print_count
        jsr     print
        .byte   " BYTES, NOT ", 0
        jsr     print_set_length
        jsr     newline
        jmp     fail
@checksum:
        jsr     print
        .byte   "WRONG CHECKSUM: ", 0
        lda     output_checksum+1
        ldx     output_checksum
        jsr     print_hex16
        jsr     print
        .byte   ", NOT ", 0
        lda     set_checksum+1
        ldx     set_checksum
        jsr     print_hex16
        jsr     newline
        jmp     fail

; Ends a message with " IN PART N AT OFFSET M" (M counts the part's
; payload bytes read), then fails.
fail_at_part:
        jsr     print
        .byte   " IN PART ", 0
        ldx     part_index
        inx
        txa
        jsr     print_number_a
        jsr     print
        .byte   " AT OFFSET ", 0
        ldx     #2
:       lda     part_offset,x
        sta     number,x
        dex
        bpl     :-
        lda     #0
        sta     number+3
        jsr     print_decimal
        jsr     newline
; The join failed (the reason is on the screen): the output file goes.
fail:
        jsr     CLRCHN
        lda     #LF_PART
        jsr     CLOSE
        lda     output_is_open
        beq     :+
        jsr     scratch_output
        jsr     print
        .byte   "THE OUTPUT FILE IS SCRATCHED", KEY_RETURN, 0
:       jsr     print
        .byte   "JOIN FAILED", KEY_RETURN, 0
        jmp     finish

; RUN/STOP at a question or prompt, or during the join.
give_up:
        jsr     print
        .byte   "GIVEN UP", KEY_RETURN, 0
        jmp     fail

; Back to BASIC: files and channels closed, the zero page as it was.
finish:
        jsr     CLRCHN
        lda     #LF_PART
        jsr     CLOSE
        lda     #LF_OUTPUT
        jsr     CLOSE
        lda     #LF_SOURCE_COMMAND
        jsr     CLOSE
        lda     #LF_OUTPUT_COMMAND
        jsr     CLOSE
        ldx     #<(ZP_SIZE - 1)
:       lda     saved_zp,x
        sta     ZP_START,x
        dex
        bpl     :-
        ldx     saved_stack
        txs
        rts
