; TVJOIN's drive code for a 1581: uploaded into the drive's buffers 1 to
; 4 ($0400-$07FF, free while no file is open; the DOS keeps its BAM and
; directory in buffers 5 to 8) with M-W and started with M-E. What it
; does is drive_chain.inc's; here are the 1581's job queue, its disk's
; tracks and the bus transfer at its 2 MHz.

        .include "drive_code.inc"
        .include "drive_wait.inc"

JOBS    = $02           ; job code of buffer n at 2 + n ...
BLOCKS  = $0b           ; ... and the track and sector it works on at 11 + 2n
BUFFER0 = $0300         ; buffer n at BUFFER0 + n * 256
SERIAL  = $4001         ; CIA port B: bit 0 DATA in, 1 DATA out, 2 CLK in,
                        ; 3 CLK out, 7 ATN in; bits 4 to 6 the DOS's
JOB_READ = $80
JOB_OK   = $00
TRACKS   = 80
SECTORS  = 40           ; on every track
DIRECTORY_TRACK = 40
DIRECTORY_SECTOR = 3
BLOCKS_MAX = TRACKS * SECTORS ; a chain longer than the disk runs in a circle
LINES    = $0a          ; DATA out and CLK out

; Bits 4 to 6 of the port stay as the DOS set them (it keeps bits 4 and 6
; set at rest); only the lines' bits change.
.macro  keep_bus
        lda     SERIAL
        and     #$70
        sta     rest
        ora     #$08
        sta     ready
.endmacro
.macro  release_bus
        lda     rest
        sta     SERIAL
.endmacro

        .rodata
        .export drive1581_code
drive1581_code:
        .org    DRIVE_CODE_START
        .include "drive_chain.inc"

; The C64 reads a pair every 18 us, the first 24 us after it let DATA go
; (fast_read.s); at 2 MHz a pair lasts 36 cycles here. The loop that
; waits for DATA sees it go within 11 cycles (5.5 us; a 1541 within 11
; us), so that the first pair comes 24 cycles (12 us) after the read that
; saw it: from 12 to 17.5 us after the C64 let go, and its read at 24 us
; (24.4 on a PAL C64's clock, 23.5 on an NTSC one's) falls in the middle
; of the pair's time, as with the 1541's 10 to 21 us; by the fourth pair
; the clocks have drifted by 1.7 us at most.
PAIR_FIRST = 24
PAIR_TIME = 36

; Sends `left` bytes from Y on of the page set at send_data+2, adding them
; to `sum`. For each: waits for the C64 to hold DATA low, answers with CLK
; low, and when the C64 lets DATA go puts the byte on CLK and DATA two bits
; at a time, PAIR_TIME cycles apart: bits 1 and 3, 0 and 2, 5 and 7, 4 and
; 6 (DATA and CLK pulled low for a 1), each pair worked out while the one
; before is on the bus, the loop's own work while the last is. ATN from
; the C64 at any wait gives up: the DOS takes the bus then. The cycles
; between two writes of the port are added up beside each.
send_data:
@byte:  lda     BUFFER0,y       ; (the page set above)
        sta     byte
        eor     sum
        sta     sum
        lda     byte
        and     #LINES
        ora     rest
        tax
        sei
@hold:  lda     SERIAL
        bmi     @atn
        lsr     a
        bcc     @hold
        lda     ready
        sta     SERIAL          ; ready
@go:    lda     SERIAL
        bmi     @atn
        lsr     a
        bcs     @go
        wait_cycles PAIR_FIRST - 2 - 2 - 2 - 4
        stx     SERIAL          ; bmi, lsr, bcs, wait, stx: + PAIR_FIRST
        lda     byte
        asl     a
        and     #LINES
        ora     rest
        wait_cycles PAIR_TIME - 4 - 2 - 2 - 4 - 4
        sta     SERIAL          ; lda, asl, and, ora, wait, sta
        lda     byte
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        and     #LINES
        ora     rest
        wait_cycles PAIR_TIME - 4 - 4 * 2 - 2 - 4 - 4
        sta     SERIAL          ; lda, 4 lsr, and, ora, wait, sta
        lda     byte
        lsr     a
        lsr     a
        lsr     a
        and     #LINES
        ora     rest
        wait_cycles PAIR_TIME - 4 - 3 * 2 - 2 - 4 - 4
        sta     SERIAL          ; lda, 3 lsr, and, ora, wait, sta
        iny
        lda     rest
        dec     left
        wait_cycles PAIR_TIME - 2 - 4 - 6 - 4
        sta     SERIAL          ; iny, lda, dec, wait, sta: released
        cli                     ; (a job may run between two bytes)
        beq     :+
        jmp     @byte
:       rts
@atn:   jmp     leave

; Carry clear when track A, sector X is on the disk. Keeps X and Y.
legal:  cmp     #1
        bcc     @no
        cmp     #TRACKS+1
        bcs     @no
        cpx     #SECTORS
        rts                     ; (carry set: sector too large)
@no:    sec
        rts

rest:   .byte   0               ; the port's bits 4 to 6, lines let go
ready:  .byte   0               ; the same with CLK pulled low
drive1581_end:
        .reloc

        .export drive1581_size
drive1581_size = drive1581_end - DRIVE_CODE_START
        .assert drive1581_size <= $0800 - DRIVE_CODE_START, error, "the drive code reaches the DOS's buffers"
