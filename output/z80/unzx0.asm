; ZX0 (format version 2) decoders (format in docs/compression.md).
;
; zx0_to_ram:  HL = compressed data, DE = destination in RAM.
; zx0_to_vram: HL = compressed data, DE = video memory address (0000h-FFFFh; R#14 is set from
;              its top bits). Interrupts must be off; past 16 KB the screen mode must
;              be SCREEN5 or up, where the address carries into R#14.
;              Assembled with VRAM_A16 defined as the address of a byte holding 0 or 4,
;              the address gains bit 16 from that byte: 4 puts DE in the second 64 KB.
; Both use AF, AF', BC, DE, HL, IX (the last offset; and IY for video memory). The bits are
; kept in A with a marker bit below them: when shifting leaves A zero, the next byte is
; fetched.

; The next bit into the carry: A holds the bits with a marker bit below them; when shifting
; leaves A zero, the next byte is fetched.
zx0_getbit macro
        local have_bit
        add a,a
        jr nz,have_bit
        ld a,(hl)
        inc hl
        rla
have_bit:
        endm


zx0_number:                     ; an interlaced Elias gamma number in BC: 0 = a bit follows
        ld bc,1
zx0_number_bit:
        zx0_getbit
        ret c                   ; 1: the number ends
        zx0_getbit
        rl c
        rl b
        jr zx0_number_bit

zx0_high:                       ; the same with the value bits inverted (an offset's high part)
        ld bc,1
zx0_high_bit:
        zx0_getbit
        ret c
        zx0_getbit
        ccf
        rl c
        rl b
        jr zx0_high_bit

; A new offset: IX = high * 128 - (byte >> 1), then the length in BC; the byte's bit 0 is
; the length's first bit. Returns with the zero flag off at the end of the data.
zx0_new_offset:
        call zx0_high
        inc b
        dec b
        ret nz                  ; 256: the end
        ex af,af'
        ld a,(hl)
        inc hl
        push hl
        ld h,c
        ld l,0
        srl h
        rr l                    ; HL = high * 128
        srl a                   ; the carry: the length's first bit
        push af
        ld c,a
        ld b,0
        or a
        sbc hl,bc
        push hl
        pop ix
        pop af
        pop hl
        ld bc,1
        jr c,zx0_new_length_1   ; a 1 first: length - 1 is 1
        ex af,af'
        zx0_getbit
        rl c
        rl b
        call zx0_number_bit
        inc bc
        cp a                    ; zero flag on
        ret
zx0_new_length_1:
        ex af,af'
        inc bc
        cp a
        ret

zx0_to_ram:
        ld ix,1                 ; the last offset
        ld a,80h                ; no bits yet
zx0_ram_literals:
        call zx0_number
        ldir
        zx0_getbit
        jr c,zx0_ram_new
        call zx0_number         ; a copy from the last offset
        call zx0_ram_copy
        zx0_getbit
        jr nc,zx0_ram_literals
zx0_ram_new:
        call zx0_new_offset
        ret nz
        call zx0_ram_copy
        zx0_getbit
        jr c,zx0_ram_new
        jr zx0_ram_literals
zx0_ram_copy:                   ; BC bytes from IX back
        push hl
        push bc
        push ix
        pop bc
        ld h,d
        ld l,e
        or a
        sbc hl,bc
        pop bc
        ldir
        pop hl
        ret
zx0_to_ram_end:

zx0_to_vram:
        ex de,hl
        call zx0_set_write
        ex de,hl
        ld ix,1
        ld a,80h
zx0_vram_literals:
        call zx0_number
        ex af,af'
zx0_vram_literal:
        ld a,(hl)
        out (98h),a
        inc hl
        inc de
        dec bc
        ld a,b
        or c
        jr nz,zx0_vram_literal
        ex af,af'
        zx0_getbit
        jr c,zx0_vram_new
        call zx0_number
        call zx0_vram_copy
        zx0_getbit
        jr nc,zx0_vram_literals
zx0_vram_new:
        call zx0_new_offset
        ret nz
        call zx0_vram_copy
        zx0_getbit
        jr c,zx0_vram_new
        jr zx0_vram_literals

; A copy to video memory: BC bytes from IX back.
zx0_vram_copy:
        push ix
        pop iy
; Copies BC bytes (BC >= 1) of video memory from IY bytes back to DE, through a 64-byte
; buffer on the stack: the source is read with INI and written with OUTI, 64 bytes at a time,
; or, for an offset under 64, read once and written over and over. DE ends past the copy,
; where the write address is left. HL, IX and A are kept.
zx0_vram_copy_iy:
        ex af,af'
        push hl
        push ix
        ld ix,-64
        add ix,sp
        ld sp,ix                ; the buffer: 64 bytes at IX
        push iy
        pop hl
        ld a,h
        or a
        jr nz,zx0_far
        ld a,l
        cp 64
        jr nc,zx0_far
        push bc                 ; near: A = the offset = the period
        push af
        push de
        ex de,hl
        or a
        sbc hl,de               ; HL = the source
        pop de
        call zx0_set_read
        pop af
        ld b,a
        push af
        ld c,98h
        push ix
        pop hl
zx0_near_in:
        ini                     ; 29 T-states a byte with the jump
        jp nz,zx0_near_in
        ex de,hl
        call zx0_set_write
        ex de,hl
        pop af
        pop bc
        ex de,hl
        add hl,bc
        ex de,hl
        push de                 ; where the copy ends
        ld d,a                  ; D = the period, E counts it down
        ld e,a
        push ix
        pop hl
zx0_near_out:
        ld a,(hl)
        out (98h),a
        inc hl
        dec e
        jr nz,zx0_near_same
        ld e,d
        push ix
        pop hl
zx0_near_same:
        dec bc
        ld a,b
        or c
        jr nz,zx0_near_out
        pop de
        jr zx0_copy_done
zx0_far:
        ld a,b                  ; A = this part: 64 bytes or what is left
        or a
        jr nz,zx0_far_64
        ld a,c
        cp 65
        jr c,zx0_far_part
zx0_far_64:
        ld a,64
zx0_far_part:
        push bc
        push af
        push de
        push iy
        pop hl
        ex de,hl
        or a
        sbc hl,de               ; HL = the source
        pop de
        call zx0_set_read
        pop af
        push af
        ld b,a
        ld c,98h
        push ix
        pop hl
zx0_far_in:
        ini
        jp nz,zx0_far_in
        ex de,hl
        call zx0_set_write
        ex de,hl
        pop af
        push af
        ld b,a
        push ix
        pop hl
zx0_far_out:
        outi
        jp nz,zx0_far_out
        pop af
        pop bc
        ld l,a
        ld h,0
        ex de,hl
        add hl,de               ; DE += the part
        ex de,hl
        ld a,c                  ; BC -= the part
        sub l
        ld c,a
        ld a,b
        sbc a,0
        ld b,a
        or c
        jr nz,zx0_far
zx0_copy_done:
        ld hl,64
        add hl,sp
        ld sp,hl
        pop ix
        pop hl
        ex af,af'
        ret

; With VRAM_A16 defined, bit 16 of the address from the byte there (0 or 4) into A's R#14 bits.
zx0_vram_a16 macro
        if defined VRAM_A16
        push hl
        ld hl,VRAM_A16
        or (hl)
        pop hl
        endif
        endm

zx0_set_read:                   ; the read address HL: R#14 = A15-A14, A7-A0, A13-A8
        ld a,h
        rlca
        rlca
        and 3
        zx0_vram_a16
        out (99h),a
        ld a,8Eh
        out (99h),a
        ld a,l
        out (99h),a
        ld a,h
        and 3Fh
        out (99h),a
        ret
zx0_set_write:                  ; the write address HL
        ld a,h
        rlca
        rlca
        and 3
        zx0_vram_a16
        out (99h),a
        ld a,8Eh
        out (99h),a
        ld a,l
        out (99h),a
        ld a,h
        and 3Fh
        or 40h
        out (99h),a
        ret
zx0_to_vram_end:
