; Reading a part through TVJOIN's drive code (drive1541.s, drive1581.s,
; as fast_kind says; drive_chain.inc is what they share): the code goes
; into the drive with M-W, M-E starts it on the part's name, and the
; drive sends the part's blocks, as many as FAST_PAGES holds, one to a
; page. The decruncher then takes its bytes from there (fast_get_byte);
; when they run out M-E starts the drive on the next blocks. Between two
; runs the bus is the KERNAL's again, for the output drive.
;
; The transfer, byte by byte: the C64 holds DATA low; the drive, ready
; with a byte, pulls CLK low; the C64 lets DATA go; the drive sees it
; within 11 us and puts two bits on CLK and DATA every 18 us, four times
; (a 1541 at 1 MHz: 18 of its cycles; a 1581 at 2 MHz sees DATA go within
; 5.5 us and takes 36 cycles a pair); the C64 reads them in the middle of
; each pair's time, 24, 42, 60 and 78 of its cycles after letting DATA
; go. What the reads leave in A (the bits in a mixed order, with the
; constant bits of $DD00) maps back to the byte through the table
; `decode`. Only the drive's reaction to DATA is timed; a pair's window
; is 8 cycles wide and the two clocks (PAL or NTSC C64, the drive's)
; drift by less than 2 us in a byte. During a run interrupts are off and the screen is
; blanked, so that nothing takes cycles from the C64 in the timed reads;
; between runs the screen shows as before. Each block carries the
; exclusive or of its bytes.

        .include "tvjoin.inc"
        .include "fast.inc"
        .include "drive_code.inc"
        .include "part_header.inc"

        .import drive1541_code, drive1541_size, drive1581_code, drive1581_size

FAST_PAGES = 80                 ; blocks a run brings (20 KB)
RUN_MORE  = 0                   ; how the last run ended: more blocks to come
RUN_LAST  = 1                   ; the part's last block came
RUN_ERROR = 2                   ; the drive reported an error
RUN_BAD   = 3                   ; a block arrived damaged

PORT    = $DD00                 ; CIA 2 port A: bit 5 DATA out, 6 CLK in,
                                ; 7 DATA in; bits 0-2 kept as they are
DATA_OUT = $20
INPUT_DEVICE = $99              ; the KERNAL's current input device

; The reads of one byte (see the top), into A as they leave it: holds DATA
; low, waits for CLK low, lets DATA go and reads the four pairs. `hold` and
; `release` name the loads that `run` fills with $DD00's values.
.macro  receive_pairs hold, release
hold    = *                     ; (no label: cheap labels go on across it)
        lda     #0
        sta     PORT            ; hold DATA low
:       bit     PORT
        bvs     :-              ; until the drive pulls CLK low: ready
release = *
        lda     #0
        sta     PORT            ; let DATA go
        .repeat 10
        nop
        .endrepeat
        lda     PORT            ; + 24
        .repeat 2
        lsr     a
        lsr     a
        .repeat 5
        nop
        .endrepeat
        eor     PORT            ; + 42, + 60
        .endrepeat
        lsr     a
        lsr     a
        .repeat 5
        nop
        .endrepeat
        eor     PORT            ; + 78
.endmacro

; What $DD00 reads for each pair the drive puts out (bit 1: DATA low, bit
; 3: CLK low), bits 0-2 aside.
.macro  line_bits_entry v
        .byte   ((v & 2) = 0) * $80 | ((v & 8) = 0) * $40
.endmacro

        .segment "PAGES"
        .align  256
fast_buffer:    .res FAST_PAGES * 256
decode:         .res 256

        .bss
fast_part:      .res 1          ; the open part comes through the drive code
run_end:        .res 1
run_pages:      .res 1          ; pages the last run filled
run_page:       .res 1          ; the page being read
page_lengths:   .res FAST_PAGES
fast_pos:       .res 1
fast_length:    .res 1
run_sum:        .res 1
error_code:     .res 1
error_track:    .res 1
error_sector:   .res 1
sample_bits:    .res 1          ; $DD00's bits 0-2
keep_x:         .res 1
keep_y:         .res 1
bytes_left:     .res 1
code_base:      .res 2          ; the drive code for fast_kind ...
code_size:      .res 2          ; ... and its length

        .code

; Builds `decode` for the bits $DD00 shows now: the value the reads make
; of each byte the drive sends is worked out as they make it.
fast_prepare:
        lda     PORT
        and     #$07
        sta     sample_bits
        ldx     #0
@byte:  txa                     ; pair 0: bits 1 and 3
        and     #$0a
        tay
        lda     line_bits,y
        ora     sample_bits
        lsr     a
        lsr     a
        sta     run_sum
        txa                     ; pair 1: bits 0 and 2
        asl     a
        and     #$0a
        tay
        lda     line_bits,y
        ora     sample_bits
        eor     run_sum
        lsr     a
        lsr     a
        sta     run_sum
        txa                     ; pair 2: bits 5 and 7
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        and     #$0a
        tay
        lda     line_bits,y
        ora     sample_bits
        eor     run_sum
        lsr     a
        lsr     a
        sta     run_sum
        txa                     ; pair 3: bits 4 and 6
        lsr     a
        lsr     a
        lsr     a
        and     #$0a
        tay
        lda     line_bits,y
        ora     sample_bits
        eor     run_sum
        tay
        txa
        sta     decode,y
        inx
        bne     @byte
        rts

; After the KERNAL has opened the part and read its header: when the
; drive code can read it, closes the file, puts the code into the drive
; and brings the first blocks.
fast_open_part:
        lda     #0
        sta     fast_part
        lda     fast_kind
        beq     @kernal
        lda     part_ended
        bne     @kernal
        ldx     name_length
        cpx     #17
        bcs     @kernal
:       dex
        bmi     @plain
        lda     name_buffer,x
        cmp     #'*'
        beq     @kernal         ; found by a pattern: the KERNAL reads it
        cmp     #'?'
        beq     @kernal
        bne     :-
@plain: jsr     CLRCHN
        lda     #LF_PART
        jsr     CLOSE
        jsr     upload
        inc     fast_part
        lda     #<DRIVE_FIND
        ldx     #>DRIVE_FIND
        jsr     run
        lda     #HEADER_SIZE    ; the header is read
        sta     fast_pos
@kernal:
        rts

; The drive code for fast_kind with the part's name and the run's length,
; into the drive.
upload:
        ldx     fast_kind
        lda     code_low-FAST_1541,x
        sta     code_base
        lda     code_high-FAST_1541,x
        sta     code_base+1
        lda     size_low-FAST_1541,x
        sta     code_size
        lda     size_high-FAST_1541,x
        sta     code_size+1
        lda     code_base       ; the name and the run's length, in the code
        clc
        adc     #<(DRIVE_NAME - DRIVE_CODE_START)
        sta     @name+1
        lda     code_base+1
        adc     #>(DRIVE_NAME - DRIVE_CODE_START)
        sta     @name+2
        lda     code_base
        clc
        adc     #<(DRIVE_BLOCKS - DRIVE_CODE_START)
        sta     @blocks+1
        lda     code_base+1
        adc     #>(DRIVE_BLOCKS - DRIVE_CODE_START)
        sta     @blocks+2
        ldx     #0
:       lda     #$a0
        cpx     name_length
        bcs     @name
        lda     name_buffer,x
@name:  sta     $ffff,x
        inx
        cpx     #16
        bne     :-
        lda     #FAST_PAGES
@blocks:
        sta     $ffff
        lda     code_base
        sta     upload_from
        lda     code_base+1
        sta     upload_from+1
        lda     code_size
        sta     upload_size
        lda     code_size+1
        sta     upload_size+1
        lda     #<DRIVE_CODE_START
        ldx     #>DRIVE_CODE_START
        ldy     #LF_SOURCE_COMMAND
        jmp     upload_code

; Starts the drive code at X (high), A (low) and takes the
; blocks it sends into fast_buffer, with the screen blanked meanwhile.
run:
        ldy     #LF_SOURCE_COMMAND
        jsr     execute_code
        lda     source_device   ; the input is the drive's while it sends,
        sta     INPUT_DEVICE    ; as with the KERNAL's reads
        lda     #0
        sta     run_pages
        sta     run_page
        sta     fast_pos
        jsr     bus_quiet
        lda     sample_bits
        sta     release+1
        sta     release_data+1
        sta     release_end+1
        ora     #DATA_OUT
        sta     hold+1
        sta     hold_data+1

run_block: lda     hold+1          ; DATA held low: the drive may send
        sta     PORT
        lda     run_pages       ; this run's page
        clc
        adc     #>fast_buffer
        sta     run_store+2
run_wait:  bit     PORT            ; a block takes a read job first: RUN/STOP
        bvc     run_ready          ; is looked for meanwhile
        jsr     stop_pressed
        bcc     run_wait
        jmp     stopped
run_ready: jsr     receive
        cmp     #BLOCK_ERROR
        bne     :+
        jmp     run_error
:       sta     run_end         ; (BLOCK_LAST and RUN_LAST are both 1)
        jsr     receive
        sta     fast_length
        sta     bytes_left
        lda     #0
        sta     run_sum
        tay
        cpy     bytes_left
        beq     run_check
run_byte:                          ; (receive written out: the drive waits less)
        receive_pairs hold_data, release_data
        tax
        lda     decode,x
run_store: sta     fast_buffer,y
        eor     run_sum
        sta     run_sum
        iny
        dec     bytes_left
        bne     run_byte
run_check: jsr     receive
        cmp     run_sum
        bne     run_bad
        ldx     run_pages
        lda     fast_length
        beq     :+              ; an empty last block
        sta     page_lengths,x
        inc     run_pages
:       lda     run_end
        bne     run_done
        lda     run_pages
        cmp     #FAST_PAGES
        beq     run_done
        jmp     run_block
run_error: jsr     receive
        sta     error_code
        jsr     receive
        sta     error_track
        jsr     receive
        sta     error_sector
        lda     #RUN_ERROR
        .byte   $2c             ; (bit: skips the lda)
run_bad:   lda     #RUN_BAD
        sta     run_end
run_done:  jsr     run_over
        lda     #0
        ldx     run_pages
        beq     :+
        lda     page_lengths
:       sta     fast_length
        rts

; The screen, the keyboard and the bus as they were before the run.
run_over:
release_end:
        lda     #0
        sta     PORT
        lda     #0              ; the keyboard, as CLRCHN leaves it
        sta     INPUT_DEVICE
        jmp     bus_loud

; RUN/STOP while a run waits for the drive: it is reset, and the join ends.
stopped:
        jsr     run_over
        ldx     #LF_SOURCE_COMMAND
        jmp     reset_and_give_up

; The next byte from the drive, in A (see the top). Keeps X and Y. The
; drive must have let go of CLK after the last byte before this looks:
; from one byte's last read to the next byte's look at CLK there are at
; least 40 cycles, more than twice what the drive needs.

receive:
        receive_pairs hold, release
        stx     keep_x
        tax
        lda     decode,x
        ldx     keep_x
        rts

; The next byte of the part, as tvs_get_byte gives it: A, carry clear;
; part_ended set with the part's last byte. Keeps X and Y.
fast_get_byte:
        sty     keep_y
@again: ldy     fast_pos
        cpy     fast_length
        bcs     @page_done
        lda     run_page
        clc
        adc     #>fast_buffer
        sta     @load+2
@load:  lda     fast_buffer,y
        iny
        sty     fast_pos
        inc     part_offset
        bne     :+
        inc     part_offset+1
        bne     :+
        inc     part_offset+2
:       cpy     fast_length     ; the part's last byte?
        bne     @give
        ldy     run_page
        iny
        cpy     run_pages
        bne     @give
        ldy     run_end
        cpy     #RUN_LAST
        bne     @give
        sty     part_ended
        ldy     #0
        sty     fast_part
@give:  ldy     keep_y
        clc
        rts
@page_done:
        ldy     run_page
        iny
        cpy     run_pages
        bcs     @run_done
        sty     run_page
        lda     page_lengths,y
        sta     fast_length
        lda     #0
        sta     fast_pos
        beq     @again
@run_done:
        lda     run_end
        bne     @failed         ; (RUN_LAST ends with the last byte above)
        stx     keep_x
        lda     #<DRIVE_RESUME
        ldx     #>DRIVE_RESUME
        jsr     run
        ldx     keep_x
        jmp     @again
@failed:
        jsr     print
        .byte   "DRIVE ", 0
        lda     source_device
        jsr     print_number_a
        jsr     print
        .byte   ": ", 0
        lda     run_end
        cmp     #RUN_ERROR
        beq     :+
        jsr     print
        .byte   "A BLOCK CAME DAMAGED", KEY_RETURN, 0
        jmp     @read_error
:       lda     error_code
        jsr     print_number_a
        jsr     print
        .byte   ",", 0
        lda     error_code
        ldx     #<text_read
        ldy     #>text_read
        cmp     #30
        bcc     :+
        ldx     #<text_no_file
        ldy     #>text_no_file
        cmp     #62
        beq     :+
        ldx     #<text_block
        ldy     #>text_block
        cmp     #66
        beq     :+
        ldx     #<text_not_ready
        ldy     #>text_not_ready
:       stx     @text+1
        sty     @text+2
        ldx     #0
@text:  lda     $ffff,x
        beq     :+
        jsr     print_char
        inx
        bne     @text
:       lda     error_track
        jsr     print_number_a
        jsr     print
        .byte   ",", 0
        lda     error_sector
        jsr     print_number_a
        jsr     newline
@read_error:
        lda     #0
        sta     fast_part
        jsr     print
        .byte   "READ ERROR", 0
        jmp     fail_at_part

        .rodata
; The drive code of each fast_kind, from FAST_1541 on.
code_low:       .byte   <drive1541_code, <drive1581_code
code_high:      .byte   >drive1541_code, >drive1581_code
size_low:       .byte   <drive1541_size, <drive1581_size
size_high:      .byte   >drive1541_size, >drive1581_size
        .assert FAST_1581 = FAST_1541 + 1, error, "the tables follow fast_kind"
line_bits:
        .repeat 11, v
        line_bits_entry v
        .endrepeat
text_read:      .byte   "READ ERROR,", 0
text_no_file:   .byte   "FILE NOT FOUND,", 0
text_block:     .byte   "ILLEGAL TRACK OR SECTOR,", 0
text_not_ready: .byte   "DRIVE NOT READY,", 0
