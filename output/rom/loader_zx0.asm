; The cartridge loader with the ZX0 decoder: each piece of the picture is a compressed
; stream (see loader.asm).
DECODER equ 1
DECODER_ZX0 equ 1
        include "loader.asm"
