; Screen output: texts, numbers, and the progress line that is drawn
; again in place while it is the last thing on the screen.

        .include "tvjoin.inc"

CURSOR_UP = $91

        .zeropage
text:           .res 2          ; the text being printed
number:         .res 4          ; a number to print (little-endian)

        .bss
progress_last:  .res 1          ; the progress line is the screen's last line
started:        .res 1          ; a digit other than 0 has been printed

        .code

; Prints the zero-terminated text that follows the jsr, and returns after
; it. Keeps X; changes A and Y.
print:
        pla
        sta     text
        pla
        sta     text+1
        jsr     print_text
        lda     text+1          ; text now points at the zero
        pha
        lda     text
        pha
        rts

; Prints from text+1 up to a zero byte; leaves text pointing at the zero.
print_text:
        inc     text
        bne     :+
        inc     text+1
:       ldy     #0
        lda     (text),y
        beq     @end
        jsr     print_char
        jmp     print_text
@end:   rts

; Prints A. Keeps X and Y.
print_char:
        pha
        lda     #0
        sta     progress_last
        pla
        jmp     CHROUT

newline:
        lda     #KEY_RETURN
        jmp     print_char

; Prints `number` (32 bits) in decimal, without leading zeros; clears it.
; Keeps X.
print_decimal:
        txa
        pha
        lda     #0
        sta     started
        ldx     #(powers_end - powers - 4)
@power: ldy     #'0'
@count: lda     number          ; number - power, kept only when >= 0
        sec
        sbc     powers,x
        pha
        lda     number+1
        sbc     powers+1,x
        pha
        lda     number+2
        sbc     powers+2,x
        pha
        lda     number+3
        sbc     powers+3,x
        bcc     @below
        sta     number+3
        pla
        sta     number+2
        pla
        sta     number+1
        pla
        sta     number
        iny
        bne     @count
@below: pla
        pla
        pla
        tya
        cpy     #'0'
        bne     @digit
        ldy     started
        beq     @next
@digit: jsr     print_char
        lda     #1
        sta     started
@next:  dex
        dex
        dex
        dex
        bpl     @power
        lda     number          ; the last digit, always printed
        ora     #'0'
        jsr     print_char
        lda     #0
        sta     number
        pla
        tax
        rts

; Prints A in decimal. Keeps X.
print_number_a:
        sta     number
        lda     #0
        sta     number+1
        sta     number+2
        sta     number+3
        jmp     print_decimal

; Prints "$" and the 16-bit number A (high), X (low) in hex.
print_hex16:
        pha
        lda     #'$'
        jsr     print_char
        pla
        jsr     print_hex8
        txa
print_hex8:
        nibbles @digit
@digit: cmp     #10
        bcc     :+
        adc     #'A' - '0' - 10 - 1
:       adc     #'0'
        jmp     print_char

; Draws the progress line, "N OF M BYTES WRITTEN", over the last one when
; nothing was printed since. N is output_count, M the set's length.
progress_line:
        lda     progress_last
        beq     :+
        lda     #CURSOR_UP
        jsr     CHROUT
:       jsr     print_count
        jsr     print
        .byte   " OF ", 0
        jsr     print_set_length
        jsr     print
        .byte   " BYTES WRITTEN", KEY_RETURN, 0
        lda     #1
        sta     progress_last
        rts

; Print output_count and set_length in decimal.
print_count:
        ldx     #3
:       lda     output_count,x
        sta     number,x
        dex
        bpl     :-
        jmp     print_decimal
print_set_length:
        ldx     #3
:       lda     set_length,x
        sta     number,x
        dex
        bpl     :-
        jmp     print_decimal

; Prints the name_length bytes of name_buffer.
print_name:
        ldx     #0
:       cpx     name_length
        beq     :+
        lda     name_buffer,x
        jsr     print_char
        inx
        bne     :-
:       rts

        .rodata
; 10^1 to 10^9, little-endian, smallest first (print_decimal walks down).
powers:
        .dword  10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000
powers_end:
