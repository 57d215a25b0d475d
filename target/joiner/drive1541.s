; TVJOIN's drive code for a 1541 (or a 1571 in its 1541 mode): uploaded
; into the drive's buffers 1 to 3 ($0400-$06FF) with M-W and started with
; M-E. It finds a file in the directory, reads its blocks along their
; chain with read jobs into buffers 0 and 1 ($0300, $0400; the code in
; buffer 1 is only the search in the directory) and sends each
; over the serial bus, two bits at a time (fast_read.s is the C64's side;
; the protocol is described there). The job for the next block goes to the
; DOS as soon as a block's link is known, and the DOS's interrupt runs it
; between the bytes of this block, so that the next block is read as it
; comes under the head. After the number of blocks the C64 has room for,
; at the file's end or on an error it gives the drive back to its DOS; the
; next start (M-E of `resume`) goes on where it stopped.
;
; Each block goes out as: a kind byte (BLOCK_MORE, BLOCK_LAST or
; BLOCK_ERROR), then for a block the count of its data bytes, the bytes
; and their exclusive or; for an error the DOS's error number, the track
; and the sector.

        .include "drive_code.inc"

JOBS    = $00           ; job code of buffer n at n ...
BLOCKS  = $06           ; ... and the track and sector it works on at 6 + 2n
BUFFER0 = $0300         ; buffer n at BUFFER0 + n * 256
SERIAL  = $1800         ; VIA 1 port B: bit 0 DATA in, 1 DATA out, 2 CLK
                        ; in, 3 CLK out, 4 ATN acknowledge, 7 ATN in
JOB_READ = $80
JOB_OK   = $01
TRIES    = 5
TRACKS   = 35
DIRECTORY_TRACK = 18
DIRECTORY_SECTOR = 1
BLOCKS_MAX = 683        ; a chain longer than the disk runs in a circle
ERROR_NO_FILE = 62
ERROR_ILLEGAL_BLOCK = 66

        .rodata
        .export drive1541_code
drive1541_code:
        .org    DRIVE_CODE_START

; Buffer 1: what is needed only until the file is found, then the
; second buffer for blocks.
name:   .res    16              ; the file's name, padded with $A0

        .assert * = DRIVE_FIND, error, "find is not where the C64 starts it"
find:   tsx
        stx     saved_stack
        lda     #<(BLOCKS_MAX+1)
        sta     blocks_left_on_disk
        lda     #>(BLOCKS_MAX+1)
        sta     blocks_left_on_disk+1
        lda     #0
        sta     buffer
        lda     #DIRECTORY_TRACK
        ldx     #DIRECTORY_SECTOR
@block: jsr     read_block
        ldy     #2              ; the type byte of the first entry
@entry: lda     BUFFER0,y
        bpl     @skip           ; not a closed file
        sty     entry
        ldx     #0
:       lda     BUFFER0+3,y
        cmp     name,x
        bne     @other
        iny
        inx
        cpx     #16
        bne     :-
        ldy     entry
        lda     BUFFER0+1,y
        sta     next_track
        lda     BUFFER0+2,y
        sta     next_sector
        jmp     resume_here
@other: ldy     entry
@skip:  tya
        clc
        adc     #32
        tay
        bcc     @entry
        jsr     count_block     ; (a directory in a circle ends too)
        ldx     BUFFER0+1
        lda     BUFFER0
        bne     @block
        lda     #ERROR_NO_FILE
        jmp     send_error

        .assert * <= DRIVE_ENTRIES, error, "the search reaches the entries"
        .res    DRIVE_ENTRIES - *

; Buffers 2 and 3: the entries and the settings the C64 writes, at fixed
; places, and the rest.
        jmp     resume
blocks_per_run: .byte 0

resume: tsx
        stx     saved_stack
resume_here:
        lda     blocks_per_run  ; (the first block goes into either buffer)
        sta     blocks_left
        lda     next_track
        ldx     next_sector
        jsr     read_block
@block: jsr     count_block
        lda     buffer          ; the block's buffer, for the reads below
        clc
        adc     #>BUFFER0
        sta     @track+2
        sta     @sector+2
        sta     send_data+2
@track: lda     BUFFER0
        sta     next_track
@sector:
        lda     BUFFER0+1
        sta     next_sector
        ldx     #BLOCK_LAST     ; the link: the next block, or 0 and the
        lda     next_track      ; last byte's place in this one
        beq     @last
        ldx     next_sector
        jsr     legal
        bcs     @illegal
        lda     #BLOCK_MORE
        sta     kind
        dec     blocks_left
        beq     @count          ; the run's last block: no job after it
        lda     buffer          ; the next block's job, into the other
        eor     #1              ; buffer
        tax
        lda     next_track
        ldy     next_sector
        jsr     start_job
@count: lda     #254
        bne     @send
@last:  stx     kind
        lda     next_sector
        beq     @illegal
        sec
        sbc     #1
@send:  sta     count
        sta     out+1
        lda     kind
        sta     out
        lda     #2
        jsr     send_out
        lda     #0
        sta     sum
        ldy     #2
        lda     count
        beq     @sum
        sta     left
        jsr     send_data
@sum:   lda     sum
        sta     out
        lda     #1
        jsr     send_out
        lda     kind
        bne     @leave          ; the last block
        lda     blocks_left
        beq     @leave          ; the run's last block
        lda     buffer
        eor     #1
        sta     buffer
        tax
        jsr     wait_job
        jmp     @block
@leave: jmp     leave
@illegal:
        lda     #ERROR_ILLEGAL_BLOCK
        jmp     send_error

; Sends `left` bytes from Y on of the page set at send_data+2, adding them
; to `sum`. For each: waits for the C64 to hold DATA low, answers with CLK
; low, and when the C64 lets DATA go puts the byte on CLK and DATA two bits
; at a time, 18 cycles apart: bits 1 and 3, 0 and 2, 5 and 7, 4 and 6
; (DATA and CLK pulled low for a 1), each pair worked out while the one
; before is on the bus, the loop's own work while the last is. ATN from
; the C64 at any wait gives up: the DOS takes the bus then.
send_data:
@byte:  lda     BUFFER0,y       ; (the page set above)
        sta     byte
        eor     sum
        sta     sum
        lda     byte
        and     #$0a
        tax
        sei
@hold:  lda     SERIAL
        bmi     @atn
        lsr     a
        bcc     @hold
        lda     #$08
        sta     SERIAL          ; ready
@go:    lda     SERIAL
        bmi     @atn
        lsr     a
        bcs     @go
        stx     SERIAL          ; 10 cycles after the read that saw DATA go
        lda     byte
        asl     a
        and     #$0a
        nop
        nop
        nop
        sta     SERIAL          ; + 18
        lda     byte
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        and     #$0a
        sta     SERIAL          ; + 36
        lda     byte
        lsr     a
        lsr     a
        lsr     a
        and     #$0a
        nop
        sta     SERIAL          ; + 54
        iny
        lda     #0
        nop
        nop
        dec     left
        sta     SERIAL          ; + 72: released
        cli                     ; (a job may run between two bytes)
        bne     @byte
        rts
@atn:   jmp     leave

; Counts a block read; one more than the disk holds is an error.
count_block:
        lda     blocks_left_on_disk
        bne     :+
        dec     blocks_left_on_disk+1
:       dec     blocks_left_on_disk
        lda     blocks_left_on_disk
        ora     blocks_left_on_disk+1
        bne     :+
        lda     #ERROR_ILLEGAL_BLOCK
        jmp     send_error
:       rts

; Carry clear when track A, sector X is on the disk. Keeps X and Y.
legal:  stx     keep_x
        cmp     #1
        bcc     @no
        cmp     #TRACKS+1
        bcs     @no
        ldx     #21
        cmp     #18
        bcc     :+
        ldx     #19
        cmp     #25
        bcc     :+
        ldx     #18
        cmp     #31
        bcc     :+
        ldx     #17
:       cpx     keep_x          ; sectors on the track > sector: on it
        beq     @no
        bcc     @no
        ldx     keep_x
        clc
        rts
@no:    ldx     keep_x
        sec
        rts

; Reads block A (track), X (sector) into `buffer` and waits for it.
read_block:
        jsr     legal
        bcs     illegal_block
        pha
        txa
        tay                     ; Y = the sector
        pla
        ldx     buffer
        jsr     start_job
        ldx     buffer
; Waits for the job of buffer X, trying again a few times before giving
; up with the DOS's error number.
wait_job:
        lda     #TRIES
        sta     tries
@wait:  cli                     ; the DOS runs its jobs from its interrupt
:       lda     JOBS,x
        bmi     :-
        sei
        cmp     #JOB_OK
        beq     @done
        dec     tries
        beq     @failed
        lda     #JOB_READ
        sta     JOBS,x
        bne     @wait
@failed:
        cmp     #$0f            ; no disk: 74, DRIVE NOT READY
        bcc     :+
        lda     #74 - 18
:       clc
        adc     #18             ; job codes 2 to 11 are errors 20 to 29
        jmp     send_error
@done:  rts
illegal_block:
        lda     #ERROR_ILLEGAL_BLOCK
        jmp     send_error

; Gives buffer X the read job of track A, sector Y; the DOS starts it at
; its next interrupt.
start_job:
        sta     error_track
        sty     error_sector
        pha
        txa
        asl     a
        tax
        pla
        sta     BLOCKS,x
        tya
        sta     BLOCKS+1,x
        txa
        lsr     a
        tax
        lda     #JOB_READ
        sta     JOBS,x
        rts

; Sends BLOCK_ERROR, the error number A and the block it happened at, and
; gives the drive back.
send_error:
        sta     out+1
        lda     #BLOCK_ERROR
        sta     out
        lda     #4              ; (error_track and error_sector follow)
        jsr     send_out
; Back to the DOS, the bus released, whatever the depth.
leave:  lda     #0
        sta     SERIAL
        ldx     saved_stack
        txs
        cli
        rts

; Sends the A bytes at `out` through send_data.
send_out:
        sta     left
        lda     send_data+2     ; (the block's page, kept)
        pha
        lda     #>out
        sta     send_data+2
        ldy     #<out
        jsr     send_data
        pla
        sta     send_data+2
        rts

saved_stack:    .byte 0
buffer: .byte   0               ; the block being sent is in buffer 0 or 1
blocks_left_on_disk: .word 0  ; the blocks a chain may still have
blocks_left:    .byte 0
next_track:     .byte 0
next_sector:    .byte 0
entry:  .byte   0
count:  .byte   0
kind:   .byte   0
sum:    .byte   0
tries:  .byte   0
left:   .byte   0
out:    .res    2               ; bytes to send that are not a block's,
error_track:    .byte 0         ; with the block an error is about
error_sector:   .byte 0
byte:   .byte   0
keep_x: .byte   0
drive1541_end:
        .reloc

        .export drive1541_size
drive1541_size = drive1541_end - DRIVE_CODE_START
        .assert drive1541_size <= $0700 - DRIVE_CODE_START, error, "the drive code reaches the BAM's buffer"
