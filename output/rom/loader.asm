; The cartridge loader: shows one picture on an MSX1, MSX2 or MSX2+ and keeps showing it.
;
; The MSX version byte of the main ROM (002Dh, 0 on an MSX1) says which video chip there is.
; An MSX1's TMS9918 has registers 0-7 only (a write to R#8 and up lands on R#0-7) and no
; palette: there the loader writes only R#0-7, no palette and no R#14, and sets R#1's 16 KB
; bit. A picture of a mode only an MSX2 has (flag bit 2) is not drawn on an MSX1: the screen
; is left blank in dark blue (backdrop colour 4), nothing else.
;
; Assembled with pasmo at 4000h. The ROM builder appends a parameter block right after the
; code (at the label params) and the picture's bytes after that:
;
;   params+0   flags: bit 0 = the ROM continues in 8000h-BFFFh (page 2 takes the slot of
;              page 1), bit 1 = ASCII16 mapper (the bank at 8000h-BFFFh is switched at 77FFh),
;              bit 2 = the mode needs an MSX2 (SCREEN5 and up)
;   params+1   the final value of R#1 (display on)
;   params+2   the address of the first picture byte (the data stream)
;   params+4   register count N, then N pairs (register number, value); R#9's bit 1 (50 Hz)
;              is taken from the machine (see write_mode_register)
;   then       32 bytes of palette (0RRR0BBB, 00000GGG per entry 0..15)
;   then       piece count (word), then per piece: R#14 value, address bits 7-0, address
;              bits 13-8 OR 40h, length (word, at most 4000h; a piece never crosses a
;              16 KB boundary of video memory). In the compressed variants a piece is one
;              compressed stream that stays inside one 64 KB of video memory; the length
;              word is the stream's address in 4000h-BFFFh instead, and with the mapper
;              bits 7-3 of the first byte name the bank shown at 8000h-BFFFh meanwhile.
;
; The data stream runs from its start through 7FFFh and on into 8000h-BFFFh; with the mapper
; it continues in banks 2, 3, ... of 8000h-BFFFh. A compressed stream is read where its piece
; says, and one in bank 2 or later lies inside that bank. Interrupts stay off from the first
; instruction on: an interrupt handler reading a status register between the two bytes of a
; port 99h sequence would break it. No BIOS routine is called.

VDP_DATA        equ 98h
VDP_CONTROL     equ 99h
VDP_PALETTE     equ 9Ah
PRIMARY_SLOTS   equ 0A8h
EXPTBL          equ 0FCC1h          ; bit 7 of each entry: that primary slot is expanded
SECONDARY_SLOTS equ 0FFFFh          ; read back inverted
; ASCII16: the bank shown at 8000h-BFFFh, switched anywhere in 7000h-77FFh. At 77FFh rather
; than 7000h: emulators and flash cartridge loaders that guess the mapper from the ROM's
; "ld (nnnn),a" instructions take 7000h for a Konami SCC MegaROM too, 77FFh only for ASCII16.
BANK_PAGE2      equ 77FFh
RG9SAV          equ 0FFE8h          ; the BIOS's copy of R#9
MSXVER          equ 002Dh           ; in the main ROM: 0 MSX1, 1 MSX2, 2 MSX2+, 3 turbo R
MSX1_PLAIN      equ 04h             ; the backdrop an MSX1 shows for an MSX2-only picture

; Work bytes in page 3 RAM; the loader never returns, so nothing of the BIOS is disturbed
; that matters afterwards.
flags           equ 0C000h
final_r1        equ 0C001h
bank            equ 0C002h
msx1            equ 0C003h          ; non-zero on an MSX1
stack_top       equ 0C100h
VRAM_A16        equ 0C004h          ; 0 or 4: bit 16 of the address the decoder writes at

        org 4000h
        db "AB"
        dw init
        dw 0, 0, 0
        ds 6, 0

init:
        di
        ld sp,stack_top
        ld a,(MSXVER)
        or a
        ld a,0
        jr nz,machine_known
        dec a                       ; FFh: an MSX1
machine_known:
        ld (msx1),a
        ld hl,params
        ld a,(hl)
        ld (flags),a
        ld c,a
        inc hl
        ld a,(msx1)
        or a
        ld a,(hl)
        jr z,final_r1_known
        or 80h                      ; the TMS9918's 16 KB video memory
        bit 2,c
        jp nz,msx1_plain
final_r1_known:
        ld (final_r1),a
        inc hl
        ; display off while video memory is written: the fastest access
        and 0BFh
        ld e,1
        call write_register
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        push de                     ; the data stream's start

        ld b,(hl)                   ; the mode's registers
        inc hl
registers:
        ld e,(hl)
        inc hl
        ld a,(hl)
        inc hl
        call write_mode_register
        djnz registers

        ld a,(msx1)
        or a
        jr z,palette
        ld bc,32                    ; an MSX1 has no palette: skipped
        add hl,bc
        jr palette_done
palette:
        xor a                       ; the palette, from entry 0
        ld e,16
        call write_register
        ld bc,32 * 256 + VDP_PALETTE
        otir
palette_done:

        ld a,(flags)
        bit 0,a
        call nz,select_page2
        ld a,(flags)
        bit 1,a
        jr z,pieces_start
        ld a,1
        ld (bank),a
        ld (BANK_PAGE2),a

pieces_start:
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        push hl
        pop ix                      ; IX: the piece table
        pop hl                      ; HL: the data stream
piece_loop:
        ld a,d
        or e
        jr z,finished
        push de
        if defined DECODER
        ld a,(flags)                ; a compressed piece: with the mapper, its stream's bank
        bit 1,a                     ; at 8000h-BFFFh (bits 7-3)
        jr z,piece_in_place
        ld a,(ix+0)
        rrca
        rrca
        rrca
        and 1Fh
        ld (BANK_PAGE2),a
piece_in_place:
        ld a,(ix+0)
        and 04h
        ld (VRAM_A16),a             ; bit 16 of its address, for the decoder
        ld a,(ix+0)                 ; DE = bits 15-0 of its address
        rrca
        rrca
        and 0C0h
        ld d,a
        ld a,(ix+2)
        and 3Fh
        or d
        ld d,a
        ld e,(ix+1)
        ld l,(ix+3)                 ; HL = its stream
        ld h,(ix+4)
        ld bc,5
        add ix,bc
        push ix
        call decode
        pop ix
        else
        ld a,(msx1)
        or a
        jr nz,piece_address         ; no R#14 on an MSX1 (the writes would reach R#6)
        ld a,(ix+0)
        ld e,14
        call write_register
piece_address:
        ld a,(ix+1)
        out (VDP_CONTROL),a
        ld a,(ix+2)
        out (VDP_CONTROL),a
        ld e,(ix+3)
        ld d,(ix+4)
        ld bc,5
        add ix,bc
        call copy
        endif
        pop de
        dec de
        jr piece_loop

finished:
        ld a,(final_r1)
        ld e,1
        call write_register
forever:
        jr forever

; An MSX2-only picture on an MSX1: the display blanked (16 KB, no interrupts), the backdrop
; dark blue.
msx1_plain:
        ld a,MSX1_PLAIN
        ld e,7
        call write_register
        ld a,80h
        ld e,1
        call write_register
        jr forever

; Never run: sixteen more bank writes for the emulators and loaders that guess the mapper by
; counting "ld (nnnn),a" by address, so that picture bytes which happen to read as another
; mapper's writes (32h 00h 50h, 32h 00h 80h, ...) cannot outvote the two above.
mapper_votes:
        rept 16
        ld (BANK_PAGE2),a
        endm

; A to register E, R#9 with the machine's 50/60 Hz choice (bit 1) as the BIOS set it. R#18,
; the owner's screen position, is never written. On an MSX1 only R#0-7 are written, R#1
; with its 16 KB bit.
write_mode_register:
        ld c,a
        ld a,(msx1)
        or a
        jr z,write_msx2_register
        ld a,e
        cp 8
        ret nc
        cp 1
        ld a,c
        jr nz,write_register
        or 80h
        jr write_register
write_msx2_register:
        ld a,e
        cp 9
        ld a,c
        jr nz,write_register
        ld a,(RG9SAV)
        and 02h
        or c

; A to register E.
write_register:
        out (VDP_CONTROL),a
        ld a,e
        or 80h
        out (VDP_CONTROL),a
        ret

; DE bytes from the stream at HL to port 98h, at most to the end of a 256-byte page of the
; stream at a time, so that the end of the window at C000h falls between two blocks.
copy:
        ld a,d
        or e
        ret z
        ld a,h
        cp 0C0h
        call z,next_bank
        xor a
        sub l
        ld b,a                      ; bytes to the end of the page; 0 means 256
        ld a,d
        or a
        jr nz,copy_count            ; 256 or more remain: the rest of the page
        ld a,b
        or a
        jr z,copy_take_rest         ; a whole page is more than remains
        cp e
        jr c,copy_count
copy_take_rest:
        ld b,e
copy_count:
        ld a,b
        or a
        jr nz,copy_subtract
        dec d                       ; 256 bytes
        jr copy_out
copy_subtract:
        ld a,e
        sub b
        ld e,a
        jr nc,copy_out
        dec d
copy_out:
        ld c,VDP_DATA
        otir
        jr copy

; The mapper's next bank at 8000h-BFFFh, read from 8000h on.
next_bank:
        ld a,(bank)
        inc a
        ld (bank),a
        ld (BANK_PAGE2),a
        ld hl,8000h
        ret

; Page 2 (8000h-BFFFh) takes the slot of page 1, where this cartridge runs. For an expanded
; slot its secondary slot register is reached by switching page 3 to that slot for a moment;
; no RAM and no stack are used meanwhile.
select_page2:
        push hl
        in a,(PRIMARY_SLOTS)
        ld b,a
        and 0Ch                     ; page 1's primary slot, in bits 3-2
        ld c,a
        rrca
        rrca
        ld e,a                      ; E: the primary slot number
        ld d,0
        ld a,c
        add a,a
        add a,a
        ld c,a                      ; the slot in bits 5-4
        ld a,b
        and 0CFh
        or c
        ld b,a                      ; B: the primary slots with page 2 = page 1
        ld hl,EXPTBL
        add hl,de
        bit 7,(hl)
        jr z,select_primary
        ld a,e
        rrca
        rrca
        ld c,a                      ; the slot in bits 7-6
        ld a,b
        and 3Fh
        or c
        out (PRIMARY_SLOTS),a       ; page 3 in the cartridge's primary slot
        ld a,(SECONDARY_SLOTS)
        cpl
        ld d,a
        and 0Ch
        add a,a
        add a,a
        ld c,a
        ld a,d
        and 0CFh
        or c
        ld (SECONDARY_SLOTS),a      ; page 2's secondary slot = page 1's
select_primary:
        ld a,b
        out (PRIMARY_SLOTS),a       ; page 3 back in RAM, page 2 in the cartridge
        pop hl
        ret

; The decoder of the compressed variants (loader_rle.asm, loader_pletter.asm, loader_zx0.asm):
; each piece is then one compressed stream, decoded straight into video memory.
        if defined DECODER_RLE
        include "../z80/unrle.asm"
decode  equ rle_to_vram
        endif
        if defined DECODER_PLETTER
        include "../z80/unpletter.asm"
decode  equ pletter_to_vram
        endif
        if defined DECODER_ZX0
        include "../z80/unzx0.asm"
decode  equ zx0_to_vram
        endif

params:
        end
