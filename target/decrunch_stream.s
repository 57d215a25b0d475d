; Tarnvolde streaming decruncher for the 6502 (ca65).
;
; For files larger than memory: the stream comes byte by byte from a
; routine of the caller (which may read part file after part file from
; disk), and every output byte goes to another routine of the caller. The
; last 4096 output bytes are kept in a ring buffer for the matches; streams
; crunched with an offset limit of 4096 (the split job's) never reach
; further back. A match that does is refused with an error, never copied
; wrongly.
;
; Calling convention
;   In:  A = page (high byte) of a 4096-byte window, page-aligned, owned by
;        the decruncher until it returns.
;        jsr tvs_decrunch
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
;   Neither may use the decruncher's zero page bytes.
;   The page form calls tvs_put_page instead of tvs_put_byte: A = the
;   window page holding the output, X = its length (0 means 256), from the
;   page's first byte on; every page once it is full, then the last 1 to
;   255 bytes just before a successful return. It may change A, X and Y;
;   carry set stops decrunching (TVS_ERR_STOP). It must not change the
;   window; a page handed on stays unchanged until 15 more pages are.
;
; Errors
;   1 TVS_ERR_CODE    an item code beyond the end marker and the literal run
;   4 TVS_ERR_INPUT   tvs_get_byte ran out of input before the end marker
;   5 TVS_ERR_STOP    tvs_put_byte returned carry set
;   6 TVS_ERR_FAR     a match offset beyond the 4096-byte window (a stream
;                     crunched with a larger offset limit), or offset 0
;   7 TVS_ERR_BEFORE  a match reaching before the first output byte
;
; Memory
;   Zero page: 12 bytes (segment ZEROPAGE).
;   Tables: 209 bytes (segment BSS), rebuilt on every call.
;   Window: 4096 bytes, given by the caller.
;   Stack: 11 bytes, the return address and the calls of the two routines
;   included, plus what the two routines use themselves.
;   Code: 532 bytes plus 16 bytes of constants. No self-modifying code.

; Assembled with TVS_PAGES defined (decrunch_stream_pages.s), the entry is
; tvs_decrunch_pages and the output goes to tvs_put_page a page at a time
; (see target/README.md) instead of to tvs_put_byte.
.ifdef TVS_PAGES
        .export tvs_decrunch_pages
        .import tvs_get_byte, tvs_put_page
.else
        .export tvs_decrunch
        .import tvs_get_byte, tvs_put_byte
.endif

TVS_ERR_CODE    = 1
TVS_ERR_INPUT   = 4
TVS_ERR_STOP    = 5
TVS_ERR_FAR     = 6
TVS_ERR_BEFORE  = 7

WINDOW_PAGES    = 16            ; 4096 bytes
; The stream's numbers: they must match src/stream_format.h (a test checks).
CODE_END        = 16
CODE_LIMIT      = 18
SLOT3           = 16
SLOT2           = 32
SLOT1           = 48
SLOTS           = 52

        .zeropage
bits:           .res 1          ; bit buffer: unread bits below a sentinel 1
len_lo:         .res 1          ; bytes still to copy - 1
len_hi:         .res 1
off_lo:         .res 1          ; match offset - 1
off_hi:         .res 1
wptr:           .res 2          ; next output byte in the window
rptr:           .res 2          ; where a match copies from
win_page:       .res 1          ; first page of the window
win_full:       .res 1          ; bit 7 set once the window has wrapped
value_hi:       .res 1          ; high part of a wide value
base_lo = off_lo
base_hi = off_hi

        .bss
; Per class slot, as in the in-memory decruncher (see decrunch.s), but the
; offset bases are one less: offsets are kept as offset - 1.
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
.ifdef TVS_PAGES
tvs_decrunch_pages:
.else
tvs_decrunch:
.endif
        sta     win_page
        sta     wptr+1
        tsx
        stx     saved_sp
        ldy     #0
        sty     wptr
        sty     win_full
        jsr     get_byte
        sta     bits

        ldx     #0
@group: lda     #1
        sta     base_lo
        lda     #0
        sta     base_hi
@slot:  lda     #$10
@width: getbit
        rol     a
        bcc     @width
        tay
        ; Stored base: base - $81 for lengths (length - 1) and for offsets
        ; (offset - 1).
        clc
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
        lda     bit_value,y
        adc     base_lo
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
; Main loop. Y = 0 throughout.
literal:
        jsr     get_byte
        jsr     put
next_item:
        getbit
        bcs     literal

        ldx     #0
@unary: getbit
        bcs     @code
        inx
        cpx     #CODE_LIMIT
        bne     @unary
        lda     #TVS_ERR_CODE
        jmp     fail
@code:  cpx     #CODE_END
        bcc     @length
        bne     literal_run
        ; end marker
.ifdef TVS_PAGES
        lda     wptr            ; hand on the page being filled
        beq     :+
        tax
        lda     wptr+1
        jsr     tvs_put_page
        bcc     :+
        jmp     stop
:
.endif
        lda     #0
        clc
        rts

@length:
        lda     mark,x
        jsr     read_value
        sta     len_lo
        stx     len_hi          ; (read_value returns the high byte in X)
        ; lengths 1 and 2 have offset lists of their own
        ldy     #SLOT3/16
        ora     len_hi
        beq     @len1
        lda     len_hi
        bne     @sel4
        lda     len_lo
        cmp     #1
        bne     @sel4
        ldy     #SLOT2/16
@sel4:  tya
        ldy     #0
        getbit
        rol     a
        getbit
        rol     a
@sel2:  getbit
        rol     a
        getbit
        rol     a
        tax
        lda     mark,x
        jsr     read_value
        sta     off_lo
        stx     off_hi
        jmp     copy
@len1:  ldy     #0
        lda     #SLOT1/4
        bne     @sel2           ; (always)

; ------------------------------------------------------------------------
; Literal run: a 16-bit count, then that many stream bytes.
literal_run:
        lda     #1
@h:     getbit
        rol     a
        bcc     @h
        sta     len_hi
        lda     #1
@l:     getbit
        rol     a
        bcc     @l
        tax                     ; X = low count, len_hi = pages
        inc     len_hi
        txa
        beq     @page
@byte:  jsr     get_byte
        jsr     put
        dex
        bne     @byte
@page:  dec     len_hi
        bne     @byte
        jmp     next_item

; ------------------------------------------------------------------------
; Copies length - 1 (len_*) + 1 bytes from offset - 1 (off_*) + 1 back.
copy:
        ; offset - 1 must stay below the window's 4096 bytes
        lda     off_hi
        cmp     #WINDOW_PAGES
        bcs     @far
        ; rptr = wptr - offset; below the window's start it wraps to the
        ; window's end, which holds data only once the window has wrapped
        clc
        lda     wptr
        sbc     off_lo
        sta     rptr
        lda     wptr+1
        sbc     off_hi
        bcc     @wrap
        cmp     win_page
        bcs     @inside
@wrap:  bit     win_full
        bpl     @before
        adc     #WINDOW_PAGES   ; carry is clear on both ways here
@inside:
        sta     rptr+1
        ldx     len_lo
        inx
        inc     len_hi
@byte:  lda     (rptr),y
        sta     (wptr),y
.ifndef TVS_PAGES
        jsr     tvs_put_byte
        bcs     stop
.endif
        inc     wptr
        beq     @wpage
@wdone: inc     rptr
        beq     @rpage
@rdone: dex
        bne     @byte
        dec     len_hi
        bne     @byte
        jmp     next_item
@wpage: jsr     wptr_page
        jmp     @wdone
@rpage: jsr     rptr_page
        jmp     @rdone
@far:   lda     #TVS_ERR_FAR
        jmp     fail
@before:
        lda     #TVS_ERR_BEFORE
        jmp     fail

rptr_page:
        inc     rptr+1
        lda     rptr+1
        sec
        sbc     win_page
        cmp     #WINDOW_PAGES
        bcc     :+
        lda     win_page
        sta     rptr+1
:       rts

; ------------------------------------------------------------------------
; Writes A to the window and hands it to the caller. X and Y are kept.
put:
        sta     (wptr),y
.ifndef TVS_PAGES
        jsr     tvs_put_byte
        bcs     stop
.endif
        inc     wptr
        beq     wptr_page
        rts
; wptr entered a new page: wrap at the window's end. X and Y are kept.
wptr_page:
.ifdef TVS_PAGES
        txa                     ; the full page goes to the caller
        pha
        lda     wptr+1
        ldx     #0
        jsr     tvs_put_page
        bcs     stop
        pla
        tax
        ldy     #0
.endif
        inc     wptr+1
        lda     wptr+1
        sec
        sbc     win_page
        cmp     #WINDOW_PAGES
        bcc     :+
        lda     win_page
        sta     wptr+1
        sec
        ror     win_full
:       rts
stop:   lda     #TVS_ERR_STOP
        jmp     fail

; ------------------------------------------------------------------------
; Value bits of slot X on top of the marker in A (see the tables): returns
; the value plus the slot's stored base, low byte in A, high byte in X.
read_value:
        beq     @wide
        bmi     @add
@bits:  getbit
        rol     a
        bpl     @bits
@add:   clc
        adc     base_lo_tab,x
        pha
        lda     base_hi_tab,x
        adc     #0
        tax
        pla
        rts
@wide:  lda     wide,x
        cmp     #$80
        beq     @high
@hbits: getbit
        rol     a
        bpl     @hbits
@high:  and     #$7f
        sta     value_hi
        lda     #1
@low:   getbit
        rol     a
        bcc     @low
        ; + $80 (the bias of the base tables), then + base
        eor     #$80
        bmi     :+
        inc     value_hi
:       clc
        adc     base_lo_tab,x
        pha
        lda     base_hi_tab,x
        adc     value_hi
        tax
        pla
        rts

; ------------------------------------------------------------------------
refill:
        pha
        jsr     tvs_get_byte
        bcs     ended
        sec
        ror     a
        sta     bits
        pla
        rts

get_byte:
        jsr     tvs_get_byte
        bcs     ended
        rts
ended:  lda     #TVS_ERR_INPUT
fail:   ldx     saved_sp
        txs
        sec
        rts
