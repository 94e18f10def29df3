; The cartridge loader with the Pletter decoder: each piece of the picture is a compressed
; stream (see loader.asm).
DECODER equ 1
DECODER_PLETTER equ 1
        include "loader.asm"
