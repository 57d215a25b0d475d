; The output file on the output drive: opened, written a page at a time
; as the decruncher hands the pages on, checked, closed or scratched. Each
; byte goes into the CRC-16 of the part header (polynomial $1021, start
; $FFFF, no reflection, no final XOR) and the byte count.

        .include "tvjoin.inc"
        .include "fast.inc"

        .import crc_high, crc_low
CHECK_PAGES = 16                ; status and progress every 4096 bytes

        .zeropage
page:           .res 2          ; the page being written
output_checksum: .res 2         ; low, high

        .bss
output_count:   .res 4
count_after:    .res 4          ; output_count with the piece being written
output_is_open: .res 1          ; the file exists on the output drive
page_length:    .res 1
pages_left:     .res 1          ; until the next check

        .code

; Fills the CRC tables: entry i is the CRC of the byte i from 0.
crc_build:
        ldy     #0
@entry: lda     #0
        sta     page            ; (low byte; page+1 high)
        sty     page+1
        ldx     #8
@bit:   asl     page
        rol     page+1
        bcc     :+
        lda     page
        eor     #$21
        sta     page
        lda     page+1
        eor     #$10
        sta     page+1
:       dex
        bne     @bit
        lda     page+1
        sta     crc_high,y
        lda     page
        sta     crc_low,y
        iny
        bne     @entry
        rts

; Opens the output file for writing, as a sequential file. Carry set (the
; reason shown) when the drive refuses it.
open_output:
        jsr     fast_write_reset
        ldx     #0
:       cpx     output_length
        beq     :+
        lda     output_name,x
        sta     name_buffer,x
        inx
        bne     :-
:       ldy     #0
:       lda     write_suffix,y
        sta     name_buffer,x
        inx
        iny
        cpy     #4
        bne     :-
        stx     name_length
        lda     #LF_OUTPUT
        ldx     output_device
        ldy     #LF_OUTPUT
        jsr     open_named
        jsr     output_failed
        bcc     :+
        lda     #LF_OUTPUT
        jsr     CLOSE
        sec
        rts
:       lda     #1
        sta     output_is_open
        lda     #0
        ldx     #3
:       sta     output_count,x
        dex
        bpl     :-
        lda     #$ff
        sta     output_checksum
        sta     output_checksum+1
        lda     #CHECK_PAGES
        sta     pages_left
        lda     write_kind
        beq     :+
        jmp     fast_write_open
:       clc
        rts

; Reads the output drive's status: carry set (and the line shown) on an
; error.
output_failed:
        ldx     #LF_OUTPUT_COMMAND
        jsr     read_status
        lda     status_code
        cmp     #20
        bcc     @done
        lda     output_device
        jsr     print_drive_status
        sec
@done:  rts

; Takes the next piece of output: A = its page, X = its length (0: 256).
; Writes it, counts it and adds it to the checksum; every CHECK_PAGES
; pages asks the drive whether all is well and shows the progress. A piece
; that would carry the output past the headers' length (a damaged stream),
; a write error or RUN/STOP ends the join from here, so that the output
; never grows beyond the file it should be.
tvs_put_page:
        sta     page+1
        lda     #0
        sta     page
        stx     page_length
        ldy     #0              ; count_after = output_count + length
        txa
        bne     :+
        iny                     ; (0: 256)
:       clc
        adc     output_count
        sta     count_after
        tya
        adc     output_count+1
        sta     count_after+1
        lda     output_count+2
        adc     #0
        sta     count_after+2
        lda     output_count+3
        adc     #0
        sta     count_after+3
        lda     set_length      ; set_length < count_after: too long
        cmp     count_after
        lda     set_length+1
        sbc     count_after+1
        lda     set_length+2
        sbc     count_after+2
        lda     set_length+3
        sbc     count_after+3
        bcs     :+
        jsr     print
        .byte   "WRONG LENGTH: MORE THAN ", 0
        jsr     print_set_length
        jsr     print
        .byte   " BYTES", 0
        jmp     fail_at_part
:       lda     fast_output
        bne     :+
        jsr     CLRCHN
        ldx     #LF_OUTPUT
        jsr     CHKOUT
        bcs     @failed
:       ldy     #0
@byte:  lda     (page),y
        eor     output_checksum+1
        tax
        lda     output_checksum
        eor     crc_high,x
        sta     output_checksum+1
        lda     crc_low,x
        sta     output_checksum
        lda     (page),y
        jsr     output_byte
        iny
        cpy     page_length
        bne     @byte
        jsr     CLRCHN
        ldx     #3
:       lda     count_after,x
        sta     output_count,x
        dex
        bpl     :-
        dec     pages_left
        bne     @keys
        lda     #CHECK_PAGES
        sta     pages_left
        lda     fast_output     ; (the drive code reports its errors itself)
        bne     :+
        jsr     output_failed
        bcs     @failed
:       jsr     progress_line
@keys:  jsr     GETIN
        cmp     #KEY_STOP
        bne     :+
        jmp     give_up
:       jsr     resume_part
        clc
        rts
@failed:
        jsr     print
        .byte   "WRITE ERROR", 0
        jmp     fail_at_part

; Closes the output file. Carry set (the reason shown) when the drive
; reports an error.
close_output:
        lda     fast_output
        beq     :+
        jmp     fast_write_close
:       jsr     CLRCHN
        lda     #LF_OUTPUT
        jsr     CLOSE
        jmp     output_failed

; Removes the output file from its drive.
scratch_output:
        jsr     fast_write_abandon
        jsr     CLRCHN
        lda     #LF_OUTPUT
        jsr     CLOSE
        lda     #'S'
        sta     name_buffer
        lda     #':'
        sta     name_buffer+1
        ldx     #0
:       cpx     output_length
        beq     :+
        lda     output_name,x
        sta     name_buffer+2,x
        inx
        bne     :-
:       inx
        inx
        stx     name_length
        ldx     #LF_OUTPUT_COMMAND
        jsr     send_command
        ldx     #LF_OUTPUT_COMMAND
        jsr     read_status
        lda     #0
        sta     output_is_open
        rts

        .rodata
write_suffix:   .byte   ",S,W"
