; Glue between the harness's C code and the two decrunchers: calls them
; with the addresses the C code set, and supplies the streaming form's
; get-byte and put-byte routines over 256-byte file buffers.

        .export _run_memory, _run_streaming
        .export _mem_src, _mem_end, _mem_dst
        .export _in_fd, _out_fd, _flush_output, _refuse_at
        .export _free_end
        .export tvs_get_byte, tvs_put_byte
        .import tv_decrunch, tvs_decrunch
        .importzp tv_src, tv_end, tv_dst
        .import _read, _write, pushax
        .import __MAIN_START__

        .rodata
_free_end:      .word __MAIN_START__

        .bss
_mem_src:       .res 2
_mem_end:       .res 2
_mem_dst:       .res 2
_in_fd:         .res 2
_out_fd:        .res 2
in_pos:         .res 1          ; next byte of in_buf
in_end:         .res 1          ; bytes in in_buf
in_eof:         .res 1
out_pos:        .res 1
_refuse_at:     .res 1          ; put-byte refuses at this 256-byte block (0: never)
keep_x:         .res 1
keep_y:         .res 1
in_buf:         .res 256
out_buf:        .res 256

        .code

; unsigned char run_memory(void): decrunches mem_src..mem_end to mem_dst,
; leaves the output's end in mem_dst, returns the error code (0 = done).
_run_memory:
        lda     _mem_src
        sta     tv_src
        lda     _mem_src+1
        sta     tv_src+1
        lda     _mem_end
        sta     tv_end
        lda     _mem_end+1
        sta     tv_end+1
        lda     _mem_dst
        sta     tv_dst
        lda     _mem_dst+1
        sta     tv_dst+1
        jsr     tv_decrunch
        pha
        lda     tv_dst
        sta     _mem_dst
        lda     tv_dst+1
        sta     _mem_dst+1
        pla
        ldx     #0
        rts

; unsigned char __fastcall__ run_streaming(unsigned char window_page)
_run_streaming:
        pha
        lda     #0
        sta     in_pos
        sta     in_end
        sta     in_eof
        sta     out_pos
        pla
        jsr     tvs_decrunch
        ldx     #0
        rts

; The next stream byte in A, carry clear; carry set at the end of the file.
; The buffer is filled 255 bytes at a time, so its fill fits a byte.
tvs_get_byte:
        sty     keep_y
        ldy     in_pos
        cpy     in_end
        beq     @refill
@take:  lda     in_buf,y
        iny
        sty     in_pos
        ldy     keep_y
        clc
        rts
@refill:
        lda     in_eof
        bne     @end
        stx     keep_x
        lda     _in_fd
        ldx     _in_fd+1
        jsr     pushax
        lda     #<in_buf
        ldx     #>in_buf
        jsr     pushax
        lda     #255
        ldx     #0
        jsr     _read
        ldy     #0
        sty     in_pos
        sta     in_end
        txa
        ldx     keep_x
        cmp     #0
        bne     @end            ; -1: read error
        lda     in_end
        bne     @take
@end:   lda     #1
        sta     in_eof
        lda     #0
        sta     in_pos
        sta     in_end
        ldy     keep_y
        sec
        rts

; Takes an output byte in A; carry clear.
tvs_put_byte:
        sty     keep_y
        ldy     out_pos
        sta     out_buf,y
        iny
        sty     out_pos
        beq     @flush
        ldy     keep_y
        clc
        rts
@flush: lda     _refuse_at
        beq     @write
        dec     _refuse_at
        bne     @write
        ldy     keep_y          ; refuse, as on a write error
        sec
        rts
@write: stx     keep_x
        lda     #0
        ldx     #1
        jsr     write_out
        cmp     #0              ; write returns 256 on success
        bne     @fail
        cpx     #1
        bne     @fail
        ldx     keep_x
        ldy     keep_y
        clc
        rts
@fail:  ldx     keep_x
        ldy     keep_y
        sec
        rts

; int flush_output(void): writes what is left in out_buf.
_flush_output:
        lda     out_pos
        ldx     #0
write_out:
        pha
        txa
        pha
        lda     _out_fd
        ldx     _out_fd+1
        jsr     pushax
        lda     #<out_buf
        ldx     #>out_buf
        jsr     pushax
        pla
        tax
        pla
        jmp     _write
