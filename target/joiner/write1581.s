; TVJOIN's writing drive code for a 1581: the DOS's job queue at $02, and
; 2 MHz, so that every wait takes twice the cycles of a 1541's.

.define WRITE_DRIVE "1581"
SERIAL  = $4001         ; CIA port B: bit 0 DATA in, 1 DATA out, 2 CLK in,
                        ; 3 CLK out, 7 ATN in; the DOS's bits 4 to 6 kept
JOBS    = $02           ; job code of buffer n at 2 + n ...
HEADERS = $0B           ; ... and the track and sector it works on at 11 + 2n
BUFFER0 = $0300         ; buffer n at BUFFER0 + n * 256
JOB_OK  = $00
; As for the 1541 (write1541.s), in cycles of 0.5 us: the start is seen
; 0 to 4.5 us late.
RECEIVE_FIRST = 60
RECEIVE_STEP  = 40

        .include "drive_write.inc"
