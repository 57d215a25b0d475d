; The drives, through the KERNAL only: their command channels, status
; lines and commands, and files opened by name.

        .include "tvjoin.inc"

STATUS_MAX = 40

        .bss
status_line:    .res STATUS_MAX ; the last status line read, without its CR
status_length:  .res 1
status_code:    .res 1          ; its number: 0 to 19 are no errors
name_buffer:    .res 24         ; a file name or command
name_length:    .res 1

        .code

; Prints "DRIVE A" for the drive number in A.
.macro  print_drive
        pha
        jsr     print
        .byte   "DRIVE ", 0
        pla
        jsr     print_number_a
.endmacro

; Opens the command channels of both drives and reads their status lines,
; so that a drive that is not there shows now. Carry set when one is
; missing: the screen says which, and both channels are closed again.
open_command_channels:
        lda     #0
        sta     name_length
        lda     #LF_SOURCE_COMMAND
        ldx     source_device
        ldy     #15
        jsr     open_named
        lda     #LF_OUTPUT_COMMAND
        ldx     output_device
        ldy     #15
        jsr     open_named
        ldx     #LF_SOURCE_COMMAND
        jsr     read_status
        lda     source_device
        bcs     @absent
        ldx     #LF_OUTPUT_COMMAND
        jsr     read_status
        lda     output_device
        bcs     @absent
        rts
@absent:
        print_drive
        jsr     print
        .byte   " IS NOT PRESENT", KEY_RETURN, 0
        lda     #LF_SOURCE_COMMAND
        jsr     CLOSE
        lda     #LF_OUTPUT_COMMAND
        jsr     CLOSE
        sec
        rts

; Reads the status line of the drive whose command channel is file X into
; status_line and its number into status_code. Carry set when the drive
; does not answer.
read_status:
        lda     #0              ; CHRIN reads nothing while ST is set
        sta     STATUS
        jsr     CHKIN
        bcs     @absent
        ldy     #0
@char:  jsr     CHRIN
        cmp     #KEY_RETURN
        beq     @end
        cpy     #STATUS_MAX
        bcs     :+
        sta     status_line,y
        iny
:       jsr     READST
        beq     @char
@end:   sty     status_length
        jsr     CLRCHN
        lda     #99             ; a line too short to hold a number
        ldy     status_length
        cpy     #2
        bcc     @code
        lda     status_line
        and     #$0f
        asl     a
        sta     status_code
        asl     a
        asl     a
        adc     status_code
        sta     status_code
        lda     status_line+1
        and     #$0f
        adc     status_code
@code:  sta     status_code
        clc
        rts
@absent:
        jsr     CLRCHN
        sec
        rts

; Prints "DRIVE A: " and the last status line.
print_drive_status:
        print_drive
        jsr     print
        .byte   ": ", 0
        ldx     #0
:       cpx     status_length
        beq     :+
        lda     status_line,x
        jsr     print_char
        inx
        bne     :-
:       jmp     newline

; Sends the command in name_buffer to the drive whose command channel is
; file X, as PRINT# would. Carry set when the drive does not answer.
send_command:
        jsr     CHKOUT
        bcs     @done
        ldx     #0
:       cpx     name_length
        beq     :+
        lda     name_buffer,x
        jsr     CHROUT
        inx
        bne     :-
:       lda     #KEY_RETURN
        jsr     CHROUT
        jsr     CLRCHN
        clc
@done:  rts

; Opens file A on device X with secondary address Y and the name in
; name_buffer. Carry set (A = KERNAL error) when that fails.
open_named:
        jsr     SETLFS
        lda     name_length
        ldx     #<name_buffer
        ldy     #>name_buffer
        jsr     SETNAM
        jmp     OPEN
