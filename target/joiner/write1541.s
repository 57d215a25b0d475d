; TVJOIN's writing drive code for a 1541 (or a 1571 in its 1541 mode):
; the DOS's job queue at $00, 1 MHz.

.define WRITE_DRIVE "1541"
SERIAL  = $1800         ; VIA 1 port B: bit 0 DATA in, 1 DATA out, 2 CLK
                        ; in, 3 CLK out, 4 ATN acknowledge, 7 ATN in
JOBS    = $00           ; job code of buffer n at n ...
HEADERS = $06           ; ... and the track and sector it works on at 6 + 2n
BUFFER0 = $0300         ; buffer n at BUFFER0 + n * 256
JOB_OK  = $01
; The pairs' middles, in drive cycles after the start was seen: the C64's
; pair n lies 22 + 20n to 42 + 20n of its cycles after the start, which the
; drive sees 0 to 8 cycles late.
RECEIVE_FIRST = 28
RECEIVE_STEP  = 20

        .include "drive_write.inc"
