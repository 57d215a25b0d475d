; KERNAL entry points of the simulated C64, at their C64 addresses.
;
; Each entry stores the registers, lets the C code of kernal.c do the work
; and loads the registers back, so the program sees them as the KERNAL
; leaves them: the registers the KERNAL documents as changed come back
; changed. CHRIN and CHROUT on a drive's data channel and READST, the
; calls a joiner makes for every byte, are written out here over the
; active channel's buffer and call C only to refill or drain it.
;
; Entries that the joiner has no business calling end the run with a
; fault naming them.

        .export _reg_a, _reg_x, _reg_y, _reg_c
        .export _in_fast, _rd_pos, _rd_fill, _rd_last, _rd_buf_at
        .export _out_fast, _wr_pos, _wr_buf_at
        .export _waiting
        .export _st: abs
        .export _run_program, _out_page
        .export _calibrate_read, _calibrate_write, _calibrate_screen
        .export _calibrate_page_end, _calibrate_status
        .import _k_setlfs, _k_setnam, _k_open, _k_close, _k_chkin, _k_chkout
        .import _k_clrchn, _k_chrin, _k_chrout, _k_getin, _k_unsupported
        .import _chrin_refill, _chrout_flush
        .export _harness_start
        .import __MAIN_START__

WRITE_CHUNK     = 255
READ_CHUNK      = 255

; ST lives where the C64 keeps it, so that a program may clear it there.
_st             = $90

        .rodata
_harness_start: .word   __MAIN_START__  ; the program must end below

        .bss
_reg_a:         .res 1
_reg_x:         .res 1
_reg_y:         .res 1
_reg_c:         .res 1
_in_fast:       .res 1          ; CHRIN reads a data channel's buffer
_rd_pos:        .res 1
_rd_fill:       .res 1
_rd_last:       .res 1          ; the buffer ends the file
_out_fast:      .res 1          ; CHROUT writes a data channel's buffer
_wr_pos:        .res 1
_waiting:       .res 1
keep_x:         .res 1
keep_y:         .res 1
count:          .res 1
        .align  256
_out_page:      .res 256

        .code

; Calls C function `fn` with the registers in reg_*, then returns them.
.macro  c_call fn
        sta     _reg_a
        stx     _reg_x
        sty     _reg_y
        lda     #0
        sta     _waiting
        jsr     fn
        jmp     c_return
.endmacro

c_return:
        ldx     _reg_x
        ldy     _reg_y
        lda     _reg_c
        lsr     a
        lda     _reg_a
        rts

k_setlfs:       c_call  _k_setlfs
k_setnam:       c_call  _k_setnam
k_open:         c_call  _k_open
k_close:        c_call  _k_close
k_chkin:        c_call  _k_chkin
k_chkout:       c_call  _k_chkout
k_clrchn:       c_call  _k_clrchn

; GETIN does not clear `waiting`: two in a row mean the program waits.
k_getin:
        sta     _reg_a
        stx     _reg_x
        sty     _reg_y
        jsr     _k_getin
        jmp     c_return

k_readst:
        lda     #0
        sta     _waiting
        lda     _st
        rts

; CHRIN. Changes A and X, as documented.
k_chrin:
        lda     #0
        sta     _waiting
        lda     _in_fast
        beq     chrin_slow
        lda     _st
        bne     chrin_cr             ; the KERNAL reads nothing while ST is set
        ldx     _rd_pos
        cpx     _rd_fill
        beq     chrin_refill
chrin_take:
_rd_buf_at = * + 1
        lda     $ffff,x
        inx
        stx     _rd_pos
        cpx     _rd_fill
        bne     chrin_done
        ldx     _rd_last
        beq     chrin_done
        tax
        lda     _st
        ora     #$40            ; EOI: this was the file's last byte
        sta     _st
        txa
chrin_done:  clc
        rts
chrin_refill:
        sty     keep_y
        jsr     _chrin_refill
        ldy     keep_y
        lda     _st
        bne     chrin_cr
        ldx     #0
        beq     chrin_take
chrin_cr:    lda     #$0d
        clc
        rts
chrin_slow:  c_call  _k_chrin

; CHROUT. Keeps every register.
k_chrout:
        sta     _reg_a
        lda     #0
        sta     _waiting
        lda     _out_fast
        beq     chrout_slow
        stx     keep_x
        ldx     _wr_pos
        lda     _reg_a
_wr_buf_at = * + 1
        sta     $ffff,x
        inx
        stx     _wr_pos
        cpx     #WRITE_CHUNK
        bne     chrout_done
        sty     keep_y
        jsr     _chrout_flush
        ldy     keep_y
chrout_done:  ldx     keep_x
        lda     _reg_a
        clc
        rts
chrout_slow:  lda     _reg_a
        c_call  _k_chrout

; An entry the harness does not supply: the return address tells which.
k_unsupported:
        pla
        sta     count
        pla
        tax
        lda     count
        jmp     _k_unsupported  ; (A/X: the address of the call's last byte)

; void __fastcall__ run_program(unsigned address): SYS address.
_run_program:
        sta     @jump+1
        stx     @jump+2
        jsr     @jump
        rts
@jump:  jmp     $ffff

; ------------------------------------------------------------------------
; Calibration: the KERNAL calls of a joiner's loops with the least around
; them. sim-join subtracts the cycles of a calibration run from those of
; the real run and adds back what these loops spend besides the KERNAL
; routines themselves: 19 cycles per byte read (jsr CHRIN, jsr READST,
; bne, dey, bne) and 19 per byte written (lda abs,y, jsr CHROUT, iny,
; cpy abs, bne), which a joiner spends too.

; unsigned char __fastcall__ calibrate_read(unsigned char file): reads up
; to READ_CHUNK bytes of the open file; returns the number of CHRIN calls.
_calibrate_read:
        tax
        jsr     $ffc6           ; CHKIN
        ldy     #READ_CHUNK
@byte:  jsr     $ffcf           ; CHRIN
        jsr     $ffb7           ; READST
        bne     @end
        dey
        bne     @byte
        iny                     ; (a full chunk: READ_CHUNK calls)
@end:   sty     count
        jsr     $ffcc           ; CLRCHN
        lda     #0              ; READ_CHUNK + 1 - count, in 8 bits
        sec
        sbc     count
        ldx     #0
        rts

; void __fastcall__ calibrate_write(unsigned char count): CHKOUT to file 3,
; then `count` bytes of out_page (0: 256), then CLRCHN.
_calibrate_write:
        sta     count
        ldx     #3
        jsr     $ffc9           ; CHKOUT
        jsr     write_loop
        jmp     $ffcc           ; CLRCHN

; void calibrate_page_end(void): what a joiner does after writing a page:
; GETIN for RUN/STOP, then file 2 (a part) as the input again.
_calibrate_page_end:
        jsr     $ffe4           ; GETIN
        ldx     #2
        jsr     $ffc6           ; CHKIN
        jmp     $ffcc           ; CLRCHN

; void __fastcall__ calibrate_status(unsigned char file): reads the status
; line of the command channel that is open as `file`.
_calibrate_status:
        tax
        jsr     $ffc6           ; CHKIN
@char:  jsr     $ffcf           ; CHRIN
        cmp     #$0d
        beq     @end
        jsr     $ffb7           ; READST
        beq     @char
@end:   jmp     $ffcc           ; CLRCHN

; void __fastcall__ calibrate_screen(unsigned char count): the same to the
; screen.
_calibrate_screen:
        sta     count
write_loop:
        ldy     #0
@byte:  lda     _out_page,y
        jsr     $ffd2           ; CHROUT
        iny
        cpy     count
        bne     @byte
        rts

; ------------------------------------------------------------------------
; The jump table, $FF81 to $FFF2 (IOBASE at $FFF3 would cover sim65's own
; entry points at $FFF4).
        .segment "JUMPS"
        jsr     k_unsupported   ; $FF81 CINT
        jsr     k_unsupported   ; $FF84 IOINIT
        jsr     k_unsupported   ; $FF87 RAMTAS
        jsr     k_unsupported   ; $FF8A RESTOR
        jsr     k_unsupported   ; $FF8D VECTOR
        jsr     k_unsupported   ; $FF90 SETMSG
        jsr     k_unsupported   ; $FF93 SECOND
        jsr     k_unsupported   ; $FF96 TKSA
        jsr     k_unsupported   ; $FF99 MEMTOP
        jsr     k_unsupported   ; $FF9C MEMBOT
        jsr     k_unsupported   ; $FF9F SCNKEY
        jsr     k_unsupported   ; $FFA2 SETTMO
        jsr     k_unsupported   ; $FFA5 ACPTR
        jsr     k_unsupported   ; $FFA8 CIOUT
        jsr     k_unsupported   ; $FFAB UNTLK
        jsr     k_unsupported   ; $FFAE UNLSN
        jsr     k_unsupported   ; $FFB1 LISTEN
        jsr     k_unsupported   ; $FFB4 TALK
        jmp     k_readst        ; $FFB7 READST
        jmp     k_setlfs        ; $FFBA SETLFS
        jmp     k_setnam        ; $FFBD SETNAM
        jmp     k_open          ; $FFC0 OPEN
        jmp     k_close         ; $FFC3 CLOSE
        jmp     k_chkin         ; $FFC6 CHKIN
        jmp     k_chkout        ; $FFC9 CHKOUT
        jmp     k_clrchn        ; $FFCC CLRCHN
        jmp     k_chrin         ; $FFCF CHRIN
        jmp     k_chrout        ; $FFD2 CHROUT
        jsr     k_unsupported   ; $FFD5 LOAD
        jsr     k_unsupported   ; $FFD8 SAVE
        jsr     k_unsupported   ; $FFDB SETTIM
        jsr     k_unsupported   ; $FFDE RDTIM
        jsr     k_unsupported   ; $FFE1 STOP
        jmp     k_getin         ; $FFE4 GETIN
        jsr     k_unsupported   ; $FFE7 CLALL
        jsr     k_unsupported   ; $FFEA UDTIM
        jsr     k_unsupported   ; $FFED SCREEN
        jsr     k_unsupported   ; $FFF0 PLOT
