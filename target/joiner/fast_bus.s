; What the fast reading and the fast writing share: putting drive code into
; a drive, reading a drive's memory, and keeping the C64 quiet while the
; bus's timed transfers run.

        .include "tvjoin.inc"
        .include "fast.inc"

CHUNK = 32                      ; bytes of code per M-W
SCREEN_CONTROL = $D011
SCREEN_ON = $10
RASTER  = $D012
SPRITES = $D015
KEY_COLUMNS = $DC00
KEY_ROWS = $DC01
STOP_COLUMN = $7F               ; RUN/STOP: column 7, row 7
KEY_COUNT = $C6                 ; the KERNAL's keyboard buffer
KEY_BUFFER = $0277
JIFFY   = $A2

        .bss
upload_to:      .res 2
upload_size:    .res 2
upload_channel: .res 1
chunk_left:     .res 1
drive_bytes:    .res 4          ; what read_drive_memory read
saved_control:  .res 1
saved_sprites:  .res 1
saved_columns:  .res 1

        .code

; Puts upload_size bytes from upload_from into the drive whose command
; channel is file Y, at X (high), A (low), CHUNK bytes per M-W.
upload_code:
        sta     upload_to
        stx     upload_to+1
        sty     upload_channel
upload_chunk:
        ldx     upload_channel
        jsr     CHKOUT
        lda     #'M'
        jsr     CHROUT
        lda     #'-'
        jsr     CHROUT
        lda     #'W'
        jsr     CHROUT
        lda     upload_to
        jsr     CHROUT
        lda     upload_to+1
        jsr     CHROUT
        ldx     #CHUNK          ; this chunk: CHUNK bytes, or what is left
        lda     upload_size+1
        bne     :+
        cpx     upload_size
        bcc     :+
        ldx     upload_size
:       stx     chunk_left
        txa
        jsr     CHROUT
        ldy     #0
upload_load:
        lda     $ffff,y         ; (upload_from)
        jsr     CHROUT
        iny
        cpy     chunk_left
        bne     upload_load
        lda     #KEY_RETURN     ; the DOS drops a CR at a command's end,
        jsr     CHROUT          ; this one and not a byte of the code
        jsr     CLRCHN
        lda     upload_load+1
        clc
        adc     chunk_left
        sta     upload_load+1
        bcc     :+
        inc     upload_load+2
:       lda     upload_to
        clc
        adc     chunk_left
        sta     upload_to
        bcc     :+
        inc     upload_to+1
:       lda     upload_size
        sec
        sbc     chunk_left
        sta     upload_size
        bcs     :+
        dec     upload_size+1
:       ora     upload_size+1
        bne     upload_chunk
        rts
upload_from = upload_load + 1

; Starts the code at X (high), A (low) in the drive whose command channel
; is file Y (M-E); it runs from the unlisten on.
execute_code:
        sta     memory_execute+3
        stx     memory_execute+4
        tya
        tax
        jsr     CHKOUT
        ldx     #0
:       lda     memory_execute,x
        jsr     CHROUT
        inx
        cpx     #5
        bne     :-
        jmp     CLRCHN

; After RUN/STOP while a drive's code ran: the drive whose command channel
; is file X gets UI (its code ends at the command's ATN, the drive starts
; afresh), a second to do so, and the join ends.
reset_and_give_up:
        stx     upload_channel
        lda     #'U'
        sta     name_buffer
        lda     #'I'
        sta     name_buffer+1
        lda     #2
        sta     name_length
        jsr     send_command
        ldx     #60
:       lda     JIFFY
:       cmp     JIFFY
        beq     :-
        dex
        bne     :--
        ldx     upload_channel
        jsr     read_status
        jmp     give_up

; drive_bytes = the four bytes at X (high), A (low) in the drive whose
; command channel is file Y (M-R). A drive that does not know M-R answers
; with its status line instead.
read_drive_memory:
        sta     memory_read+3
        stx     memory_read+4
        sty     upload_channel
        tya
        tax
        jsr     CHKOUT
        bcs     @none
        ldx     #0
:       lda     memory_read,x
        jsr     CHROUT
        inx
        cpx     #6
        bne     :-
        jsr     CLRCHN
        lda     #0
        sta     STATUS
        ldx     upload_channel
        jsr     CHKIN
        bcs     @none
        ldx     #0
:       jsr     CHRIN
        sta     drive_bytes,x
        inx
        cpx     #4
        bne     :-
@none:  jmp     CLRCHN

; For a timed transfer: the screen blanked and the sprites off (so that the
; video chip takes no cycles from the C64), the keyboard's RUN/STOP row
; readable, interrupts off, from a frame's bottom on.
bus_quiet:
        lda     SCREEN_CONTROL
        and     #$7f
        sta     saved_control
        and     #<~SCREEN_ON
        sta     SCREEN_CONTROL
        lda     SPRITES
        sta     saved_sprites
        lda     #0
        sta     SPRITES
        lda     KEY_COLUMNS
        sta     saved_columns
        lda     #STOP_COLUMN
        sta     KEY_COLUMNS
        sei
:       lda     RASTER          ; below the last text line: from the next
        cmp     #$fb            ; frame on the screen takes no cycles
        bne     :-
        rts

; Carry set when RUN/STOP is down (bus_quiet set the keyboard's column)
; or waits in the keyboard buffer, where a program may have put it; the
; buffer is emptied then.
stop_pressed:
        lda     KEY_ROWS
        bpl     @stop
        lda     KEY_COUNT
        beq     @no
        lda     KEY_BUFFER
        cmp     #KEY_STOP
        bne     @no
        lda     #0
        sta     KEY_COUNT
@stop:  sec
        rts
@no:    clc
        rts

; The screen, the sprites, the keyboard and the interrupts as before.
bus_loud:
        cli
        lda     saved_columns
        sta     KEY_COLUMNS
        lda     saved_sprites
        sta     SPRITES
        lda     saved_control
        sta     SCREEN_CONTROL
        rts

        .data
memory_read:    .byte   "M-R", 0, 0, 4
memory_execute: .byte   "M-E", 0, 0
