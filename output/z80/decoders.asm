; The decoders side by side for the tests, assembled at F000h: a jump to each, then the code.
        org 0F000h
        jp rle_to_ram           ; F000h
        jp rle_to_vram          ; F003h
        jp pletter_to_ram       ; F006h
        jp pletter_to_vram      ; F009h
        jp zx0_to_ram           ; F00Ch
        jp zx0_to_vram          ; F00Fh
        include "unrle.asm"
        include "unpletter.asm"
        include "unzx0.asm"
