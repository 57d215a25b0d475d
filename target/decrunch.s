; Tarnvolde in-memory decruncher for the 6502 (ca65).
;
; Turns a crunched stream that lies in memory back into the file, writing
; the output forward from a destination address. Matches copy from the
; output already written, byte by byte, so overlapping copies (runs) work.
;
; Calling convention
;   In:  tv_src  (zp word)  first byte of the stream
;        tv_end  (zp word)  one past the last byte of the stream
;        tv_dst  (zp word)  where the first output byte goes
;        jsr tv_decrunch
;   Out: carry clear, A = 0: done; tv_dst points one past the last output
;                            byte, tv_src one past the end marker.
;        carry set, A = error code (TV_ERR_*); the output holds what was
;                            decoded before the fault.
;   X and Y are not preserved. The stack pointer is restored on return,
;   also when an error is found deep inside an item.
;
; Errors (checked where that costs little)
;   1 TV_ERR_CODE     an item code beyond the end marker and the literal run
;   2 TV_ERR_RUN      a literal run needs more bytes than the stream holds
;   3 TV_ERR_OVERRUN  the stream is empty, or runs past tv_end without an end
;                     marker. The latter is checked when the read position
;                     enters a new page, so up to 255 bytes beyond tv_end
;                     may be read (never written, but decoded: they can still
;                     produce output) before the error is returned.
;   Matches are not checked against the start of the output: a malformed
;   stream can copy from memory before tv_dst (it only reads there).
;
; Memory
;   Zero page: 14 bytes (segment ZEROPAGE): tv_src, tv_end, tv_dst and
;   8 bytes of work space.
;   Tables: 210 bytes (segment BSS), rebuilt from the stream's class widths
;   on every call.
;   Stack: at most 12 bytes, the return address included.
;   The output must not lie in the zero page or the stack page, and must
;   not overlap the stream, except for decrunching in place: the stream may
;   end at or beyond the output's end by a margin the stream needs (see
;   target/README.md).
;   The code patches itself (the page of its stream-reading instructions,
;   the end of its copy loops, the jump for length class 0), so it must run
;   from RAM, and only one decrunch can run at a time.
;   Code: 1448 bytes plus 24 bytes of constants (segments CODE, RODATA).
;
; How it runs
;   X is the stream position within its page; the page sits in the operand
;   of every instruction that reads the stream (set_page, next_page). Y is
;   the output position within the page held in tv_dst+1 (tv_dst's low
;   byte stays 0 during the run). Bits come from `bits`, unread bits below
;   a sentinel 1, taken from the low end; values arrive most significant
;   bit first, so they are rotated into A.

        .export tv_decrunch
        .exportzp tv_src, tv_end, tv_dst

TV_ERR_CODE     = 1
TV_ERR_RUN      = 2
TV_ERR_OVERRUN  = 3

; The stream's numbers: they must match src/stream_format.h (a test checks).
CODE_END        = 16            ; unary codes 0..15 are match length classes
CODE_RUN        = 17
CODE_LIMIT      = 18
; Offset slots as the selector reading leaves them in Y: the marker bit the
; reading starts from ends up as the slot group's first number.
SLOT3           = 16            ; matches of 3 bytes or more: 16..31
SLOT2           = 32            ; 2-byte matches: 32..47
SLOT1           = 48            ; 1-byte matches: 48..51
SLOTS           = 52

        .zeropage
tv_src:         .res 2
tv_end:         .res 2
tv_dst:         .res 2
bits:           .res 1          ; bit buffer: unread bits below a sentinel 1
out_lo:         .res 1          ; Y (output position) while a match decodes
len:            .res 2          ; match length
mptr:           .res 2          ; where a match copies from
value_hi:       .res 1
page:           .res 1          ; the stream's current page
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
;            fast offsets: the copy source is (page of tv_dst) * 256 + Y -
;            (b + value), so lo:hi = -(b - $80), with hi less one for the
;            $FF high byte of the complemented A.
;            slow lengths: b. slow offsets: -b.
;   aux      slow lengths: w. slow offsets: $80 >> (w - 8), the marker of
;            the high part; the low 8 bits follow.
mark:           .res SLOTS
lo:             .res SLOTS
hi:             .res SLOTS
aux:            .res SLOTS
saved_sp:       .res 1
rest:           .res 1          ; copy bytes left past a page boundary

        .rodata
bit_value:      .byte $01, $02, $04, $08, $10, $20, $40, $80
; The class-0 path for widths 0, 1, 2 and more.
class0_path_lo: .byte <sel1, <class0_one_bit, <class0_two_bits, <have_code
class0_path_hi: .byte >sel1, >class0_one_bit, >class0_two_bits, >have_code
marker_of:      .byte $80, $40, $20, $10, $08, $04, $02, $01

        .code

; An instruction that reads the stream: `lda $ff00,x`, its page patched in
; by set_page. The label it gets ends any @-scope, so the routines holding
; one use plain labels.
.macro  read_stream site
site:   lda     $ff00,x
.endmacro

; One bit into carry; A is kept (a refill saves it).
.macro  getbit
        lsr     bits
        bne     :+
        jsr     refill_keep
:
.endmacro

; Offset of slot Y: sets mptr to the copy source for output position Y.
; Uses A; keeps Y. The refill is written out here (the loop is hot), so
; every use of the macro adds a stream-reading site.
.macro  offset site
        lda     mark,y
        bne     :+
        jsr     offset_wide
        jmp     :++++++
:       bmi     :++++
:       lsr     bits
        bne     :++
        pha
        read_stream site
        inx
        bne     :+
        jsr     next_page
:       sec
        ror     a
        sta     bits
        pla
:       rol     a
        bpl     :---
:       eor     #$ff            ; A = $80 + value; -(b + value) is
        sec                     ; lo:hi + ~A + 1
        adc     lo,y
        sta     mptr
        lda     tv_dst+1
        adc     hi,y
        sta     mptr+1
:
.endmacro

; One bit into carry with the refill written out (a stream-reading site);
; A is kept.
.macro  getbit_inline site
        lsr     bits
        bne     :++
        pha
        read_stream site
        inx
        bne     :+
        jsr     next_page
:       sec
        ror     a
        sta     bits
        pla
:
.endmacro

; 4-bit selector of the most common matches, refills written out.
.macro  selector4_inline group
        lda     #group/16
        getbit_inline site_sel_a
        rol     a
        getbit_inline site_sel_b
        rol     a
        getbit_inline site_sel_c
        rol     a
        getbit_inline site_sel_d
        rol     a
        tay
.endmacro

; 4-bit selector into Y: the marker `group` / 16 leaves group + j.
.macro  selector4 group
        lda     #group/16
        getbit
        rol     a
        getbit
        rol     a
        getbit
        rol     a
        getbit
        rol     a
        tay
.endmacro

; ------------------------------------------------------------------------
tv_decrunch:
        tsx
        stx     saved_sp
        lda     tv_dst
        sta     out_lo
        lda     tv_src+1
        jsr     set_page
        ldx     tv_src
        cpx     tv_end          ; an empty stream lacks even byte 0
        lda     tv_src+1
        sbc     tv_end+1
        bcc     :+
        lda     #TV_ERR_OVERRUN
        jmp     fail
:
        lda     #0
        sta     tv_dst
        jsr     get_byte
        sta     bits

        ; The 52 class widths, slot 0 first. Each group of slots starts at
        ; base 1; each further class starts where the one before ends.
        ldy     #0
@group: lda     #1
        sta     base_lo
        lda     #0
        sta     base_hi
@slot:  lda     #$10            ; 4 bits; the marker leaves through carry
@width: getbit
        rol     a
        bcc     @width
        sta     width
        sty     slot
        tay                     ; Y = width while the slot is filled
        lda     slot
        cmp     #SLOT3
        bcs     @offset
        ; length class: fast when width < 8 and b + 2^w - 1 < 256
        lda     base_hi
        bne     @lslow
        cpy     #8
        bcs     @lslow
        lda     bit_value,y
        clc
        adc     base_lo
        bcc     @lfast          ; b + 2^w <= 255
        bne     @lslow          ; b + 2^w = 256 is still fast
@lfast: lda     marker_of,y
        ldy     slot
        sta     mark,y
        lda     base_lo
        sec
        sbc     #$80
        sta     lo,y
        jmp     @step
@lslow: tya
        ldy     slot
        sta     aux,y
        lda     #0
        sta     mark,y
        lda     base_lo
        sta     lo,y
        lda     base_hi
        sta     hi,y
        jmp     @step
@offset:
        cpy     #8
        bcs     @oslow
        lda     marker_of,y
        ldy     slot
        sta     mark,y
        lda     #$80            ; lo:hi = -(b - $80), hi less one
        sec
        sbc     base_lo
        sta     lo,y
        lda     #0
        sbc     base_hi
        sec
        sbc     #1
        sta     hi,y
        jmp     @step
@oslow: lda     marker_of-8,y
        ldy     slot
        sta     aux,y
        lda     #0
        sta     mark,y
        sec                     ; lo:hi = -b
        sbc     base_lo
        sta     lo,y
        lda     #0
        sbc     base_hi
        sta     hi,y
@step:  ldy     width           ; b += 2^w
        cpy     #8
        bcs     @big
        lda     bit_value,y
        clc
        adc     base_lo
        sta     base_lo
        bcc     @next
        inc     base_hi
        jmp     @next
@big:   lda     bit_value-8,y
        clc
        adc     base_hi
        sta     base_hi
@next:  ldy     slot
        bne     @later
        ldy     width           ; slot 0: choose the class-0 path
        cpy     #3
        bcc     :+
        ldy     #3
:       lda     class0_path_lo,y
        sta     class0+1
        lda     class0_path_hi,y
        sta     class0+2
        ldy     #0
@later: iny
        cpy     #SLOTS
        beq     @built
        tya
        and     #15
        beq     @again
        jmp     @slot
@again: jmp     @group
@built: ldy     out_lo
        jmp     next_item

; ------------------------------------------------------------------------
; ------------------------------------------------------------------------
; Main loop: X = stream position, Y = output position.
lit_out:
        inc     tv_dst+1
        jmp     next_item
lit_page:
        sty     out_lo          ; (for an error report)
        jsr     next_page
        jmp     lit_store
flag_refill:
        read_stream site_flag
        inx
        bne     :+
        sty     out_lo          ; (for an error report)
        jsr     next_page
:       sec
        ror     a
        sta     bits
        bcc     match
literal:
        read_stream site_literal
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
        read_stream site_unary0
        inx
        bne     :+
        jsr     next_page
:       sec
        ror     a
        sta     bits
unary_first:
        bcs     class0
        iny
unary:  lsr     bits            ; then two bits per round and the limit
        bne     unary_bit
        read_stream site_unary
        inx
        bne     :+
        jsr     next_page
:       sec
        ror     a
        sta     bits
unary_bit:
        bcs     have_code
        iny
        lsr     bits
        bne     unary_bit2
        read_stream site_unary2
        inx
        bne     :+
        jsr     next_page
:       sec
        ror     a
        sta     bits
unary_bit2:
        bcs     have_code
        iny
        cpy     #CODE_LIMIT
        bcc     unary
bad_code:
        lda     #TV_ERR_CODE
        jmp     fail

; Length class 0 (about half of all matches) holds lengths 1 to 2^w0. For
; w0 up to 2 the length needs no table: the table build points this jump at
; sel1, class0_one_bit, class0_two_bits, or at the general have_code.
class0: jmp     have_code
class0_one_bit:
        getbit
        bcs     :+
        jmp     sel1
:       jmp     sel2
class0_two_bits:
        getbit
        bcs     @long
        getbit
        bcs     :+
        jmp     sel1
:       jmp     sel2
@long:  getbit                  ; length 3 or 4
        lda     #3
        adc     #0
        sta     len
        jmp     sel3

special:
        beq     done
        cpy     #CODE_RUN       ; (the loop above can end at code 18)
        bne     bad_code
        jmp     literal_run

done:   lda     out_lo          ; end marker: tv_src and tv_dst tell where
        sta     tv_dst          ; the stream and the output ended
        stx     tv_src
        lda     page
        sta     tv_src+1
        lda     #0
        clc
        rts

; Length classes of the slow path (see mark): the length may pass 255.
length_slow_path:
        jsr     length_slow     ; len = the length, A = its low byte
        ldy     len+1
        bne     :+
        jmp     pick_group
:       jmp     long_match

have_code:
        cpy     #CODE_END
        bcs     special
        ; Length of class Y. Carry is clear.
        lda     mark,y
        beq     length_slow_path
        bmi     length_add
length_bits:
        lsr     bits
        bne     length_bit
        pha
        read_stream site_length
        inx
        bne     :+
        jsr     next_page
:       sec
        ror     a
        sta     bits
        pla
length_bit:
        rol     a
        bpl     length_bits
length_add:
        adc     lo,y            ; A = $80 + value, lo = b - $80
        sta     len
        ; Classes 0 and 1 may hold lengths 1 and 2, which have offset lists
        ; of their own; every later class starts at 3 or more.
        cpy     #2
        bcs     sel3
pick_group:
        cmp     #3
        bcs     sel3
        lsr     a
        bcs     :+
        jmp     sel2
:       jmp     sel1

; ------------------------------------------------------------------------
; Matches of 3 to 255 bytes: 4-bit selector, offset, copy.
sel3:   selector4_inline SLOT3
        offset  site_offset3
        ldy     out_lo
        tya
        clc
        adc     len
        bcs     @cross
        sta     @end+1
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
@cross: sta     rest            ; bytes left after the page boundary
@first: lda     (mptr),y
        sta     (tv_dst),y
        iny
        bne     @first
        inc     mptr+1
        inc     tv_dst+1
        lda     rest
        beq     @done
        sta     @end2+1
@tail:  lda     (mptr),y
        sta     (tv_dst),y
        iny
@end2:  cpy     #0
        bne     @tail
@done:  jmp     next_item

; 2-byte matches.
sel2:   selector4 SLOT2
        offset  site_offset2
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
        inc     tv_dst+1
        lda     (mptr),y
        sta     (tv_dst),y
        iny
        jmp     next_item
@out:   inc     tv_dst+1
        jmp     next_item

; 1-byte matches: 2-bit selector, its marker leaves 48 + j.
sel1:   lda     #SLOT1/4
        getbit
        rol     a
        getbit
        rol     a
        tay
        offset  site_offset1
        ldy     out_lo
        lda     (mptr),y
        sta     (tv_dst),y
        iny
        beq     @out
        jmp     next_item
@out:   inc     tv_dst+1
        jmp     next_item

; ------------------------------------------------------------------------
; Matches of 256 bytes or more: 4-bit selector, offset, then the copy.
long_match:
        selector4 SLOT3
        offset  site_offset_long
        ldy     out_lo
        ; falls through

; Copies len (1..65535) bytes from mptr to the output at Y, page by page.
copy_long:
@again: lda     len+1
        bne     @page
        tya
        clc
        adc     len
        bcs     @page           ; reaches the page boundary
        sta     @end+1
@tail:  lda     (mptr),y
        sta     (tv_dst),y
        iny
@end:   cpy     #0
        bne     @tail
        jmp     next_item
@page:  tya                     ; len -= 256 - Y
        clc
        adc     len
        sta     len
        lda     len+1
        adc     #$ff
        sta     len+1
@copy:  lda     (mptr),y
        sta     (tv_dst),y
        iny
        bne     @copy
        inc     mptr+1
        inc     tv_dst+1
        lda     len
        ora     len+1
        bne     @again
        jmp     next_item

; ------------------------------------------------------------------------
; Literal run: a 16-bit count, then that many stream bytes, copied like a
; match whose source is the stream.
literal_run:
        jsr     read8
        sta     len+1
        jsr     read8
        sta     len
        ; the stream must hold len more bytes: len <= tv_end - position
        txa
        eor     #$ff
        sec
        adc     tv_end
        sta     mptr
        lda     tv_end+1
        sbc     page
        bcc     @bad
        cmp     len+1
        bcc     @bad
        bne     @fits
        lda     mptr
        cmp     len
        bcc     @bad
@fits:  stx     mptr            ; mptr + out_lo = the stream position
        lda     page
        sta     mptr+1
        ldy     out_lo
        tya
        eor     #$ff
        sec
        adc     mptr
        sta     mptr
        bcs     :+
        dec     mptr+1
:       txa                     ; stream position += len
        clc
        adc     len
        tax
        lda     page
        adc     len+1
        jsr     set_page
        lda     len
        ora     len+1
        beq     @none
        jmp     copy_long
@none:  jmp     next_item
@bad:   lda     #TV_ERR_RUN
        jmp     fail

; ------------------------------------------------------------------------
; Offsets of 8 bits or more (slot Y): the high part under the marker in
; aux, then 8 low bits; mptr = (page of tv_dst) * 256 - (b + value), with
; lo:hi = -b. Keeps X and Y.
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
        getbit                  ; nothing else in A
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

; Slow length class Y: aux value bits (0..15) on top of b (lo:hi).
; Leaves the length in len and its low byte in A. Keeps Y.
length_slow:
        lda     #0
        sta     len
        sta     len+1
        lda     aux,y
        beq     @add
        sta     value_hi        ; bits to read
@bit:   getbit
        rol     len
        rol     len+1
        dec     value_hi
        bne     @bit
@add:   clc
        lda     len
        adc     lo,y
        sta     len
        lda     len+1
        adc     hi,y
        sta     len+1
        lda     len
        rts

; 8 bits into A.
read8:  lda     #1
@bit:   getbit
        rol     a
        bcc     @bit
        rts

; ------------------------------------------------------------------------
; The buffer held only its sentinel: load the next byte, give its bit 0 in
; carry and keep a sentinel above the other seven. Keeps A.
refill_keep:
        pha
        read_stream site_refill
        inx
        bne     :+
        jsr     next_page
:       sec
        ror     a
        sta     bits
        pla
        rts

get_byte:
        read_stream site_get
        inx
        bne     :+
        jsr     next_page
:       rts

; Moves every stream-reading instruction on to the next page; stops with
; TV_ERR_OVERRUN when that page lies past the one holding tv_end. Keeps A.
next_page:
        pha
        lda     page
        clc
        adc     #1
        jsr     set_page
        lda     tv_end+1
        cmp     page
        bcc     over
        pla
        rts
over:   lda     #TV_ERR_OVERRUN
fail:   pha
        lda     out_lo          ; tv_dst and tv_src tell how far it got
        sta     tv_dst
        stx     tv_src
        lda     page
        sta     tv_src+1
        pla
        ldx     saved_sp
        txs
        sec
        rts

; Puts page A into every stream-reading instruction.
set_page:
        sta     page
        sta     site_literal+2
        sta     site_flag+2
        sta     site_unary0+2
        sta     site_unary+2
        sta     site_unary2+2
        sta     site_refill+2
        sta     site_get+2
        sta     site_sel_a+2
        sta     site_sel_b+2
        sta     site_sel_c+2
        sta     site_sel_d+2
        sta     site_length+2
        sta     site_offset1+2
        sta     site_offset2+2
        sta     site_offset3+2
        sta     site_offset_long+2
        rts
