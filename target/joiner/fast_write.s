; Writing the output through TVJOIN's drive code (drive_write.inc), when
; the output drive is a 1541, a 1571 in its 1541 mode or a 1581.
;
; The DOS makes the file: the KERNAL opens it for writing (so that a name
; already there is refused as always) and closes it at once, which leaves
; a closed, empty file of one block. TVJOIN then reads the BAM and the
; file's directory entry with U1, and from there on chooses the blocks
; itself, as the DOS would: the file's first block, then on along the
; track (`interleave` sectors on), then the next track away from the
; directory. The output's bytes go into blocks of 254 in memory
; ($A000-$BFFF, under BASIC's ROM); when WRITE_SLOTS are full, a run of the
; drive code writes them. At the close the last run writes the last
; blocks; the BAM and the directory block with the file's block count go
; through the DOS (U2: on a 1581 a write job of the drive code's own put
; the BAM's block 40/1 at 40/21, the DOS holding that track), and the
; drive is initialized so that its DOS reads them afresh. A join that
; fails before the BAM is written rewrites the first block as the empty
; file's (U2), so that the DOS's scratch frees just that block.
;
; A byte over the bus: the drive pulls DATA low when it is ready; the C64
; pulls CLK low, and 22, 42, 62 and 82 cycles later puts two bits of the
; byte on CLK and DATA (a 1 pulls the line low), then lets both go at 102.
; The bits go as the drive's reads shift them into place (drive_write.inc):
; the four tables at PAIRS give each pair's value of $DD00 for each byte.
; The C64 is the only one that counts cycles: interrupts are off and the
; screen is blanked during a run.

        .include "tvjoin.inc"
        .include "fast.inc"
        .include "drive_code.inc"

        .import write1541_code, write1541_size, write1581_code, write1581_size

WRITE_SLOTS = 32                ; blocks in memory before a run writes them
SLOT_PAGE = $A0                 ; their pages: $A000-$BFFF
PAIRS   = $C000                 ; for each byte, $DD00's value for each pair
BAM_PAGE = $C4                  ; the BAM's blocks ($C400, and $C500 for a 1581)
DIRECTORY = $C600               ; the block that holds the file's entry
LF_BLOCK = 4                    ; a buffer channel, for U1 and U2

PORT    = $DD00                 ; CIA 2 port A: bit 4 CLK out, 5 DATA out,
                                ; 7 DATA in; bits 0-2 kept as they are
CLK_OUT = $10
MEMORY_MAP = $01                ; the processor port
OUTPUT_DEVICE = $9A             ; the KERNAL's current output device
SCREEN  = 3
BASIC_OFF = $fe                 ; and-mask: RAM at $A000-$BFFF

ENTRY_TYPE = 2                  ; in a directory entry (32 bytes, the
ENTRY_TRACK = 3                 ; first two of the block its link)
ENTRY_SECTOR = 4
ENTRY_NAME = 5
ENTRY_BLOCKS = 30
TYPE_SEQ_CLOSED = $81

; Sends byte X to the drive (see the top), `first` being the first of the
; instructions that fill the 14 cycles after the start (the block loop's
; iny, or a nop). From the start (CLK low) on, every cycle is counted.
.macro  send_timed first
        lda     line_start
        bit     PORT            ; the drive ready: DATA low
        bpl     :+
        jsr     wait_ready
:       sta     PORT            ; start: cycle 0
        first
        .repeat 6
        nop
        .endrepeat
        lda     PAIRS,x         ; + 15
        sta     PORT            ; + 22
        .repeat 6
        nop
        .endrepeat
        lda     PAIRS + $100,x
        sta     PORT            ; + 42
        .repeat 6
        nop
        .endrepeat
        lda     PAIRS + $200,x
        sta     PORT            ; + 62
        .repeat 6
        nop
        .endrepeat
        lda     PAIRS + $300,x
        sta     PORT            ; + 82
        .repeat 6
        nop
        .endrepeat
        lda     line_base
        sta     PORT            ; + 102: let go
.endmacro

        .zeropage
bam_entry:      .res 2          ; the BAM's bytes of a track

        .bss
fast_output:    .res 1          ; the output goes through the drive code
bam_written:    .res 1          ; the file's BAM and entry are on the disk
block_pos:      .res 1          ; the next byte's place in the block (0: none)
slot_count:     .res 1          ; blocks in memory
slot_tracks:    .res WRITE_SLOTS ; each block's place on the disk
slot_sectors:   .res WRITE_SLOTS
slot_pages:     .res WRITE_SLOTS ; and in memory
cur_track:      .res 1          ; the block being filled
cur_sector:     .res 1
first_track:    .res 1          ; the file's first block, the DOS's choice
first_sector:   .res 1
file_blocks:    .res 2
entry:          .res 1          ; the entry's place in DIRECTORY
entry_track:    .res 1          ; and the block that holds it
entry_sector:   .res 1
try_track:      .res 1
try_sector:     .res 1
tracks_tried:   .res 1
sectors_here:   .res 1
line_base:      .res 1          ; $DD00 with CLK and DATA let go
line_start:     .res 1          ; and with CLK low
put_a:          .res 1
put_y:          .res 1
slot:           .res 1
keep_x:         .res 1
digit:          .res 1
command_track:  .res 1
command_sector: .res 1
; The disk's geometry, from `geometry`.
directory_track: .res 1
directory_sector: .res 1
interleave:     .res 1
last_track:     .res 1
bam_blocks:     .res 1          ; 1 (1541) or 2 (1581)
bam_sector:     .res 1          ; the first
write_length:   .res 1          ; bytes write_block sends (0: 256)

        .data
; Each output byte goes through here: the KERNAL's CHROUT, or fast_put.
output_byte:
        jmp     CHROUT

        .code

; Builds the tables at PAIRS for the bits $DD00 shows now (the video
; bank, the RS-232 line): pair n of byte b puts bit 0, 1, 4 or 5 on DATA
; and bit 2, 3, 6 or 7 on CLK.
fast_write_prepare:
        lda     PORT
        and     #$07
        sta     line_base
        ora     #CLK_OUT
        sta     line_start
        ldx     #0
@byte:  txa
        jsr     @pair
        sta     PAIRS,x
        txa
        lsr     a
        jsr     @pair
        sta     PAIRS + $100,x
        txa
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        jsr     @pair
        sta     PAIRS + $200,x
        txa
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        jsr     @pair
        sta     PAIRS + $300,x
        inx
        bne     @byte
        rts
@pair:  and     #$05            ; bit 0: DATA, bit 2: CLK
        tay
        lda     pair_lines,y
        ora     line_base
        rts

; After the KERNAL opened the output: closes it empty, reads the BAM and
; the entry, puts the drive code into the drive. Carry set when the drive
; refused something (said on the screen); output_is_open is set.
fast_write_open:
        jsr     CLRCHN
        lda     #LF_OUTPUT
        jsr     CLOSE
        jsr     output_failed
        bcs     @refused
        jsr     geometry
        jsr     open_block_channel
        jsr     read_bam
        bcs     @other
        jsr     find_entry
        bcs     @other
        lda     #LF_BLOCK
        jsr     CLOSE
        jsr     upload
        lda     #1
        sta     fast_output
        lda     #0
        sta     bam_written
        sta     block_pos
        sta     slot_count
        sta     file_blocks
        sta     file_blocks+1
        lda     #<fast_put
        sta     output_byte+1
        lda     #>fast_put
        sta     output_byte+2
        clc
        rts
@other: ; A disk this code does not know (or a drive error): the
        ; empty file goes, and the KERNAL writes it after all.
        lda     #LF_BLOCK
        jsr     CLOSE
        jsr     scratch_output
        lda     #FAST_NONE
        sta     write_kind
        jsr     print
        .byte   "THE OUTPUT DISK IS WRITTEN BY THE KERNAL", KEY_RETURN, 0
        jmp     open_output
@refused:
        rts                     ; (carry set)

; The disk's layout for write_kind.
geometry:
        ldx     #0
        lda     write_kind
        cmp     #FAST_1581
        bne     :+
        ldx     #6
:       ldy     #0
:       lda     geometries,x
        sta     directory_track,y
        inx
        iny
        cpy     #6
        bne     :-
        rts

; Opens the buffer channel for U1 and U2.
open_block_channel:
        lda     #'#'
        sta     name_buffer
        lda     #1
        sta     name_length
        lda     #LF_BLOCK
        ldx     output_device
        ldy     #LF_BLOCK
        jmp     open_named

; The BAM's blocks into BAM_PAGE on; carry set unless they look as the DOS
; writes them (the link, and the format's letter).
read_bam:
        lda     #BAM_PAGE
        sta     block_page
        lda     directory_track
        ldx     bam_sector
        jsr     read_block
        bcs     @done
        lda     BAM_PAGE * 256 + 2
        ldx     write_kind
        cmp     bam_letters - 1,x
        bne     @no
        lda     bam_blocks
        cmp     #1
        beq     @ok
        inc     block_page
        lda     directory_track
        ldx     bam_sector
        inx
        jsr     read_block
        bcs     @done
@ok:    clc
        rts
@no:    sec
@done:  rts

; Finds the output's entry in the directory (a closed SEQ file of the
; output's name): entry, entry_track, entry_sector, and the first block.
find_entry:
        lda     #>DIRECTORY
        sta     block_page
        lda     directory_track
        ldx     directory_sector
@block: sta     entry_track
        stx     entry_sector
        jsr     read_block
        bcs     @done
        ldx     #0
@entry: stx     entry
        lda     DIRECTORY + ENTRY_TYPE,x
        cmp     #TYPE_SEQ_CLOSED
        bne     @next
        ldy     #0
:       lda     #$a0
        cpy     output_length
        bcs     :+
        lda     output_name,y
:       cmp     DIRECTORY + ENTRY_NAME,x
        bne     @next
        inx
        iny
        cpy     #NAME_MAX
        bne     :--
        ldx     entry
        lda     DIRECTORY + ENTRY_TRACK,x
        sta     first_track
        lda     DIRECTORY + ENTRY_SECTOR,x
        sta     first_sector
        clc
        rts
@next:  lda     entry
        clc
        adc     #32
        tax
        bcc     @entry
        ldx     DIRECTORY + 1
        lda     DIRECTORY
        bne     @block
        sec
@done:  rts

; Reads block A (track), X (sector) with U1 into the page block_page.
; Carry set (the status shown) on an error.
read_block:
        ldy     #'1'
        jsr     block_command
        bcs     read_done
        ldx     #LF_BLOCK
        jsr     CHKIN
        ldy     #0
:       jsr     CHRIN
read_store:
        sta     $ff00,y
        iny
        bne     :-
        jsr     CLRCHN
        clc
read_done:
        rts
block_page = read_store + 2

; Sends "UY 4 0 A X" (U1 reads the block into the channel's buffer, U2
; writes it) and reads the status: carry set, and shown, on an error.
block_command:
        sta     command_track
        stx     command_sector
        lda     #'U'
        sta     name_buffer
        sty     name_buffer+1
        lda     #2
        sta     name_length
        lda     #LF_BLOCK
        jsr     append_number
        lda     #0
        jsr     append_number
        lda     command_track
        jsr     append_number
        lda     command_sector
        jsr     append_number
        ldx     #LF_OUTPUT_COMMAND
        jsr     send_command
        jmp     output_failed

; Appends " " and the decimal digits of A to name_buffer.
append_number:
        ldy     name_length
        pha
        lda     #' '
        sta     name_buffer,y
        iny
        sty     name_length     ; (a digit before Y: no more leading zeros)
        pla
        ldx     #100
        jsr     @digit
        ldx     #10
        jsr     @digit
        ora     #'0'
        sta     name_buffer,y
        iny
        sty     name_length
        rts
@digit: stx     digit
        ldx     #'0' - 1
:       inx
        sec
        sbc     digit
        bcs     :-
        adc     digit
        cpx     #'0'
        bne     :+
        cpy     name_length
        beq     @skip
:       pha
        txa
        sta     name_buffer,y
        pla
        iny
@skip:  rts

; The drive code for write_kind into the output drive.
upload:
        ldx     #0
        lda     write_kind
        cmp     #FAST_1581
        bne     :+
        ldx     #4
:       ldy     #0
:       lda     write_codes,x
        sta     upload_from,y
        lda     write_codes+2,x
        sta     upload_size,y
        inx
        iny
        cpy     #2
        bne     :-
        lda     #<WRITE_CODE_START
        ldx     #>WRITE_CODE_START
        ldy     #LF_OUTPUT_COMMAND
        jmp     upload_code

; The next byte of the file into its block. Keeps Y.
fast_put:
        ldx     block_pos
        beq     put_block
put_store:
        sta     $ff00,x         ; (the block's page)
        inx
        stx     block_pos       ; (0 when the block is full)
        rts
put_block:
        sta     put_a
        sty     put_y
        jsr     start_block
        ldy     put_y
        lda     put_a
        ldx     #2
        bne     put_store
block_store = put_store + 2

; Gives the file its next block: the first is the DOS's, each other the
; next free one, which the block before links to. A full memory is
; written first.
start_block:
        lda     file_blocks
        ora     file_blocks+1
        bne     :+
        lda     first_track
        sta     cur_track
        lda     first_sector
        sta     cur_sector
        jmp     @slot
:       jsr     allocate
        bcc     :+
        jmp     disk_full
:       ldx     slot_count
        lda     slot_pages-1,x  ; the block before links to this one
        sta     @link+2
        sta     @link2+2
        lda     cur_track
@link:  sta     $ff00
        lda     cur_sector
@link2: sta     $ff01
        cpx     #WRITE_SLOTS
        bne     @slot
        jsr     write_slots
@slot:  ldx     slot_count
        lda     cur_track
        sta     slot_tracks,x
        lda     cur_sector
        sta     slot_sectors,x
        txa
        clc
        adc     #SLOT_PAGE
        sta     slot_pages,x
        sta     block_store
        inc     slot_count
        inc     file_blocks
        bne     :+
        inc     file_blocks+1
:       rts

disk_full:
        jsr     print
        .byte   "DRIVE ", 0
        lda     output_device
        jsr     print_number_a
        jsr     print
        .byte   ": 72,DISK FULL", KEY_RETURN, "WRITE ERROR", 0
        jmp     fail_at_part

; The next free block after cur_track, cur_sector, taken from the BAM:
; on the same track `interleave` sectors on, else on the next track away
; from the directory (past the edge: on the directory's other side).
; Carry set when the disk is full.
allocate:
        lda     cur_track
        sta     try_track
        lda     #0
        sta     tracks_tried
        lda     cur_sector
        clc
        adc     interleave
@track: sta     try_sector
        jsr     track_entry
        ldy     #0
        lda     (bam_entry),y
        beq     @next_track
        lda     try_sector
:       cmp     sectors_here
        bcc     :+
        sbc     sectors_here
        bcs     :-
:       sta     try_sector
        ldx     sectors_here
@look:  jsr     sector_bit
        and     (bam_entry),y
        bne     @take
        ldy     try_sector
        iny
        cpy     sectors_here
        bcc     :+
        ldy     #0
:       sty     try_sector
        dex
        bne     @look
@next_track:
        inc     tracks_tried
        lda     tracks_tried
        cmp     last_track      ; every track tried
        bcs     @full
        lda     try_track
        cmp     directory_track
        bcs     @up             ; (never equal)
        sbc     #0              ; below: one down (carry clear: - 1)
        bne     @set
        ldx     directory_track ; past track 1: on above the directory
        inx
        txa
        bne     @set
@up:    adc     #0              ; above: one up (carry set: + 1)
        cmp     last_track
        bcc     @set
        beq     @set
        ldx     directory_track ; past the last: on below the directory
        dex
        txa
@set:   sta     try_track
        lda     #0
        jmp     @track
@take:  jsr     sector_bit      ; taken: its bit cleared, the count less
        eor     #$ff
        and     (bam_entry),y
        sta     (bam_entry),y
        ldy     #0
        lda     (bam_entry),y
        sec
        sbc     #1
        sta     (bam_entry),y
        lda     try_track
        sta     cur_track
        lda     try_sector
        sta     cur_sector
        clc
        rts
@full:  sec
        rts

; bam_entry = the BAM's entry of try_track (its free count, then a bit
; per sector, set when free); sectors_here = the track's sectors. Keeps X.
track_entry:
        lda     try_track
        ldy     write_kind
        cpy     #FAST_1581
        beq     @1581
        asl     a               ; 1541: 4 bytes a track from offset 4
        asl     a
        sta     bam_entry
        lda     #BAM_PAGE
        sta     bam_entry+1
        ldy     #3
        lda     try_track
:       cmp     zone_first,y
        bcs     :+
        dey
        bne     :-
:       lda     zone_sectors,y
        sta     sectors_here
        rts
@1581:  ldy     #BAM_PAGE       ; 1581: 6 bytes a track from offset 16, in
        cmp     #41             ; two blocks of 40 tracks
        bcc     :+
        sbc     #40
        iny
:       sta     bam_entry
        asl     a
        adc     bam_entry       ; 3 t
        asl     a               ; 6 t
        adc     #16 - 6
        sta     bam_entry
        sty     bam_entry+1
        lda     #40
        sta     sectors_here
        rts

; A = the bit of try_sector in its BAM byte, Y = that byte's offset in the
; entry. Keeps X.
sector_bit:
        lda     try_sector
        lsr     a
        lsr     a
        lsr     a
        tay
        iny
        lda     try_sector
        and     #7
        stx     keep_x
        tax
        lda     bits,x
        ldx     keep_x
        rts

; Writes the blocks in memory with a run of the drive code, and finds out
; whether the drive wrote them all.
write_slots:
        jsr     run_start
        ldx     #0
@slot:  stx     slot
        lda     slot_pages,x
        sta     @load+2
        lda     #WRITE_BLOCK
        jsr     send_byte
        ldx     slot
        lda     slot_tracks,x
        jsr     send_byte
        ldx     slot
        lda     slot_sectors,x
        jsr     send_byte
        ldy     #0
@load:  ldx     $ff00,y         ; (the block's page)
        send_timed iny
        cpy     #0
        bne     @load
        ldx     slot
        inx
        cpx     slot_count
        bne     @slot
        lda     #0
        sta     slot_count
        jmp     run_end

; Starts the drive code and makes the bus quiet for the run.
run_start:
        lda     #<WRITE_SESSION
        ldx     #>WRITE_SESSION
        ldy     #LF_OUTPUT_COMMAND
        jsr     execute_code
        lda     output_device   ; the output is the drive's while it writes,
        sta     OUTPUT_DEVICE   ; as with the KERNAL's writes
        jsr     bus_quiet
        lda     MEMORY_MAP
        and     #BASIC_OFF
        sta     MEMORY_MAP
        rts

; Ends the run: the drive says when its jobs are done, the screen comes
; back, and the drive's first error (if any) ends the join.
run_end:
        lda     #WRITE_END
        jsr     send_byte
:       bit     PORT            ; the drive's jobs done: DATA low
        bpl     :+
        jsr     stop_pressed
        bcc     :-
        jmp     stopped
:       bit     PORT            ; and let go
        bmi     :+
        jsr     stop_pressed
        bcc     :-
        jmp     stopped
:
        jsr     run_over
        lda     #<WRITE_STATUS
        ldx     #>WRITE_STATUS
        ldy     #LF_OUTPUT_COMMAND
        jsr     read_drive_memory
        lda     drive_bytes
        bne     :+
        rts
:       jsr     print
        .byte   "DRIVE ", 0
        lda     output_device
        jsr     print_number_a
        jsr     print
        .byte   ": ", 0
        lda     drive_bytes
        jsr     print_number_a
        ldx     #0
        lda     drive_bytes
        cmp     #26
        bne     :+
        ldx     #text_protect - text_write
:       cmp     #74
        bne     :+
        ldx     #text_not_ready - text_write
:       lda     text_write,x
        beq     :+
        jsr     print_char
        inx
        bne     :-
:       lda     drive_bytes+1
        jsr     print_number_a
        jsr     print
        .byte   ",", 0
        lda     drive_bytes+2
        jsr     print_number_a
        jsr     print
        .byte   KEY_RETURN, "WRITE ERROR", 0
        jmp     fail_at_part

; RUN/STOP while the drive does not answer: it is reset, and the join ends.
stopped:
        jsr     run_over
        ldx     #LF_OUTPUT_COMMAND
        jmp     reset_and_give_up

; BASIC, the screen and the KERNAL's output as before the run.
run_over:
        lda     MEMORY_MAP
        ora     #<~BASIC_OFF
        sta     MEMORY_MAP
        lda     #SCREEN
        sta     OUTPUT_DEVICE
        jmp     bus_loud

; Waits for the drive to be ready (DATA low) with A kept; RUN/STOP while
; it does not answer gives up.
wait_ready:
        pha
:       jsr     stop_pressed
        bcs     :+
        bit     PORT
        bmi     :-
        pla
        rts
:       jmp     stopped

; Sends byte A to the drive; keeps Y.
send_byte:
        tax
        send_timed nop
        rts

; Closes the output: its last block gets its length and the blocks in
; memory are written; then the BAM and the directory block with the file's
; block count go through the DOS (U2), and the drive is initialized so that
; its DOS reads them afresh. Carry set (the reason shown) on an error.
fast_write_close:
        lda     file_blocks     ; an empty file keeps its one block
        ora     file_blocks+1
        bne     :+
        jsr     start_block
        lda     #2
        sta     block_pos
:       ldx     slot_count
        lda     slot_pages-1,x
        sta     @link+2
        sta     @link2+2
        lda     #0
@link:  sta     $ff00
        lda     block_pos       ; the last byte's place (0: the block is full)
        sec
        sbc     #1
@link2: sta     $ff01
        jsr     write_slots
        ldx     entry
        lda     file_blocks
        sta     DIRECTORY + ENTRY_BLOCKS,x
        lda     file_blocks+1
        sta     DIRECTORY + ENTRY_BLOCKS + 1,x
        jsr     open_block_channel
        lda     #BAM_PAGE
        ldx     bam_sector
        jsr     write_bam_block
        bcs     @failed
        lda     bam_blocks
        cmp     #2
        bne     :+
        lda     #BAM_PAGE + 1
        ldx     bam_sector
        inx
        jsr     write_bam_block
        bcs     @failed
:       lda     #>DIRECTORY
        jsr     set_block_source
        lda     entry_track
        ldx     entry_sector
        jsr     write_block
        bcs     @failed
        lda     #1
        sta     bam_written
        lda     #LF_BLOCK
        jsr     CLOSE
        jsr     fast_write_reset
        lda     #'I'
        sta     name_buffer
        lda     #1
        sta     name_length
        ldx     #LF_OUTPUT_COMMAND
        jsr     send_command
        jmp     output_failed
@failed:
        lda     #LF_BLOCK
        jsr     CLOSE
        sec
        rts

; Writes the page A to the BAM's block X on the directory track.
write_bam_block:
        jsr     set_block_source
        lda     directory_track
; Writes write_length bytes from the block source to the start of block A
; (track), X (sector) through the buffer channel: B-P, the bytes, U2.
; Carry set (the status shown) on an error.
write_block:
        pha
        txa
        pha
        ldx     #0
:       lda     buffer_pointer,x
        sta     name_buffer,x
        inx
        cpx     #7
        bne     :-
        stx     name_length
        ldx     #LF_OUTPUT_COMMAND
        jsr     send_command
        ldx     #LF_BLOCK
        jsr     CHKOUT
        ldy     #0
block_source:
        lda     $ff00,y
        jsr     CHROUT
        iny
        cpy     write_length
        bne     block_source
        jsr     CLRCHN
        pla
        tax
        pla
        ldy     #'2'
        jmp     block_command

; The block source: the page A, 256 bytes.
set_block_source:
        sta     block_source+2
        lda     #0
        sta     block_source+1
        sta     write_length
        rts

; The output goes through the KERNAL.
fast_write_reset:
        lda     #0
        sta     fast_output
        lda     #<CHROUT
        sta     output_byte+1
        lda     #>CHROUT
        sta     output_byte+2
        rts

; Before the scratch of a failed join: unless the BAM is written, the first
; block is made the empty file's again (link 0, 1) with U2, so that the
; DOS's scratch follows no link into blocks its BAM does not hold.
fast_write_abandon:
        lda     fast_output
        beq     @done
        jsr     fast_write_reset
        lda     bam_written
        bne     @done
        jsr     open_block_channel
        lda     #<empty_link
        sta     block_source+1
        lda     #>empty_link
        sta     block_source+2
        lda     #2
        sta     write_length
        lda     first_track
        ldx     first_sector
        jsr     write_block
        lda     #LF_BLOCK
        jsr     CLOSE
@done:  rts

        .rodata
; directory track and sector, interleave, last track, BAM blocks and the
; first of them
geometries:
        .byte   18, 1, 10, 35, 1, 0     ; 1541
        .byte   40, 3, 1, 80, 2, 1      ; 1581
bam_letters:    .byte   'A', 'D'        ; the format's letter in the BAM
; The first track of each of a 1541's zones, and the zone's sectors.
zone_first:     .byte   1, 18, 25, 31
zone_sectors:   .byte   21, 19, 18, 17
bits:           .byte   $01, $02, $04, $08, $10, $20, $40, $80
; $DD00's CLK and DATA bits for a pair's two bits (bit 0: DATA, 2: CLK).
pair_lines:     .byte   0, $20, 0, 0, $10, $30
; Each drive's code and its size.
write_codes:    .word   write1541_code, write1541_size, write1581_code, write1581_size
buffer_pointer: .byte   "B-P 4 0"
empty_link:     .byte   0, 1            ; an empty file's block: no next, 1 byte
text_write:     .byte   ",WRITE ERROR,", 0
text_protect:   .byte   ",WRITE PROTECT ON,", 0
text_not_ready: .byte   ",DRIVE NOT READY,", 0
