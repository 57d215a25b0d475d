; Guard checks of the simulator harness: proof that a decruncher writes
; nowhere but where it may.
;
; Free memory outside the regions a run may write, and the zero page the
; harness does not use, are filled with a pattern before the run and
; checked after it (guard_fill, guard_find). The harness's own memory is
; summed right before and after the call (guarded_call): its code and
; constants always, for the in-memory forms (which call nothing back) also
; its variables, the C stack and the top of memory. The stack page below
; the caller's stack pointer is filled as well, which shows how deep the
; decruncher went (stack_used).
;
; The pattern byte of address a is (a low) eor (a high) eor $5A, so that
; bytes moved from elsewhere rarely match it.

        .export _guard_fill, _guard_find, guarded_call
        .export _stack_used, _stray_harness, _seal_all, _skip_call
        .export _zp_free_start, call_vec
        .export before_decrunchers_code, before_decrunchers_bss
        .import popax
        .import __MAIN_START__, __BSS_RUN__, __BSS_SIZE__, __DATA_RUN__
        .import __ZEROPAGE_RUN__, __ZEROPAGE_SIZE__
        .import after_decrunchers_code, after_decrunchers_bss

PATTERN         = $5A

        .zeropage
ptr:            .res 2
stop:           .res 2
sum:            .res 2
sum_before:     .res 2
entry_sp:       .res 1
used:           .res 1
result:         .res 1
result_carry:   .res 1
call_vec:       .res 2

        .rodata
_zp_free_start: .word __ZEROPAGE_RUN__ + __ZEROPAGE_SIZE__
; Regions summed around the call, from (inclusive) and to (exclusive; 0 is
; the top of memory). The first two are constant and summed for every run.
seal_from:      .word __MAIN_START__, after_decrunchers_code
                .word __DATA_RUN__, after_decrunchers_bss
seal_to:        .word before_decrunchers_code, __DATA_RUN__
                .word before_decrunchers_bss, 0
SEAL_CONSTANT   = 2
SEAL_REGIONS    = 4

        .bss
_stack_used:    .res 1          ; bytes below the caller's stack pointer used
_stray_harness: .res 1          ; not 0 when the harness's memory changed
_seal_all:      .res 1          ; not 0: sum the variables too (no callbacks)
_skip_call:     .res 1          ; not 0: everything but the call itself

        .code

; A = the pattern byte of the address (ptr),y.
.macro  pattern
        tya
        eor     ptr+1
        eor     #PATTERN
.endmacro

; Steps (ptr),y to the next address and goes to loop until it is stop.
.macro  next    loop
        iny
        bne     :+
        inc     ptr+1
:       cpy     stop
        bne     loop
        lda     ptr+1
        cmp     stop+1
        bne     loop
.endmacro

; void __fastcall__ guard_fill(unsigned from, unsigned to)
_guard_fill:
        jsr     range
        beq     @done
@byte:  pattern
        sta     (ptr),y
        next    @byte
@done:  rts

; unsigned __fastcall__ guard_find(unsigned from, unsigned to): the first
; address in [from, to) that does not hold its pattern, or to.
_guard_find:
        jsr     range
        beq     @done
@byte:  pattern
        cmp     (ptr),y
        bne     @done
        next    @byte
@done:  tya
        ldx     ptr+1
        rts

; ptr = from with its low byte in Y (ptr's own low byte 0), stop = to;
; Z set when the range is empty. (to 0 is the top of memory: ptr wraps to
; page 0 there.)
range:  sta     stop
        stx     stop+1
        jsr     popax
        tay
        stx     ptr+1
        lda     #0
        sta     ptr
        cpy     stop
        bne     :+
        cpx     stop+1
:       rts

; Calls the routine at call_vec (set by the caller, A passed on) with the
; harness sealed: returns what it returns in A and carry, and sets
; stray_harness and stack_used.
guarded_call:
        pha
        jsr     seal
        lda     sum
        sta     sum_before
        lda     sum+1
        sta     sum_before+1
        pla
        tsx                     ; the stack page below: the pattern
        stx     entry_sp
        tay
@fill:  txa
        eor     #>$0100 ^ PATTERN
        sta     $0100,x
        dex
        cpx     #$ff
        bne     @fill
        tya
        ldx     _skip_call
        bne     @skip
        jsr     @call
@skip:  sta     result          ; (no pushes: they would land in the page
        lda     #0              ; being measured)
        rol     a
        sta     result_carry
        ldx     #0              ; the lowest stack byte changed
@find:  txa
        eor     #>$0100 ^ PATTERN
        cmp     $0100,x
        bne     @found
        inx
        cpx     entry_sp
        bcc     @find
        beq     @find
@found: stx     stop            ; used: entry_sp + 1 - X
        lda     entry_sp
        sec
        sbc     stop
        clc
        adc     #1
        sta     used
        jsr     seal
        lda     sum
        eor     sum_before
        sta     stop
        lda     sum+1
        eor     sum_before+1
        ora     stop
        sta     _stray_harness  ; (both written after the second sum)
        lda     used
        sta     _stack_used
        lda     result_carry
        lsr     a
        lda     result
        rts
@call:  jmp     (call_vec)

; sum = the rolling sum of the sealed regions.
seal:   lda     #0
        sta     sum
        sta     sum+1
        sta     ptr
        ldx     #0
@region:
        ldy     seal_from,x
        lda     seal_from+1,x
        sta     ptr+1
        lda     seal_to,x
        sta     stop
        lda     seal_to+1,x
        sta     stop+1
        cpy     stop
        bne     @byte
        lda     ptr+1
        cmp     stop+1
        beq     @done
@byte:  asl     sum             ; sum = sum rotated left one bit, eor byte
        rol     sum+1
        lda     sum
        adc     #0
        eor     (ptr),y
        sta     sum
        iny
        bne     :+
        inc     ptr+1
:       cpy     stop
        bne     @byte
        lda     ptr+1
        cmp     stop+1
        bne     @byte
@done:  inx
        inx
        cpx     #2*SEAL_CONSTANT
        bne     :+
        lda     _seal_all
        beq     @end
:       cpx     #2*SEAL_REGIONS
        bne     @region
@end:   rts

; Linked right before the decrunchers: marks where their code and tables
; begin (tail.s marks where they end).
        .code
before_decrunchers_code:
        .bss
before_decrunchers_bss:
