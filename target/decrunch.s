; Tarnvolde in-memory decruncher for the 6502 (ca65).
;
; Turns a crunched stream that lies in memory back into the file, writing
; the output forward from a destination address up to a limit. Matches copy
; from the output already written, byte by byte, so overlapping copies
; (runs) work.
;
; Calling convention
;   In:  tv_src      (zp word)  first byte of the stream
;        tv_end      (zp word)  one past the last byte of the stream
;        tv_dst      (zp word)  where the first output byte goes
;        tv_dst_end  (zp word)  one past the last byte the output may use
;                               (tv_dst + the length from the part header)
;        jsr tv_decrunch
;   Out: carry clear, A = 0: done; tv_dst points one past the last output
;                            byte, tv_src one past the end marker.
;        carry set, A = error code (TV_ERR_*); the output holds what was
;                            decoded before the fault, tv_dst and tv_src
;                            tell how far it got.
;   X and Y are not preserved. The stack pointer is restored on return,
;   also when an error is found deep inside an item. tv_end and tv_dst_end
;   are not changed.
;
; Errors
;   1 TV_ERR_CODE     an item code beyond the end marker and the literal run
;   2 TV_ERR_RUN      a literal run needs more bytes than remain before
;                     tv_end (the end marker must still follow it)
;   3 TV_ERR_OVERRUN  the stream is empty, or reading reaches tv_end
;                     without an end marker. No byte at or beyond tv_end
;                     is read.
;   8 TV_ERR_OUTPUT   the output would reach tv_dst_end: no byte is written
;                     at or beyond it. tv_dst_end at or below tv_dst leaves
;                     room for an empty output only.
;   Matches are not checked against the start of the output: a malformed
;   stream can copy from memory before tv_dst (it only reads there).
;
; Memory
;   Zero page: 16 bytes (segment ZEROPAGE): tv_src, tv_end, tv_dst,
;   tv_dst_end and 8 bytes of work space.
;   Tables: 215 bytes (segment BSS), rebuilt from the stream's class widths
;   on every call.
;   Stack: at most 12 bytes, the return address included.
;   The output must not lie in the zero page or the stack page, and must
;   not overlap the stream, except for decrunching in place: the stream may
;   end at or beyond the output's end by a margin the stream needs (see
;   target/README.md).
;   The code patches itself (the address in its stream-reading
;   instructions, the end of its copy loops, the jump for length class 0),
;   so it must run from RAM, and only one decrunch can run at a time.
;
; How it runs
;   X is the stream position within its frame, the 256 bytes from the
;   address in the operand of every instruction that reads the stream
;   (set_page, set_frame_lo). Frames are whole pages, except the last: it
;   ends at tv_end, so that X wrapping to 0 is where the end is checked.
;   Y is the output position within the frame of 256 bytes at tv_dst. That
;   frame ends where tv_dst_end's low byte says (tv_dst's low byte is
;   tv_dst_end's during the run), so that the limit is checked only where
;   the output enters the next frame. Bits come from `bits`, unread bits
;   below a sentinel 1, taken from the low end; values arrive most
;   significant bit first, so they are rotated into A.

; Assembled with TV_FAST defined (decrunch_fast.s), it is the fast form:
; the entry is tv_decrunch_fast and the zero-page words are tvf_src,
; tvf_end, tvf_dst and tvf_dst_end, with the same meaning. 4-bit offset
; selectors are then looked up in 512 bytes of constant tables instead of
; read bit by bit, copies run four bytes per round instead of two, and
; more refills are written out.
.ifdef TV_FAST
        .export tv_decrunch_fast := tv_decrunch
        .exportzp tvf_src := tv_src, tvf_end := tv_end
        .exportzp tvf_dst := tv_dst, tvf_dst_end := tv_dst_end
.else
        .export tv_decrunch
        .exportzp tv_src, tv_end, tv_dst, tv_dst_end
.endif

        .include "decrunch_codes.inc"

OPCODE_LDA_X    = $bd           ; lda absolute,x
OPCODE_JSR      = $20

        .zeropage
tv_src:         .res 2
tv_end:         .res 2
tv_dst:         .res 2
tv_dst_end:     .res 2
bits:           .res 1          ; bit buffer: unread bits below a sentinel 1
out_lo:         .res 1          ; Y (output position) while a match decodes
len:            .res 2          ; match length
mptr:           .res 2          ; where a match copies from
value_hi:       .res 1
page:           .res 1          ; high byte of the stream frame's address
base_lo = len                   ; while building the tables: running base,
base_hi = len+1
slot = mptr                     ; the slot being filled
width = mptr+1                  ; and its width

        .bss
; Per class slot (0..15 lengths, 16..51 offsets), from the class's width w
; and first value b:
;   mark     $80 >> w for the fast path: value bits are rotated into A until
;            this marker reaches bit 7, which leaves A = $80 + value (and a
;            width of 0 needs no test of its own). 0 sends the slot to the
;            slow path: lengths whose class reaches past 255, offsets of 8
;            bits or more.
;   lo, hi   fast lengths: lo = b - $80.
;            fast offsets: the copy source is tv_dst + Y - (b + value), so
;            lo:hi = k - (b - $80), k being tv_dst's low byte, with hi less
;            one for the $FF high byte of the complemented A.
;            slow lengths: b. slow offsets: k - b.
;   aux      slow lengths: w. slow offsets: $80 >> (w - 8), the marker of
;            the high part; the low 8 bits follow.
mark:           .res SLOTS
lo:             .res SLOTS
hi:             .res SLOTS
aux:            .res SLOTS
saved_sp:       .res 1
rest:           .res 1          ; copy bytes left past a page boundary
frame_lo:       .res 1          ; low byte of the stream frame's address
seek_lo:        .res 1          ; a stream position
seek_hi:        .res 1
no_room:        .res 1          ; not 0 when tv_dst_end <= tv_dst
error:          .res 1

        .rodata
bit_value:      .byte $01, $02, $04, $08, $10, $20, $40, $80
; The class-0 path for widths 0, 1, 2 and more.
class0_path_lo: .byte <sel1, <class0_one_bit, <class0_two_bits, <have_code
class0_path_hi: .byte >sel1, >class0_one_bit, >class0_two_bits, >have_code
marker_of:      .byte $80, $40, $20, $10, $08, $04, $02, $01
.ifdef TV_FAST
; For a bit buffer B holding 4 bits or more: the first 4 as a number (the
; first the highest), and the buffer after them.
sel_value:
  .repeat 256, b
        .byte ((b & 1) << 3) | ((b & 2) << 1) | ((b & 4) >> 1) | ((b & 8) >> 3)
  .endrepeat
sel_rest:
  .repeat 256, b
        .byte b >> 4
  .endrepeat
.endif

        .code

; An instruction that reads the stream: `lda $ff00,x`, its address patched
; by set_page and set_frame_lo, which patch every such site (and
; set_opcode, which turns them into calls at the stream's end): the sites
; are numbered as they come. The label a site gets ends any @-scope, so the
; routines holding one use plain labels.
sites           .set 0
.macro  read_stream
        sites   .set sites + 1
        .ident(.sprintf("site_%d", sites)):
        lda     $ff00,x
.endmacro

; The bit buffer held only its sentinel: the next stream byte gives its
; bit 0 in carry and keeps a sentinel above the other seven. With `keep`
; A is saved around it. Written out where bits are read in a hot loop.
.macro  refill keep
  .ifnblank keep
        pha
  .endif
        read_stream
        inx
        bne     :+
        jsr     next_page
:       sec
        ror     a
        sta     bits
  .ifnblank keep
        pla
  .endif
.endmacro

; getbit and getbit_inline, on this file's refill and refill_keep.
        .include "decrunch_bits.inc"

; One bit into carry, A kept: in the fast form with the refill written
; out, in the small form with it called.
.macro  getbit_fast
  .ifdef TV_FAST
        getbit_inline
  .else
        getbit
  .endif
.endmacro

; Offset of slot Y: sets mptr to the copy source for output position Y.
; Uses A; keeps Y.
.macro  offset
        .local  fast, value, add, done
        lda     mark,y
        bne     fast
        jsr     offset_wide
        jmp     done
fast:   bmi     add
value:  getbit_inline
        rol     a
        bpl     value
add:    eor     #$ff            ; A = $80 + value; -(b + value) is
        sec                     ; lo:hi + ~A + 1
        adc     lo,y
        sta     mptr
        lda     tv_dst+1
        adc     hi,y
        sta     mptr+1
done:
.endmacro

; 4-bit selector into Y: the marker `group` / 16 leaves group + j. With
; `inline` the refills are written out.
.macro  selector4 group, inline
  .ifdef TV_FAST
        .local  bitwise, done
        ldy     bits
        cpy     #$10            ; 4 bits or more in the buffer
        bcc     :+
        lda     sel_rest,y
        sta     bits
        lda     sel_value,y
        ora     #group
        tay
        jmp     done
:       cpy     #1
        bne     bitwise
        read_stream             ; an empty buffer: the next byte's lowest 4
        inx                     ; bits, its other 4 below a sentinel
        bne     :+
        jsr     next_page
:       tay
        lda     sel_rest,y
        ora     #$10
        sta     bits
        lda     sel_value,y
        ora     #group
        tay
        jmp     done
bitwise:
  .endif
        lda     #group/16
  .repeat 4
    .ifnblank inline
        getbit_inline
    .else
        getbit
    .endif
        rol     a
  .endrepeat
        tay
  .ifdef TV_FAST
done:
  .endif
.endmacro

; The class-table build (class_tables), on this file's slot_bases.
        .include "decrunch_classes.inc"

; For the class tables (decrunch_classes.inc): a slow length's base as it
; is; an offset slot's lo:hi relative to tv_dst's low byte (see the tables).
.macro  slot_bases
        lda     base_lo
        sta     lo,y
        lda     base_hi
        sta     hi,y
        jmp     @step
@offset:
        ; lo:hi = k - u, with u = b + $80 for the fast path, u = b for
        ; the slow path (see the tables)
        lda     base_lo
        cpy     #8
        bcs     @oslow
        fast_offset_mark
        jmp     @obase
@oslow: sta     value_hi
        lda     base_hi
        sta     rest
        lda     marker_of-8,y
        ldy     slot
        sta     aux,y
        lda     #0
        sta     mark,y
@obase: offset_base tv_dst
.endmacro

; ------------------------------------------------------------------------
tv_decrunch:
        tsx
        stx     saved_sp
        lda     tv_dst
        cmp     tv_dst_end
        lda     tv_dst+1
        sbc     tv_dst_end+1
        lda     #0
        rol     a
        sta     no_room
        lda     tv_src          ; an empty stream lacks even byte 0
        cmp     tv_end
        lda     tv_src+1
        sbc     tv_end+1
        bcc     :+
        lda     #TV_ERR_OVERRUN
        jmp     fail_at_src
        ; The output frame: tv_dst becomes tv_dst - Y with the low byte of
        ; tv_dst_end, Y the first output position in it.
:       lda     tv_dst
        sec
        sbc     tv_dst_end
        sta     out_lo
        lda     tv_dst
        sec
        sbc     out_lo
        sta     tv_dst
        bcs     :+
        dec     tv_dst+1
:       lda     #OPCODE_LDA_X   ; (a stream's end may have left calls)
        jsr     set_opcode
        lda     tv_src
        sta     seek_lo
        lda     tv_src+1
        sta     seek_hi
        jsr     seek
        jsr     get_byte
        sta     bits

        class_tables
@built: ldy     out_lo
        lda     no_room         ; no room: only the end marker may follow
        beq     next_item
        jmp     full

; ------------------------------------------------------------------------
; Main loop: X = stream position, Y = output position.
lit_page:
        sty     out_lo          ; (for an error report)
        jsr     next_page
        jmp     lit_store
flag_refill:
        sty     out_lo          ; (for an error report)
        refill
        bcc     match
literal:
        read_stream
        inx
        beq     lit_page
lit_store:
        sta     (tv_dst),y
        iny
        beq     lit_out
next_item:
        lsr     bits
        beq     flag_refill
        bcs     literal

; ------------------------------------------------------------------------
match:
        sty     out_lo
        ldy     #0
        lsr     bits            ; the first bit alone: a 1 is class 0
        bne     unary_first
        refill
unary_first:
        bcs     class0
        iny
unary:  lsr     bits            ; then two bits per round and the limit
        bne     unary_bit
        refill
unary_bit:
        bcs     have_code
        iny
        lsr     bits
        bne     unary_bit2
        refill
unary_bit2:
        bcs     have_code
        iny
        cpy     #CODE_LIMIT
        bcc     unary
bad_code:
        lda     #TV_ERR_CODE
        jmp     fail

lit_out:
        jmp     out_page_done

        .include "decrunch_lengths.inc"
; End marker: tv_src and tv_dst tell where the stream and the output ended.
done:   jsr     report
        lda     #0
        clc
        rts

; ------------------------------------------------------------------------
; Matches of 3 to 255 bytes: 4-bit selector, offset, copy.
sel3:   selector4 SLOT3, inline
        offset
        ldy     out_lo
        tya
        clc
        adc     len
        bcs     @cross
        sta     @end+1
  .ifdef TV_FAST
        ; four bytes per round; a length of 4k + r enters r copies before
        ; the round's end
        lda     len
        lsr     a
        bcs     @odd
        lsr     a
        bcs     @two
@copy:  lda     (mptr),y
        sta     (tv_dst),y
        iny
@three: lda     (mptr),y
        sta     (tv_dst),y
        iny
@two:   lda     (mptr),y
        sta     (tv_dst),y
        iny
@one:   lda     (mptr),y
        sta     (tv_dst),y
        iny
@end:   cpy     #0
        bne     @copy
        jmp     next_item
@odd:   lsr     a
        bcs     @three
        bcc     @one
  .else
        ; two bytes per round; an odd length enters at the second
        lda     len
        lsr     a
        bcs     @odd
@copy:  lda     (mptr),y
        sta     (tv_dst),y
        iny
@odd:   lda     (mptr),y
        sta     (tv_dst),y
        iny
@end:   cpy     #0
        bne     @copy
        jmp     next_item
  .endif
@cross: sta     rest            ; bytes left after the frame's end
@first: lda     (mptr),y
        sta     (tv_dst),y
        iny
        bne     @first
        inc     mptr+1
        lda     rest
        bne     :+
        jmp     out_page_done
:       jsr     out_page_more
        lda     rest
        sta     @end2+1
@tail:  lda     (mptr),y
        sta     (tv_dst),y
        iny
@end2:  cpy     #0
        bne     @tail
        jmp     next_item

; 2-byte matches.
sel2:   selector4 SLOT2
        offset
        ldy     out_lo
        lda     (mptr),y
        sta     (tv_dst),y
        iny
        beq     @cross
        lda     (mptr),y
        sta     (tv_dst),y
        iny
        beq     @out
        jmp     next_item
@cross: inc     mptr+1
        jsr     out_page_more
        lda     (mptr),y
        sta     (tv_dst),y
        iny
        jmp     next_item
@out:   jmp     out_page_done

; 1-byte matches: 2-bit selector, its marker leaves 48 + j.
sel1:   lda     #SLOT1/4
        getbit_fast
        rol     a
        getbit_fast
        rol     a
        tay
        offset
        ldy     out_lo
        lda     (mptr),y
        sta     (tv_dst),y
        iny
        beq     @out
        jmp     next_item
@out:   jmp     out_page_done

; ------------------------------------------------------------------------
; Matches of 256 bytes or more: 4-bit selector, offset, then the copy.
long_match:
        selector4 SLOT3
        offset
        ldy     out_lo
        ; falls through

; Copies len (1..65535) bytes from mptr to the output at Y, frame by frame.
copy_long:
@again: lda     len+1
        bne     @page
        tya
        clc
        adc     len
        bcs     @page           ; reaches the frame's end
        sta     @end+1
  .ifdef TV_FAST
        lda     len             ; four per round, as in sel3
        lsr     a
        bcs     @todd
        lsr     a
        bcs     @t2
@tail:  lda     (mptr),y
        sta     (tv_dst),y
        iny
@t3:    lda     (mptr),y
        sta     (tv_dst),y
        iny
@t2:    lda     (mptr),y
        sta     (tv_dst),y
        iny
@t1:    lda     (mptr),y
        sta     (tv_dst),y
        iny
@end:   cpy     #0
        bne     @tail
        jmp     next_item
@todd:  lsr     a
        bcs     @t3
        bcc     @t1
  .else
@tail:  lda     (mptr),y
        sta     (tv_dst),y
        iny
@end:   cpy     #0
        bne     @tail
        jmp     next_item
  .endif
@page:  tya                     ; len -= 256 - Y
        clc
        adc     len
        sta     len
        lda     len+1
        adc     #$ff
        sta     len+1
  .ifdef TV_FAST
        tya                     ; four per round: (256 - Y) mod 4 first
        lsr     a
        bcs     @podd
        lsr     a
        bcs     @p2
@copy:  lda     (mptr),y
        sta     (tv_dst),y
        iny
@p3:    lda     (mptr),y
        sta     (tv_dst),y
        iny
@p2:    lda     (mptr),y
        sta     (tv_dst),y
        iny
@p1:    lda     (mptr),y
        sta     (tv_dst),y
        iny
        bne     @copy
        beq     @paged
@podd:  lsr     a
        bcs     @p1
        bcc     @p3
@paged:
  .else
@copy:  lda     (mptr),y
        sta     (tv_dst),y
        iny
        bne     @copy
  .endif
        inc     mptr+1
        lda     len
        ora     len+1
        bne     :+
        jmp     out_page_done
:       jsr     out_page_more
        jmp     @again

; ------------------------------------------------------------------------
; The output enters its next frame (Y = 0). With nothing left to write,
; out_page_done goes on with the next item, or, when the new frame starts
; at tv_dst_end, lets only the end marker follow. out_page_more, with bytes
; left to write, stops with TV_ERR_OUTPUT there.
out_page_done:
        inc     tv_dst+1
        lda     tv_dst+1
        cmp     tv_dst_end+1
        beq     full
        jmp     next_item
out_page_more:
        inc     tv_dst+1
        lda     tv_dst+1
        cmp     tv_dst_end+1
        beq     output_at_frame
        rts
output_at_frame:
        sty     out_lo          ; (Y = 0: the output reached tv_dst_end)
        jmp     output_full

; The output is full: the next item must be the end marker (or a literal
; run of no bytes); anything else would write past tv_dst_end.
full:   sty     out_lo
@item:  getbit
        bcs     output_full     ; a literal
        ldy     #0
@unary: getbit
        bcs     @code
        iny
        cpy     #CODE_LIMIT
        bcc     @unary
        jmp     bad_code
@code:  cpy     #CODE_END
        bcc     output_full     ; a match
        bne     @run
        jmp     done
@run:   jsr     read8           ; a literal run: its count must be 0
        sta     len
        jsr     read8
        ora     len
        beq     @item
output_full:
        lda     #TV_ERR_OUTPUT
        jmp     fail

; ------------------------------------------------------------------------
; Literal run: a 16-bit count, then that many stream bytes, copied like a
; match whose source is the stream.
literal_run:
        jsr     read8
        sta     len+1
        jsr     read8
        sta     len
        jsr     stream_position ; where the run's data start
        lda     seek_lo         ; mptr + out_lo = there
        sec
        sbc     out_lo
        sta     mptr
        lda     seek_hi
        sbc     #0
        sta     mptr+1
        ; The stream must hold the data and the end marker after them:
        ; position + len < tv_end.
        lda     seek_lo
        clc
        adc     len
        sta     seek_lo
        lda     seek_hi
        adc     len+1
        sta     seek_hi
        bcs     @bad            ; past 64 KiB
        lda     seek_lo
        cmp     tv_end
        lda     seek_hi
        sbc     tv_end+1
        bcs     @bad
        jsr     seek            ; the stream goes on after the data
        ldy     out_lo
        lda     len
        ora     len+1
        beq     @none
        jmp     copy_long
@none:  jmp     next_item
@bad:   lda     #TV_ERR_RUN
        jmp     fail

; ------------------------------------------------------------------------
; Offsets of 8 bits or more (slot Y): the high part under the marker in
; aux, then 8 low bits; mptr = tv_dst - (b + value), with lo:hi = k - b.
; Keeps X and Y.
offset_wide:
        lda     aux,y
        bmi     @nohigh
@hbits: getbit
        rol     a
        bpl     @hbits
@nohigh:
        and     #$7f
        sta     value_hi
        .repeat 8               ; the low 8 bits: eight rotations leave
        getbit_fast             ; nothing else in A
        rol     a
        .endrepeat
        eor     #$ff            ; -value = ~value + 1
        sec
        adc     lo,y
        sta     mptr
        lda     value_hi
        eor     #$ff
        adc     hi,y
        clc
        adc     tv_dst+1
        sta     mptr+1
        rts

        .include "decrunch_reads.inc"

; ------------------------------------------------------------------------
refill_keep:
        refill  keep
        rts

get_byte:
        read_stream
        inx
        bne     :+
        jsr     next_page
:       rts

; X wrapped to 0: the stream goes on in the next frame. That is the next
; page while it lies wholly before tv_end, else the frame of 256 bytes up
; to tv_end when tv_end lies inside that page. At tv_end itself every
; stream-reading instruction becomes a call of read_past_end: the stream's
; last byte has been read, the byte after it never is. Keeps A and Y.
next_page:
        pha
        lda     frame_lo
        bne     @end            ; the last frame has ended
        lda     page
        clc
        adc     #1
        cmp     tv_end+1
        bcs     @end_page
        jsr     set_page
        pla
        rts
@end_page:
        bne     @end            ; (beyond the page holding tv_end)
        lda     tv_end          ; the frame up to tv_end: the same page as
        beq     @end            ; before, tv_end's low byte
        jsr     set_frame_lo
        lda     #0
        sec
        sbc     tv_end
        tax
        pla
        rts
@end:   lda     #OPCODE_JSR
        jsr     set_opcode
        lda     #<read_past_end
        jsr     set_frame_lo
        lda     #>read_past_end
        jsr     set_page
        lda     tv_end          ; the position, for a report: tv_end
        sta     frame_lo        ; (X = 0)
        lda     tv_end+1
        sta     page
        pla
        rts

read_past_end:
        lda     #TV_ERR_OVERRUN
        ; falls through

; Stops with the error code in A, tv_dst and tv_src telling how far it
; got.
fail:   sta     error
        ldx     saved_sp
        txs
        jsr     report
        lda     error
        sec
        rts
; For errors found before anything was set up.
fail_at_src:
        ldx     saved_sp
        txs
        sec
        rts

; tv_dst = tv_dst + out_lo (where the output got to), tv_src = the stream
; position.
report: lda     out_lo
        clc
        adc     tv_dst
        sta     tv_dst
        bcc     :+
        inc     tv_dst+1
:       jsr     stream_position
        lda     seek_lo
        sta     tv_src
        lda     seek_hi
        sta     tv_src+1
        rts

; seek_lo:hi = the stream position: page:frame_lo + X. Keeps X and Y.
stream_position:
        txa
        clc
        adc     frame_lo
        sta     seek_lo
        lda     page
        adc     #0
        sta     seek_hi
        rts

; Sets X and the stream frame for the position seek_lo:hi, which lies
; before tv_end.
seek:   lda     seek_hi
        cmp     tv_end+1
        bcc     @whole          ; a page wholly before tv_end
        lda     tv_end          ; in tv_end's page: the last frame
        jsr     set_frame_lo
        lda     seek_lo
        sec
        sbc     tv_end
        tax
        lda     tv_end+1
        sbc     #0              ; (borrows: the position's low byte is
        jmp     set_page        ; below tv_end's)
@whole: lda     #0
        jsr     set_frame_lo
        ldx     seek_lo
        lda     seek_hi
        ; falls through

; Puts page A into every stream-reading instruction.
set_page:
        sta     page
  .repeat sites, i
        sta     .ident(.sprintf("site_%d", i + 1))+2
  .endrepeat
        rts
patched_sites = sites

; Puts opcode A into every stream-reading instruction.
set_opcode:
  .repeat sites, i
        sta     .ident(.sprintf("site_%d", i + 1))
  .endrepeat
        rts

; Puts low byte A into every stream-reading instruction.
set_frame_lo:
        sta     frame_lo
  .repeat sites, i
        sta     .ident(.sprintf("site_%d", i + 1))+1
  .endrepeat
        rts

; No stream-reading instruction may come after set_page's list.
.assert patched_sites = sites, error, "a read_stream site lies beyond set_page's list"
