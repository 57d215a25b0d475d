; Glue between the harness's C code and the decrunchers: calls them with
; the addresses the C code set, through the guard (guard.s), and supplies
; the streaming forms' get-byte, put-byte and put-page routines: over
; 256-byte file buffers, or (use_trivial_callbacks) trivial ones that read
; the stream from memory and throw the output away, for measuring the
; decruncher alone.

        .export _run_memory, _run_fast, _run_streaming, _run_pages
        .export _mem_src, _mem_end, _mem_dst, _mem_dst_end
        .export _in_fd, _out_fd, _flush_output, _refuse_at
        .export _free_end, _use_trivial_callbacks
        .export tvs_get_byte, tvs_put_byte, tvs_put_page
        .import tv_decrunch, tv_decrunch_fast, tvs_decrunch, tvs_decrunch_pages
        .importzp tv_src, tv_end, tv_dst, tv_dst_end
        .importzp tvf_src, tvf_end, tvf_dst, tvf_dst_end
        .import guarded_call, _seal_all
        .importzp call_vec
        .import _read, _write, pushax
        .import __MAIN_START__

        .rodata
_free_end:      .word __MAIN_START__

        .bss
_mem_src:       .res 2
_mem_end:       .res 2
_mem_dst:       .res 2
_mem_dst_end:   .res 2
_in_fd:         .res 2
_out_fd:        .res 2
in_pos:         .res 1          ; next byte of in_buf
in_end:         .res 1          ; bytes in in_buf
in_eof:         .res 1
out_pos:        .res 1
_refuse_at:     .res 2          ; put-byte or put-page refuses at this
                                ; 256-byte block or call (0: never)
keep_x:         .res 1
keep_y:         .res 1
page_hi:        .res 1
page_len:       .res 1
result:         .res 1
in_buf:         .res 256
out_buf:        .res 256

        .code

; Calls the in-memory decruncher `entry` with its zero-page words set from
; mem_src, mem_end, mem_dst and mem_dst_end; leaves the output's end in
; mem_dst and returns the error code (0 = done).
.macro  run_in_memory entry, src, end, dst, dst_end
        lda     _mem_src
        sta     src
        lda     _mem_src+1
        sta     src+1
        lda     _mem_end
        sta     end
        lda     _mem_end+1
        sta     end+1
        lda     _mem_dst
        sta     dst
        lda     _mem_dst+1
        sta     dst+1
        lda     _mem_dst_end
        sta     dst_end
        lda     _mem_dst_end+1
        sta     dst_end+1
        lda     #<entry
        ldx     #>entry
        jsr     call_sealed
        lda     dst
        sta     _mem_dst
        lda     dst+1
        sta     _mem_dst+1
        jmp     status
.endmacro

; unsigned char run_memory(void)
_run_memory:
        run_in_memory tv_decrunch, tv_src, tv_end, tv_dst, tv_dst_end

; unsigned char run_fast(void)
_run_fast:
        run_in_memory tv_decrunch_fast, tvf_src, tvf_end, tvf_dst, tvf_dst_end

; unsigned char __fastcall__ run_streaming(unsigned char window_page)
; unsigned char __fastcall__ run_pages(unsigned char window_page)
_run_streaming:
        ldy     #<tvs_decrunch
        ldx     #>tvs_decrunch
        jmp     run_window
_run_pages:
        ldy     #<tvs_decrunch_pages
        ldx     #>tvs_decrunch_pages
run_window:
        pha
        lda     #0
        sta     in_pos
        sta     in_end
        sta     in_eof
        sta     out_pos
        sta     _seal_all       ; the callbacks use the harness's variables
        pla
        jsr     call_yx
        jmp     status

; Calls the routine at X:A (call_sealed: with all of the harness's memory
; sealed, as it calls nothing back; call_yx: at X:Y, A passed on) through
; the guard; keeps its status in result and carry.
call_sealed:
        ldy     #1
        sty     _seal_all
        tay
call_yx:
        sty     call_vec
        stx     call_vec+1
        jsr     guarded_call
        sta     result
        rts

; The status as the C code takes it: the error code (carry set), or 0.
status: lda     #0
        bcc     :+
        lda     result
:       ldx     #0
        rts

; ------------------------------------------------------------------------
; File-backed callbacks.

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
@flush: jsr     refuse
        bcc     @write
        ldy     keep_y          ; refuse, as on a write error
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

; Takes X bytes (0: 256) from page A; carry clear when they were written.
tvs_put_page:
        sta     page_hi
        jsr     refuse
        bcc     @write
        rts
@write: stx     page_len
        lda     _out_fd
        ldx     _out_fd+1
        jsr     pushax
        lda     #0
        ldx     page_hi
        jsr     pushax
        lda     page_len
        ldx     #0
        cmp     #0
        bne     :+
        inx                     ; 0 is 256
:       stx     page_hi         ; (the count's high byte, to compare)
        jsr     _write
        cmp     page_len
        bne     @fail
        cpx     page_hi
        bne     @fail
        clc
        rts
@fail:  sec
        rts

; Counts refuse_at down: carry set when it reaches 0 now. Keeps X.
refuse: lda     _refuse_at
        ora     _refuse_at+1
        beq     @no
        lda     _refuse_at
        bne     :+
        dec     _refuse_at+1
:       dec     _refuse_at
        lda     _refuse_at
        ora     _refuse_at+1
        bne     @no
        sec
        rts
@no:    clc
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

; ------------------------------------------------------------------------
; Trivial callbacks, for measuring the decruncher alone: get-byte reads the
; stream from memory, where it ends at the page boundary at or below
; free_end; put-byte and put-page keep nothing. Their cycles, the jsr, the
; jmp at tvs_get_byte (or tvs_put_byte, tvs_put_page) and the rts included,
; are what bench-decrunch subtracts: get-byte 29, 22 more when it moves to
; the next page; put-byte and put-page 17.

; void use_trivial_callbacks(void): the stream lies in memory from mem_src
; on.
_use_trivial_callbacks:
        lda     _mem_src
        sta     mem_get+1
        lda     _mem_src+1
        sta     mem_get+2
        lda     #$4c            ; jmp
        sta     tvs_get_byte
        lda     #<mem_get
        sta     tvs_get_byte+1
        lda     #>mem_get
        sta     tvs_get_byte+2
        lda     #$4c
        sta     tvs_put_byte
        sta     tvs_put_page
        lda     #<keep_nothing
        sta     tvs_put_byte+1
        sta     tvs_put_page+1
        lda     #>keep_nothing
        sta     tvs_put_byte+2
        sta     tvs_put_page+2
        rts

; (In DATA, where the guard allows writes during a streaming run: it
; patches itself.)
        .data
mem_get:
        lda     $ffff           ; (patched: the next stream byte)
        inc     mem_get+1
        beq     @page
        clc
        rts
@page:  inc     mem_get+2
        pha
        lda     mem_get+2
        cmp     #>__MAIN_START__
        beq     @end
        pla
        clc
        rts
@end:   lda     #$38            ; sec: from now on every call is the end
        sta     mem_get
        lda     #$60            ; rts
        sta     mem_get+1
        pla
        clc
        rts

        .code
keep_nothing:
        clc
        rts
