; Pletter 0.5 decoders (format in docs/compression.md).
;
; pletter_to_ram:  HL = compressed data, DE = destination in RAM.
; pletter_to_vram: HL = compressed data, DE = video memory address (0000h-FFFFh; R#14 is set
;                  from its top bits). Interrupts must be off; past 16 KB the screen mode
;                  must be SCREEN5 or up, where the address carries into R#14.
;                  Assembled with VRAM_A16 defined as the address of a byte holding 0
;                  or 4, the address gains bit 16 from that byte: 4 puts DE in the
;                  second 64 KB.
; Both use AF, AF', BC, DE, HL, IX (and IY for video memory). The bits are kept in A with a
; marker bit below them: when shifting leaves A zero, the next byte is fetched.

; The extra offset bits of the mode in the first byte's top three bits: 0 or mode + 1.
pletter_mode:
        ld a,(hl)
        inc hl
        ld c,a
        rlca
        rlca
        rlca
        and 7
        jr z,pletter_mode_0
        inc a
pletter_mode_0:
        ld b,0
        push bc
        ld c,a
        push bc
        pop ix                  ; IX = extra bits
        pop bc
        ld a,c                  ; the other five bits, then the marker
        add a,a
        add a,a
        add a,a
        or 4
        ret

; The next bit into the carry: A holds the bits with a marker bit below them; when shifting
; leaves A zero, the next byte is fetched.
pletter_getbit macro
        local have_bit
        add a,a
        jr nz,have_bit
        ld a,(hl)
        inc hl
        rla
have_bit:
        endm


; A copy's length in BC; the carry set instead at the end of the data.
pletter_length:
        ld bc,1
pletter_length_bit:
        pletter_getbit
        ret nc                  ; 0: the number ends
        pletter_getbit
        rl c
        rl b
        jr nc,pletter_length_bit
        ret                     ; sixteen bits overflowed: the end
; A copy's offset in BC.
pletter_offset:
        ld c,(hl)
        inc hl
        ld b,0
        bit 7,c
        jr z,pletter_offset_done
        res 7,c
        push de
        push ix
        pop de                  ; E = extra bits, D = 0 collects them
        inc e
        dec e
        jr z,pletter_extra_done
pletter_extra:
        pletter_getbit
        rl d
        dec e
        jr nz,pletter_extra
pletter_extra_done:
        inc d                   ; offset - 1 = (v + 1) * 128 + (c & 7Fh)
        sla c
        srl d
        rr c
        ld b,d
        pop de
pletter_offset_done:
        inc bc
        ret

pletter_to_ram:
        call pletter_mode
pletter_ram_literal:
        ldi
pletter_ram_next:
        add a,a                 ; a block bit: 0 a literal, 1 a copy
        call z,pletter_fetch
        jr nc,pletter_ram_literal
        call pletter_length
        ret c
        inc bc
        push bc                 ; the length
        call pletter_offset
        ex (sp),hl              ; HL = length, stack: stream
        push hl
        ld h,d
        ld l,e
        or a
        sbc hl,bc               ; HL = the copy's source
        pop bc
        ldir
        pop hl
        jp pletter_ram_next
pletter_fetch:
        ld a,(hl)
        inc hl
        rla
        ret
pletter_to_ram_end:

pletter_to_vram:
        ex de,hl
        call pletter_set_write
        ex de,hl
        call pletter_mode
pletter_vram_literal:
        ex af,af'
        ld a,(hl)
        out (98h),a
        ex af,af'
        inc hl
        inc de
pletter_vram_next:
        add a,a
        call z,pletter_fetch
        jr nc,pletter_vram_literal
        call pletter_length
        ret c
        inc bc
        push bc
        call pletter_offset
        push bc
        pop iy                  ; IY = the offset
        pop bc                  ; BC = the length
        call pletter_vram_copy
        jp pletter_vram_next

; Copies BC bytes (BC >= 1) of video memory from IY bytes back to DE, through a 64-byte
; buffer on the stack: the source is read with INI and written with OUTI, 64 bytes at a time,
; or, for an offset under 64, read once and written over and over. DE ends past the copy,
; where the write address is left. HL, IX and A are kept.
pletter_vram_copy:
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
        jr nz,pletter_far
        ld a,l
        cp 64
        jr nc,pletter_far
        push bc                 ; near: A = the offset = the period
        push af
        push de
        ex de,hl
        or a
        sbc hl,de               ; HL = the source
        pop de
        call pletter_set_read
        pop af
        ld b,a
        push af
        ld c,98h
        push ix
        pop hl
pletter_near_in:
        ini                     ; 29 T-states a byte with the jump
        jp nz,pletter_near_in
        ex de,hl
        call pletter_set_write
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
pletter_near_out:
        ld a,(hl)
        out (98h),a
        inc hl
        dec e
        jr nz,pletter_near_same
        ld e,d
        push ix
        pop hl
pletter_near_same:
        dec bc
        ld a,b
        or c
        jr nz,pletter_near_out
        pop de
        jr pletter_copy_done
pletter_far:
        ld a,b                  ; A = this part: 64 bytes or what is left
        or a
        jr nz,pletter_far_64
        ld a,c
        cp 65
        jr c,pletter_far_part
pletter_far_64:
        ld a,64
pletter_far_part:
        push bc
        push af
        push de
        push iy
        pop hl
        ex de,hl
        or a
        sbc hl,de               ; HL = the source
        pop de
        call pletter_set_read
        pop af
        push af
        ld b,a
        ld c,98h
        push ix
        pop hl
pletter_far_in:
        ini
        jp nz,pletter_far_in
        ex de,hl
        call pletter_set_write
        ex de,hl
        pop af
        push af
        ld b,a
        push ix
        pop hl
pletter_far_out:
        outi
        jp nz,pletter_far_out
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
        jr nz,pletter_far
pletter_copy_done:
        ld hl,64
        add hl,sp
        ld sp,hl
        pop ix
        pop hl
        ex af,af'
        ret

; With VRAM_A16 defined, bit 16 of the address from the byte there (0 or 4) into A's R#14 bits.
pletter_vram_a16 macro
        if defined VRAM_A16
        push hl
        ld hl,VRAM_A16
        or (hl)
        pop hl
        endif
        endm

pletter_set_read:               ; the read address HL: R#14 = A15-A14, A7-A0, A13-A8
        ld a,h
        rlca
        rlca
        and 3
        pletter_vram_a16
        out (99h),a
        ld a,8Eh
        out (99h),a
        ld a,l
        out (99h),a
        ld a,h
        and 3Fh
        out (99h),a
        ret
pletter_set_write:              ; the write address HL
        ld a,h
        rlca
        rlca
        and 3
        pletter_vram_a16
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
pletter_to_vram_end:
