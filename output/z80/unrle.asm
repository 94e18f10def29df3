; QUORLIN RLE decoders (format in docs/compression.md): a control byte 00h ends the data,
; 01h-7Fh = n literal bytes follow, 80h-FFh = n: the next byte written n - 7Eh times.
;
; rle_to_ram:  HL = compressed data, DE = destination in RAM. Uses AF, BC, DE, HL.
; rle_to_vram: HL = compressed data, DE = video memory address (0000h-FFFFh; R#14 is set from
;              its top bits). Interrupts must be off; past 16 KB the screen mode must
;              be SCREEN5 or up, where the address carries into R#14. Uses AF, BC, DE,
;              HL. Writes through port 98h at least 29 T-states apart, safe for every MSX
;              video processor. Assembled with VRAM_A16 defined as the address of a byte
;              holding 0 or 4, the address gains bit 16 from that byte: 4 puts DE in the
;              second 64 KB.

rle_to_ram:
rle_ram_block:
        ld a,(hl)               ; control byte
        inc hl
        cp 80h
        jr nc,rle_ram_run
        or a
        ret z                   ; 00h: the end
        ld c,a                  ; n literal bytes
        ld b,0
        ldir
        jp rle_ram_block
rle_ram_run:
        sub 7Eh                 ; n - 7Eh copies of the next byte
        ld b,a
        ld a,(hl)
        inc hl
rle_ram_fill:
        ld (de),a
        inc de
        djnz rle_ram_fill
        jp rle_ram_block
rle_to_ram_end:

rle_to_vram:
        ld a,d                  ; the write address: R#14 = A15-A14, then A7-A0, A13-A8 + 40h
        rlca
        rlca
        and 3
        if defined VRAM_A16
        push hl                 ; bit 16 of the address, from the byte at VRAM_A16 (0 or 4)
        ld hl,VRAM_A16
        or (hl)
        pop hl
        endif
        out (99h),a
        ld a,8Eh
        out (99h),a
        ld a,e
        out (99h),a
        ld a,d
        and 3Fh
        or 40h
        out (99h),a
        ld c,98h
rle_vram_block:
        ld a,(hl)
        inc hl
        cp 80h
        jr nc,rle_vram_run
        or a
        ret z
        ld b,a
rle_vram_literal:
        outi                    ; 18 + 11 = 29 T-states a byte on an MSX
        jp nz,rle_vram_literal
        jp rle_vram_block
rle_vram_run:
        sub 7Eh
        ld b,a
        ld a,(hl)
        inc hl
rle_vram_fill:
        out (c),a
        nop                     ; keeps the writes 29 T-states apart
        djnz rle_vram_fill
        jp rle_vram_block
rle_to_vram_end:
