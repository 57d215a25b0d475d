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
;   3 TV_ERR_OVERRUN  the stream runs past tv_end without an end marker. This
;                     is checked when the read position enters a new page, so
;                     up to 255 bytes beyond tv_end may be read (never
;                     written) before the error is returned.
;   Matches are not checked against the start of the output: a malformed
;   stream can copy from memory before tv_dst (it only reads there).
;
; Memory
;   Zero page: 13 bytes (segment ZEROPAGE): tv_src, tv_end, tv_dst and
;   7 bytes of work space.
;   Tables: 209 bytes (segment BSS), rebuilt from the stream's class widths
;   on every call.
;   Stack: 6 bytes.
;   The output must not lie in the zero page or the stack page, and must
;   not overlap the stream, except for decrunching in place: the stream may
;   end at or beyond the output's end by a margin the stream needs (see
;   target/README.md).
;   No self-modifying code: the decruncher can run from ROM.

        .export tv_decrunch
        .exportzp tv_src, tv_end, tv_dst

TV_ERR_CODE     = 1
TV_ERR_RUN      = 2
TV_ERR_OVERRUN  = 3

CODE_END        = 16            ; unary codes 0..15 are match length classes
CODE_RUN        = 17
CODE_LIMIT      = 18
; Offset slots as the selector reading leaves them in X: the marker bit the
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
len_lo:         .res 1          ; match length - 1
len_hi:         .res 1
off_lo:         .res 1          ; match offset
off_hi:         .res 1
mptr:           .res 2          ; where a match copies from
base_lo = off_lo                ; running class base while building tables
base_hi = off_hi

        .bss
; Per class slot (0..15 lengths, 16..51 offsets):
;   mark  $80 >> width for widths below 8, else 0 (the value is rotated in
;         from the right until this marker reaches bit 7: A = $80 + value,
;         carry clear, and a width of 0 needs no test of its own);
;   wide  $80 >> (width - 8) for widths of 8 and more (the high part's
;         marker; the low 8 bits follow);
;   base  the class's first value minus $80 (lengths: minus $81, since the
;         copy wants the length - 1), so that adding A = $80 + value gives
;         the value itself.
mark:           .res SLOTS
wide:           .res SLOTS
base_lo_tab:    .res SLOTS
base_hi_tab:    .res SLOTS
saved_sp:       .res 1

        .rodata
bit_value:      .byte $01, $02, $04, $08, $10, $20, $40, $80
marker_of:      .byte $80, $40, $20, $10, $08, $04, $02, $01

        .code

; One bit from the buffer into carry. Y must be 0; A and X are kept.
.macro  getbit
        lsr     bits
        bne     :+
        jsr     refill
:
.endmacro

; ------------------------------------------------------------------------
tv_decrunch:
        tsx
        stx     saved_sp
        ldy     #0
        lda     (tv_src),y
        sta     bits
        jsr     advance

        ; The 52 class widths, slot 0 first. Each group of slots starts
        ; at base 1; each further class starts where the one before ends.
        ldx     #0
@group: lda     #1
        sta     base_lo
        lda     #0
        sta     base_hi
@slot:  lda     #$10            ; 4 bits, the marker leaves through carry
@width: getbit
        rol     a
        bcc     @width
        tay                     ; Y = width
        cpx     #SLOT3          ; carry clear for length slots: one less
        lda     base_lo
        sbc     #$80
        sta     base_lo_tab,x
        lda     base_hi
        sbc     #0
        sta     base_hi_tab,x
        cpy     #8
        bcs     @wide
        lda     marker_of,y
        sta     mark,x
        lda     bit_value,y     ; base += 2^width
        adc     base_lo         ; (carry clear from cpy)
        sta     base_lo
        bcc     @next
        inc     base_hi
        bcs     @next
@wide:  lda     #0
        sta     mark,x
        lda     marker_of-8,y
        sta     wide,x
        lda     bit_value-8,y
        clc
        adc     base_hi
        sta     base_hi
@next:  ldy     #0
        inx
        cpx     #SLOTS
        beq     next_item
        txa
        and     #15
        bne     @slot
        beq     @group

; ------------------------------------------------------------------------
; Main loop. Y = 0 throughout, except inside copies.
literal:
        lda     (tv_src),y
        sta     (tv_dst),y
        inc     tv_src
        bne     :+
        jsr     next_page
:       inc     tv_dst
        bne     next_item
        inc     tv_dst+1
next_item:
        lsr     bits
        beq     @refill
        bcs     literal
        bcc     match
@refill:
        jsr     refill
        bcs     literal

; ------------------------------------------------------------------------
match:
        ldx     #0
@unary: getbit
        bcs     @code
        inx
        cpx     #CODE_LIMIT
        bne     @unary
        lda     #TV_ERR_CODE
        jmp     fail
@code:  cpx     #CODE_END
        bcc     @length
        bne     @run
        lda     #0              ; end marker: done
        clc
        rts
@run:   jmp     literal_run

@lwide: lda     wide,x
        jsr     read_wide
        clc
        lda     off_lo
        adc     base_lo_tab,x
        sta     len_lo
        lda     off_hi
        adc     base_hi_tab,x
        sta     len_hi
        lda     len_lo          ; + $80, the bias of the base tables
        eor     #$80
        sta     len_lo
        bmi     @pick
        inc     len_hi
        jmp     @pick

@length:
        ; Length - 1 from the value bits and the class base. Carry is clear.
        lda     mark,x
        beq     @lwide
        bmi     @ladd
@lbits: getbit
        rol     a
        bpl     @lbits
@ladd:  adc     base_lo_tab,x
        sta     len_lo
        lda     base_hi_tab,x
        adc     #0
        sta     len_hi
        ; Classes 0 and 1 may hold lengths 1 and 2, which have offset lists
        ; of their own; every later class starts at 3 or more.
@pick:  cpx     #2
        bcs     @sel3
        lda     len_hi
        bne     @sel3
        lda     len_lo
        beq     @sel1
        cmp     #1
        beq     @sel2
@sel3:  lda     #SLOT3/16       ; 4-bit selector: the marker leaves 16 + j
        getbit
        rol     a
        getbit
        rol     a
        getbit
        rol     a
        getbit
        rol     a
        tax
        jmp     offset
@sel2:  lda     #SLOT2/16
        getbit
        rol     a
        getbit
        rol     a
        getbit
        rol     a
        getbit
        rol     a
        tax
        jmp     offset
@sel1:  lda     #SLOT1/4        ; 2-bit selector: 48 + j
        getbit
        rol     a
        getbit
        rol     a
        tax
        jmp     offset

; ------------------------------------------------------------------------
; Offset of slot X, then the copy. Carry is clear (the selector's marker
; never reaches bit 7).
offset:
        lda     mark,x
        beq     offset_wide
        bmi     @oadd
@obits: getbit
        rol     a
        bpl     @obits
@oadd:  adc     base_lo_tab,x
        sta     off_lo
        lda     base_hi_tab,x
        adc     #0
        sta     off_hi

; Copies length - 1 (len_*) + 1 bytes from offset (off_*) bytes back.
; Y runs from 256 - n up to 0 over the first n = len_lo + 1 bytes, so
; tv_dst and mptr are first moved back by 256 - n; whole pages follow.
copy:
        lda     tv_dst
        sec
        adc     len_lo
        sta     tv_dst
        lda     tv_dst+1
        adc     #$ff
        sta     tv_dst+1
        lda     tv_dst
        sec
        sbc     off_lo
        sta     mptr
        lda     tv_dst+1
        sbc     off_hi
        sta     mptr+1
        lda     len_lo
        eor     #$ff
        tay
@part:  lda     (mptr),y
        sta     (tv_dst),y
        iny
        bne     @part
        inc     tv_dst+1
        ldx     len_hi
        bne     @pages
        jmp     next_item
@pages: inc     mptr+1
@page:  lda     (mptr),y
        sta     (tv_dst),y
        iny
        bne     @page
        inc     mptr+1
        inc     tv_dst+1
        dex
        bne     @page
        jmp     next_item

offset_wide: lda     wide,x
        jsr     read_wide
        clc
        lda     off_lo
        adc     base_lo_tab,x
        sta     off_lo
        lda     off_hi
        adc     base_hi_tab,x
        sta     off_hi
        lda     off_lo          ; + $80, the bias of the base tables
        eor     #$80
        sta     off_lo
        bmi     copy
        inc     off_hi
        jmp     copy

; ------------------------------------------------------------------------
; Literal run: a 16-bit count n, then n stream bytes. It is copied as a
; match whose "offset" is the distance from the stream to the output
; (modulo 65536), after checking that the stream holds n more bytes.
literal_run:
        jsr     read16          ; off_* = n
        lda     tv_end
        sec
        sbc     tv_src
        tax
        lda     tv_end+1
        sbc     tv_src+1
        cmp     off_hi
        bcc     @bad
        bne     @fits
        cpx     off_lo
        bcc     @bad
@fits:  lda     off_lo
        ora     off_hi
        bne     :+
        jmp     next_item       ; an empty run
:       lda     off_lo          ; len = n - 1
        sec
        sbc     #1
        sta     len_lo
        lda     off_hi
        sbc     #0
        sta     len_hi
        lda     tv_src          ; mptr must come out as tv_src:
        sta     mptr            ; offset = tv_dst - tv_src,
        lda     tv_src+1        ; then tv_src += n
        sta     mptr+1
        clc
        lda     tv_src
        adc     off_lo
        sta     tv_src
        lda     tv_src+1
        adc     off_hi
        sta     tv_src+1
        sec
        lda     tv_dst
        sbc     mptr
        sta     off_lo
        lda     tv_dst+1
        sbc     mptr+1
        sta     off_hi
        jmp     copy
@bad:   lda     #TV_ERR_RUN
        jmp     fail

; ------------------------------------------------------------------------
; Value bits of a wide class into off_hi:off_lo: the high part under the
; marker in A (see the table "wide"), then 8 low bits. X is kept.
read_wide:
        cmp     #$80
        beq     @high
@hbits: getbit
        rol     a
        bpl     @hbits
@high:  and     #$7f
        sta     off_hi
        jmp     read8
read16: lda     #1
@h8:    getbit
        rol     a
        bcc     @h8
        sta     off_hi
read8:  lda     #1
@l8:    getbit
        rol     a
        bcc     @l8
        sta     off_lo
        rts

; ------------------------------------------------------------------------
; The buffer held only its sentinel: load the next byte, give its bit 0 in
; carry and keep a sentinel above the other seven. Y = 0; A, X kept.
refill:
        pha
        lda     (tv_src),y
        inc     tv_src
        bne     :+
        jsr     next_page
:       sec
        ror     a
        sta     bits
        pla
        rts

; Steps tv_src one byte on; stops with TV_ERR_OVERRUN when it leaves the
; page that holds tv_end. A is kept.
advance:
        inc     tv_src
        bne     :+
next_page:
        inc     tv_src+1
        pha
        lda     tv_end+1
        cmp     tv_src+1
        pla
        bcc     @over
:       rts
@over:  lda     #TV_ERR_OVERRUN
fail:   ldx     saved_sp
        txs
        sec
        rts
