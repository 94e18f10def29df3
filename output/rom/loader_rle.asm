; The cartridge loader with the RLE decoder: each piece of the picture is a compressed
; stream (see loader.asm).
DECODER equ 1
DECODER_RLE equ 1
        include "loader.asm"
