; The questions at the start, each with its default ready to edit, and the
; keyboard waits. RETURN takes what is shown, DEL takes back a character,
; RUN/STOP gives up.

        .include "tvjoin.inc"
        .include "fast.inc"

        .export base_is_preset
        .import preset_base, preset_base_length

RVS_ON      = $12
RVS_OFF     = $92
CURSOR_LEFT = $9D
DRIVE_MIN   = 8
DRIVE_MAX   = 30

        .bss
field:          .res NAME_MAX   ; the answer being edited
field_length:   .res 1
field_max:      .res 1
base_is_preset: .res 1          ; the base name is the one TVJOIN came with

        .code

ask_settings:
@base:  jsr     print
        .byte   "BASE NAME: ", 0
        ldx     base_length
        beq     :++
:       lda     base_name-1,x
        sta     field-1,x
        dex
        bne     :-
:       lda     base_length
        ldx     #BASE_MAX
        jsr     edit
        ldx     field_length
        beq     @base
        stx     base_length
:       lda     field-1,x
        sta     base_name-1,x
        dex
        bne     :-
        jsr     compare_preset

@source:
        jsr     print
        .byte   "SOURCE DRIVE: ", 0
        lda     source_device
        jsr     edit_drive
        bcs     @source
        sta     source_device

@fast:  jsr     print           ; no: the KERNAL reads the parts anyway
        .byte   "FAST DRIVE CODE (Y/N): ", 0
        lda     #'N'
        ldx     fast_wanted
        beq     :+
        lda     #'Y'
:       sta     field
        lda     #1
        tax
        jsr     edit
        ldx     field_length
        beq     @fast
        ldx     #0
        lda     field
        cmp     #'N'
        beq     :+
        inx
        cmp     #'Y'
        bne     @fast
:       stx     fast_wanted

@output:
        jsr     print
        .byte   "OUTPUT DRIVE: ", 0
        lda     output_device
        jsr     edit_drive
        bcs     @output
        cmp     source_device
        bne     :+
        jsr     print
        .byte   "THE OUTPUT NEEDS A DRIVE OF ITS OWN", KEY_RETURN, 0
        jmp     @output
:       sta     output_device

        ; A new base name brings its own output name.
        lda     base_is_preset
        bne     @name
        ldx     base_length
        stx     output_length
:       lda     base_name-1,x
        sta     output_name-1,x
        dex
        bne     :-
@name:  jsr     print
        .byte   "OUTPUT FILE: ", 0
        ldx     output_length
        beq     :++
:       lda     output_name-1,x
        sta     field-1,x
        dex
        bne     :-
:       lda     output_length
        ldx     #NAME_MAX
        jsr     edit
        ldx     field_length
        beq     @name
        stx     output_length
:       lda     field-1,x
        sta     output_name-1,x
        dex
        bne     :-
        rts

; base_is_preset = the base name is the preset one.
compare_preset:
        lda     #0
        sta     base_is_preset
        ldx     base_length
        cpx     preset_base_length
        bne     @done
:       lda     base_name-1,x
        cmp     preset_base-1,x
        bne     @done
        dex
        bne     :-
        inc     base_is_preset
@done:  rts

; Edits a drive number shown as A. Returns it in A with carry clear, or
; carry set when the answer is no drive number.
edit_drive:
        ldx     #0
        cmp     #10
        bcc     @ones
        ldy     #'0'
:       iny
        sbc     #10
        cmp     #10
        bcs     :-
        sty     field
        inx
@ones:  ora     #'0'
        sta     field,x
        inx
        txa
        ldx     #2
        jsr     edit
        lda     #0
        ldx     #0
@digit: cpx     field_length
        beq     @range
        ldy     field,x
        cpy     #'0'
        bcc     @bad
        cpy     #'9'+1
        bcs     @bad
        asl     a               ; A * 10 + digit
        sta     number
        asl     a
        asl     a
        adc     number
        sta     number
        tya
        and     #$0f
        adc     number
        inx
        bne     @digit
@range: cmp     #DRIVE_MIN
        bcc     @bad
        cmp     #DRIVE_MAX+1
        bcs     @bad
        rts
@bad:   jsr     print
        .byte   "DRIVES ARE 8 TO 30", KEY_RETURN, 0
        sec
        rts

; Line editor over `field`: A = the length of its default, X = the most
; characters it takes. Leaves the answer in field and field_length and
; ends the line.
edit:
        sta     field_length
        stx     field_max
        ldx     #0
@show:  cpx     field_length
        beq     @cursor
        lda     field,x
        jsr     print_char
        inx
        bne     @show
@cursor:
        jsr     draw_cursor
@key:   jsr     get_key
        cmp     #KEY_RETURN
        beq     @return
        cmp     #KEY_STOP
        beq     @stop
        cmp     #KEY_DEL
        beq     @delete
        cmp     #' '
        bcc     @key
        cmp     #'_'+1
        bcs     @key
        ldx     field_length
        cpx     field_max
        bcs     @key
        sta     field,x
        inc     field_length
        jsr     print_char
        jmp     @cursor
@delete:
        ldx     field_length
        beq     @key
        dec     field_length
        lda     #' '            ; off with the cursor, back onto the character
        jsr     print_char
        lda     #CURSOR_LEFT
        jsr     print_char
        lda     #CURSOR_LEFT
        jsr     print_char
        jmp     @cursor
@return:
        lda     #' '
        jsr     print_char
        jmp     newline
@stop:  jsr     newline
        jmp     give_up

; A reversed space under the cursor: GETIN shows none of its own.
draw_cursor:
        lda     #RVS_ON
        jsr     print_char
        lda     #' '
        jsr     print_char
        lda     #RVS_OFF
        jsr     print_char
        lda     #CURSOR_LEFT
        jmp     print_char

; The next key pressed, in A.
get_key:
        jsr     GETIN
        cmp     #0
        beq     get_key
        rts

; Waits for RETURN (or RUN/STOP, which gives up).
wait_for_return:
        jsr     print
        .byte   "PRESS RETURN (RUN/STOP GIVES UP)", KEY_RETURN, 0
:       jsr     get_key
        cmp     #KEY_STOP
        bne     :+
        jmp     give_up
:       cmp     #KEY_RETURN
        bne     :--
        rts
