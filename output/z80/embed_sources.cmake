# Writes the Z80 decoders' sources as C++ string constants, for the files written beside
# compressed data:
#   cmake -DOUTPUT=decoder_sources.h -DFOLDER=output/z80 -P embed_sources.cmake
set(body "")
foreach(entry "kRleDecoderSource;unrle.asm" "kPletterDecoderSource;unpletter.asm" "kZx0DecoderSource;unzx0.asm")
  list(GET entry 0 name)
  list(GET entry 1 file)
  file(READ "${FOLDER}/${file}" text)
  string(APPEND body "inline constexpr char ${name}[] = R\"z80(${text})z80\";\n\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from output/z80/*.asm at build time; do not edit.\n#pragma once\n\nnamespace quorlin {\n\n${body}}  // namespace quorlin\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
