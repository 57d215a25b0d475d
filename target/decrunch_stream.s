; Tarnvolde streaming decruncher for the 6502 (ca65).
;
; For files larger than memory: the stream comes byte by byte from a
; routine of the caller (which may read part file after part file from
; disk), and the output goes to the caller. The last 4096 output bytes
; are kept in a ring buffer, the window, for the matches; streams crunched
; with an offset limit of 4096 (the split job's) never reach further back.
; A match that does is refused with an error, never copied wrongly.
;
; Assembled as it is, the entry is tvs_decrunch and every output byte goes
; to the caller's tvs_put_byte; assembled with TVS_PAGES defined
; (decrunch_stream_pages.s), the entry is tvs_decrunch_pages and the output
; goes to tvs_put_page a page at a time.
;
; Calling convention
;   In:  A = page (high byte) of a 4096-byte window, page-aligned, owned by
;        the decruncher until it returns.
;        jsr tvs_decrunch (or tvs_decrunch_pages)
;   Out: carry clear, A = 0: done, the end marker was read.
;        carry set, A = error code (TVS_ERR_*).
;   X and Y are not preserved. The stack pointer is restored on return,
;   also when an error is found deep inside an item.
;
; Routines the caller supplies (exported by the caller, imported here)
;   tvs_get_byte  returns the next stream byte in A with carry clear, or
;                 carry set when there is no more input. Must keep X and Y.
;   tvs_put_byte  takes the next output byte in A. Must keep X and Y and
;                 return with carry clear; carry set stops decrunching
;                 (TVS_ERR_STOP), for example on a write error.
;   tvs_put_page  (page form) takes the next piece of output: A = the
;                 window page holding it, X = its length (0 means 256), from
;                 the page's first byte on; every page once it is full, then
;                 the last 1 to 255 bytes just before a successful return. It
;                 may change A, X and Y; carry set stops decrunching
;                 (TVS_ERR_STOP). It must not change the window; a page
;                 handed on stays unchanged until 15 more pages are.
;   None of them may use the decruncher's zero page bytes or its tables.
;   After an error of the page form the bytes of the page being filled were
;   not handed on.
;
; Errors
;   1 TVS_ERR_CODE    an item code beyond the end marker and the literal run
;   4 TVS_ERR_INPUT   tvs_get_byte ran out of input before the end marker
;   5 TVS_ERR_STOP    tvs_put_byte or tvs_put_page returned carry set
;   6 TVS_ERR_FAR     a match offset beyond the 4096-byte window (a stream
;                     crunched with a larger offset limit)
;   7 TVS_ERR_BEFORE  a match reaching before the first output byte
;
; Memory
;   Zero page: 16 bytes (segment ZEROPAGE).
;   Tables: 210 bytes (segment BSS), rebuilt on every call.
;   Window: 4096 bytes, given by the caller.
;   Stack: 9 bytes, the return address and the call of a routine of the
;   caller included, plus what that routine uses itself.
;   The code patches itself (the end of a copy loop, the jump for length
;   class 0), so it must run from RAM, and only one decrunch runs at a time.
;
; How it runs
;   As the in-memory decruncher (decrunch.s): Y is the output position in
;   the window page wptr, bits come from `bits` under a sentinel, and the
;   class tables turn value bits into lengths and copy sources with a few
;   instructions. The copy source is wptr - offset, kept as a page relative
;   to the window while it is worked out, so that a source before the
;   window's start shows as a negative page: it then lies in the window's
;   end (once the window has wrapped) and the copy goes on at the window's
;   start where the source reaches the window's end.

.ifdef TVS_PAGES
        .export tvs_decrunch_pages
        .import tvs_get_byte, tvs_put_page
.else
        .export tvs_decrunch
        .import tvs_get_byte, tvs_put_byte
.endif

        .include "decrunch_codes.inc"

WINDOW_PAGES    = 16            ; 4096 bytes
; Offset slots whose last offset lies beyond this take the slow path,
; which checks the offset against the window.
NEAR_LIMIT      = 4096
; aux of a slow offset slot narrower than 8 bits: NARROW + its width.
NARROW          = $c0

        .zeropage
bits:           .res 1          ; bit buffer: unread bits below a sentinel 1
out_lo:         .res 1          ; Y (output position) while a match decodes
len:            .res 2          ; match length, bytes still to copy
mptr:           .res 2          ; mptr + Y is where a match copies from
wptr:           .res 2          ; the window page being filled (low byte 0)
wrel:           .res 1          ; wptr's page - win_page
win_page:       .res 1          ; first page of the window
win_full:       .res 1          ; bit 7 set once the window has wrapped
last_page:      .res 1          ; the window's last page
value_hi:       .res 1
end:            .res 1          ; where a copy piece ends (Y; 0: page end)
count:          .res 1          ; bytes of a copy piece (0: 256)
keep_x:         .res 1
base_lo = len                   ; while building the tables: running base,
base_hi = len+1
slot = mptr                     ; the slot being filled
width = mptr+1                  ; and its width

        .bss
; Per class slot (0..15 lengths, 16..51 offsets), from the class's width w
; and first value b:
;   mark     $80 >> w for the fast path (value bits are rotated into A
;            until the marker reaches bit 7: A = $80 + value); 0 sends the
;            slot to the slow path: lengths whose class reaches past 255,
;            offsets of 8 bits or more and offsets beyond NEAR_LIMIT.
;   lo, hi   fast lengths: lo = b - $80. fast offsets: lo:hi = -(b + $80).
;            slow lengths and offsets: b.
;   aux      slow lengths: w. slow offsets of 8 bits or more:
;            $80 >> (w - 8), the marker of the high part; the low 8 bits
;            follow. narrower slow offsets: NARROW + w.
mark:           .res SLOTS
lo:             .res SLOTS
hi:             .res SLOTS
aux:            .res SLOTS
saved_sp:       .res 1
rest:           .res 1

        .rodata
bit_value:      .byte $01, $02, $04, $08, $10, $20, $40, $80
; The class-0 path for widths 0, 1, 2 and more.
class0_path_lo: .byte <sel1, <class0_one_bit, <class0_two_bits, <have_code
class0_path_hi: .byte >sel1, >class0_one_bit, >class0_two_bits, >have_code
marker_of:      .byte $80, $40, $20, $10, $08, $04, $02, $01

        .code

; The bit buffer held only its sentinel: the next stream byte gives its
; bit 0 in carry and keeps a sentinel above the other seven. With `keep`
; A is saved around it.
.macro  refill keep
        .local  got
  .ifnblank keep
        pha
  .endif
        jsr     tvs_get_byte
        bcc     got
        jmp     ended
got:    sec
        ror     a
        sta     bits
  .ifnblank keep
        pla
  .endif
.endmacro

; The byte form hands the byte just stored (in A) to the caller; `stopped`
; is a `jmp stop` within reach of a branch.
.macro  hand_on stopped
  .ifndef TVS_PAGES
        jsr     tvs_put_byte
        bcs     stopped
  .endif
.endmacro

; getbit and getbit_inline, on this file's refill and refill_keep.
        .include "decrunch_bits.inc"

; Offset of slot Y: sets mptr so that mptr + out_lo is the copy source.
; A source that lies in the window's end (before its start, once the
; window has wrapped) goes to `wrapped` with Y = out_lo. Uses A; keeps Y.
.macro  offset wrapped
        .local  fast, value, add, rel, inside, done
        lda     mark,y
        bne     fast
        jsr     offset_slow
        jmp     rel
fast:   bmi     add
value:  getbit_inline
        rol     a
        bpl     value
add:    eor     #$ff            ; A = $80 + value; -(b + value) is
        sec                     ; lo:hi + ~A + 1
        adc     lo,y
        sta     mptr
        lda     wrel
        adc     hi,y
rel:    bpl     inside          ; (the page relative to the window)
        jsr     offset_below
        bcc     done
        ldy     out_lo
        jmp     wrapped
inside: clc
        adc     win_page
        sta     mptr+1
done:
.endmacro

; 4-bit selector into Y: the marker `group` / 16 leaves group + j. With
; `inline` the refills are written out.
.macro  selector4 group, inline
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
.endmacro

; The class-table build (class_tables), on this file's slot_bases.
        .include "decrunch_classes.inc"

; For the class tables (decrunch_classes.inc): a slow length's base as it
; is; an offset slot on the fast path only when it is narrower than 8 bits
; and reaches no further than NEAR_LIMIT, else on the slow path with its
; width in aux (see the tables).
.macro  slot_bases
        jmp     @base
@offset:
        ; fast when w < 8 and b + 2^w - 1 <= NEAR_LIMIT
        cpy     #8
        bcs     @owide
        lda     bit_value,y
        clc
        adc     base_lo
        sta     value_hi
        lda     base_hi
        adc     #0
        cmp     #>(NEAR_LIMIT + 1)
        bcc     @ofast
        bne     @onarrow
        lda     value_hi
        cmp     #<(NEAR_LIMIT + 2)
        bcs     @onarrow
@ofast: lda     base_lo         ; lo:hi = -(b + $80)
        fast_offset_mark
        offset_base #0
        jmp     @step
@onarrow:
        tya
        ora     #NARROW
        bne     @oslow
@owide: lda     marker_of-8,y
@oslow: ldy     slot
        sta     aux,y
        lda     #0
        sta     mark,y
@base:  lda     base_lo
        sta     lo,y
        lda     base_hi
        sta     hi,y
.endmacro

; ------------------------------------------------------------------------
.ifdef TVS_PAGES
tvs_decrunch_pages:
.else
tvs_decrunch:
.endif
        sta     win_page
        sta     wptr+1
        clc
        adc     #WINDOW_PAGES-1
        sta     last_page
        tsx
        stx     saved_sp
        lda     #0
        sta     wptr
        sta     wrel
        sta     win_full
        jsr     tvs_get_byte
        bcc     :+
        jmp     ended
:       sta     bits

        class_tables
@built: ldy     #0
        jmp     next_item

; ------------------------------------------------------------------------
; Main loop: Y = output position in the page wptr.
lit_page:
        jsr     page_done
        jmp     next_item
lit_ended:
        jmp     ended
lit_stop:
        jmp     stop
flag_refill:
        refill
        bcc     match
literal:
        jsr     tvs_get_byte
        bcs     lit_ended
        sta     (wptr),y
        hand_on lit_stop
        iny
        beq     lit_page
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
        lda     #TVS_ERR_CODE
        jmp     fail

        .include "decrunch_lengths.inc"
; End marker: the page form hands on the bytes of the page being filled.
done:
.ifdef TVS_PAGES
        ldy     out_lo
        beq     @ok
        tya
        tax
        lda     wptr+1
        jsr     tvs_put_page
        bcs     @stop
.endif
@ok:    lda     #0
        clc
        rts
@stop:  jmp     stop

; ------------------------------------------------------------------------
; Matches of 3 to 255 bytes: 4-bit selector, offset, copy.
sel3:   selector4 SLOT3, inline
        offset  sel3_wrapped
sel3_copy:
        ldy     out_lo
        tya
        clc
        adc     len
        bcs     sel3_long       ; reaches the page's end
        sta     @end+1
        ; two bytes per round; an odd length enters at the second
        lda     len
        lsr     a
        bcs     @odd
@copy:  lda     (mptr),y
        sta     (wptr),y
        hand_on sel3_stop
        iny
@odd:   lda     (mptr),y
        sta     (wptr),y
        hand_on sel3_stop
        iny
@end:   cpy     #0
        bne     @copy
        jmp     next_item
sel3_stop:
        jmp     stop
; A source in the window's end: only one in its last page may reach the
; window's end within the copy.
sel3_wrapped:
        lda     mptr+1
        cmp     last_page
        bne     sel3_copy
sel3_long:
        lda     #0
        sta     len+1
        jmp     copy_pieces

; 2-byte matches.
sel2:   selector4 SLOT2
        offset  sel2_wrapped
sel2_copy:
        ldy     out_lo
        lda     (mptr),y
        sta     (wptr),y
        hand_on sel2_stop
        iny
        beq     @cross
        lda     (mptr),y
        sta     (wptr),y
        hand_on sel2_stop
        iny
        beq     @out
        jmp     next_item
@cross: jsr     page_done       ; the source goes on linearly
        inc     mptr+1
        lda     (mptr),y
        sta     (wptr),y
        hand_on sel2_stop
        iny
        jmp     next_item
@out:   jsr     page_done
        jmp     next_item
sel2_stop:
        jmp     stop
sel2_wrapped:                   ; (as for sel3_wrapped)
        lda     mptr+1
        cmp     last_page
        bne     sel2_copy
        lda     #2
        sta     len
        lda     #0
        sta     len+1
        jmp     copy_pieces

; 1-byte matches: 2-bit selector, its marker leaves 48 + j.
sel1:   lda     #SLOT1/4
        getbit
        rol     a
        getbit
        rol     a
        tay
        offset  sel1_copy       ; (one byte never reaches the window's end)
sel1_copy:
        ldy     out_lo
        lda     (mptr),y
        sta     (wptr),y
        hand_on sel1_stop
        iny
        beq     @out
        jmp     next_item
@out:   jsr     page_done
        jmp     next_item
sel1_stop:
        jmp     stop

; ------------------------------------------------------------------------
; Matches of 256 bytes or more: 4-bit selector, offset, then the copy.
long_match:
        selector4 SLOT3
        offset  copy_pieces
        ldy     out_lo
        ; falls through

; Copies len (1..65535) bytes from mptr + Y, which lies in the window, to
; wptr + Y, piece by piece: each piece ends where the output page ends,
; where the copy ends, or where the source reaches the window's end (it
; goes on at the window's start).
copy_pieces:
        lda     win_page
        clc
        adc     #WINDOW_PAGES
        sta     value_hi        ; the page after the window (modulo 256)
@piece: lda     #0              ; the source's end: window's end - mptr
        sec
        sbc     mptr
        sta     end
        lda     value_hi
        sbc     mptr+1
        beq     @length         ; within this page, at Y = end (> Y)
        lda     #0              ; else the page's end
        sta     end
@length:
        lda     len+1
        bne     @copy
        tya
        clc
        adc     len
        bcs     @copy           ; the copy goes on past the page's end
        ldx     end
        beq     :+
        cmp     end
        bcs     @copy           ; the source's end comes first
:       sta     end
@copy:  tya                     ; count = end - Y (0: 256)
        eor     #$ff
        sec
        adc     end
        sta     count
        lsr     a               ; two bytes per round; odd counts enter at
        bcs     @odd            ; the second
@pair:  lda     (mptr),y
        sta     (wptr),y
        hand_on pieces_stop
        iny
@odd:   lda     (mptr),y
        sta     (wptr),y
        hand_on pieces_stop
        iny
        cpy     end
        bne     @pair
        lda     count           ; len -= count
        bne     :+
        dec     len+1
:       lda     len
        sec
        sbc     count
        sta     len
        bcs     :+
        dec     len+1
:       tya
        bne     @source
        jsr     page_done       ; the output page is full
        inc     mptr+1
@source:
        tya                     ; the source at the window's end: it goes
        clc                     ; on at the window's start
        adc     mptr
        bne     @more
        lda     mptr+1
        adc     #0
        cmp     value_hi
        bne     @more
        lda     mptr+1
        sec
        sbc     #WINDOW_PAGES
        sta     mptr+1
@more:  lda     len
        ora     len+1
        bne     @piece
        jmp     next_item
pieces_stop:
        jmp     stop

; ------------------------------------------------------------------------
; Y wrapped to 0: the page wptr is full. The page form hands it to the
; caller; wptr moves on to the window's next page (its first after the
; last). Keeps X; Y = 0 after it.
page_done:
.ifdef TVS_PAGES
        stx     keep_x
        lda     wptr+1
        ldx     #0
        jsr     tvs_put_page
        bcs     stop
        ldx     keep_x
        ldy     #0
.endif
        inc     wrel
        lda     wrel
        cmp     #WINDOW_PAGES
        bcc     :+
        lda     #0
        sta     wrel
        sec
        ror     win_full
:       clc
        adc     win_page
        sta     wptr+1
        rts
stop:   lda     #TVS_ERR_STOP
        jmp     fail

; ------------------------------------------------------------------------
; Literal run: a 16-bit count, then that many stream bytes.
literal_run:
        jsr     read8
        sta     len+1
        jsr     read8
        tax                     ; X = the count's low byte, len+1 the pages
        beq     :+
        inc     len+1
:       ldy     out_lo
        lda     len+1
        beq     @none
@byte:  jsr     tvs_get_byte
        bcs     @ended
        sta     (wptr),y
        hand_on run_stop
        iny
        bne     :+
        jsr     page_done
:       dex
        bne     @byte
        dec     len+1
        bne     @byte
@none:  jmp     next_item
@ended: jmp     ended
run_stop:
        jmp     stop

; ------------------------------------------------------------------------
; The copy source wptr - offset lies before the window's start (A = its
; page relative to the window, negative; mptr's low byte set). With the
; output position out_lo added, it may still lie in the window: carry
; clear, mptr set. Else it lies in the window's end once the window has
; wrapped: carry set, mptr set 4096 bytes higher. Before that, the match
; reaches before the first output byte.
offset_below:
        sta     value_hi
        lda     out_lo
        clc
        adc     mptr
        lda     value_hi
        adc     #0
        bmi     @wrap
        lda     value_hi
        clc
        adc     win_page
        sta     mptr+1
        clc
        rts
@wrap:  bit     win_full
        bpl     @before
        lda     value_hi
        clc
        adc     #WINDOW_PAGES
        clc
        adc     win_page
        sta     mptr+1
        sec
        rts
@before:
        lda     #TVS_ERR_BEFORE
        jmp     fail

; Offsets of the slow path (slot Y): the value bits (see aux), then
; offset = b + value, which must be at most 4096. Leaves mptr's low byte
; and in A (and the N flag) the page of wptr - offset relative to the
; window. Keeps Y.
offset_slow:
        lda     aux,y
        cmp     #NARROW
        bcs     @narrow
        cmp     #$80
        beq     @nohigh
@hbits: getbit
        rol     a
        bpl     @hbits
@nohigh:
        and     #$7f
        sta     value_hi
        .repeat 8               ; the low 8 bits: eight rotations leave
        getbit                  ; nothing else in A
        rol     a
        .endrepeat
@add:   clc                     ; mptr:value_hi = b + value
        adc     lo,y
        sta     mptr
        lda     value_hi
        adc     hi,y
        bcs     @far
        cmp     #>NEAR_LIMIT
        bcc     @near
        bne     @far
        ldx     mptr
        bne     @far
@near:  sta     value_hi
        lda     #0
        sec
        sbc     mptr
        sta     mptr
        lda     wrel
        sbc     value_hi
        rts
@far:   lda     #TVS_ERR_FAR
        jmp     fail
@narrow:
        and     #$0f            ; width 0 to 7
        tax
        lda     #0
        sta     value_hi
        cpx     #0
        beq     @add
@nbit:  getbit
        rol     a
        dex
        bne     @nbit
        beq     @add

        .include "decrunch_reads.inc"

; ------------------------------------------------------------------------
refill_keep:
        refill  keep
        rts

ended:  lda     #TVS_ERR_INPUT
        ; falls through
; Stops with the error code in A.
fail:   ldx     saved_sp
        txs
        sec
        rts
