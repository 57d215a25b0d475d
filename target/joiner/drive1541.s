; TVJOIN's drive code for a 1541 (or a 1571 in its 1541 mode): uploaded
; into the drive's buffers 1 to 3 ($0400-$06FF) with M-W and started with
; M-E. What it does is drive_chain.inc's; here are the 1541's job queue,
; its disk's tracks and the bus transfer at its 1 MHz.

        .include "drive_code.inc"

JOBS    = $00           ; job code of buffer n at n ...
BLOCKS  = $06           ; ... and the track and sector it works on at 6 + 2n
BUFFER0 = $0300         ; buffer n at BUFFER0 + n * 256
SERIAL  = $1800         ; VIA 1 port B: bit 0 DATA in, 1 DATA out, 2 CLK
                        ; in, 3 CLK out, 4 ATN acknowledge, 7 ATN in
JOB_READ = $80
JOB_OK   = $01
TRACKS   = 35
DIRECTORY_TRACK = 18
DIRECTORY_SECTOR = 1
BLOCKS_MAX = 683        ; a chain longer than the disk runs in a circle

; The port's other outputs are 0 at rest (ATN acknowledge among them).
.macro  keep_bus
.endmacro
.macro  release_bus
        lda     #0
        sta     SERIAL
.endmacro

        .rodata
        .export drive1541_code
drive1541_code:
        .org    DRIVE_CODE_START
        .include "drive_chain.inc"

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

drive1541_end:
        .reloc

        .export drive1541_size
drive1541_size = drive1541_end - DRIVE_CODE_START
        .assert drive1541_size <= $0700 - DRIVE_CODE_START, error, "the drive code reaches the BAM's buffer"
