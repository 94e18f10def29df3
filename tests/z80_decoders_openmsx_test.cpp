// The Z80 decoders in openMSX: a 32 KB cartridge, assembled here with pasmo from the decoder's
// source and the compressed screen file, decodes into video memory at 0000h; openMSX's
// debugger then reads video memory back, which must equal the screen file's bytes. Skipped
// where openMSX, its C-BIOS machine or the reference pictures are missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/compression.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ScratchFolder;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool EmulatorInstalled() {
  return std::system("command -v openmsx > /dev/null 2>&1") == 0 &&
         (fs::exists("/usr/share/openmsx/machines/C-BIOS_MSX2+.xml") ||
          fs::exists("/usr/share/openmsx/machines/C-BIOS_MSX2+"));
}

// The cartridge: page 2 switched to the cartridge's slot, interrupts off, SCREEN5's mode set
// (display off), the decoder called
// with HL = the data and DE = 0000h, then a mark in RAM at C000h.
std::string CartridgeSource(const std::string& decoderFile, const std::string& entry) {
  return "        org 4000h\n"
         "        db \"AB\"\n"
         "        dw start\n"
         "        ds 12\n"
         "start:  di\n"
         "        in a,(0A8h)\n"
         "        ld b,a\n"
         "        and 0Ch\n"
         "        rlca\n"
         "        rlca\n"
         "        ld c,a\n"
         "        ld a,b\n"
         "        and 0CFh\n"
         "        or c\n"
         "        out (0A8h),a\n"
         "        ld a,06h\n"     // SCREEN5's mode bits, display off: video memory is
         "        out (99h),a\n"  // addressed linearly past 16 KB, as where the
         "        ld a,80h\n"     // decoders are used
         "        out (99h),a\n"
         "        xor a\n"
         "        out (99h),a\n"
         "        ld a,81h\n"
         "        out (99h),a\n"
         "        ld hl,data\n"
         "        ld de,0\n"
         "        call " +
         entry +
         "\n"
         "        ld a,0A5h\n"
         "        ld (0C000h),a\n"
         "done:   jr done\n"
         "        include \"" +
         decoderFile +
         "\"\n"
         "data:   incbin \"packed.bin\"\n"
         "        ds 0C000h - $, 0FFh\n";
}

TEST(Z80DecodersOpenMsxTest, PicturesDecodeIntoVideoMemory) {
  const fs::path vectors = QUORLIN_COMPRESSION_VECTORS;
  if (!EmulatorInstalled() || !fs::exists(vectors)) GTEST_SKIP() << "no openMSX or pictures";
  struct Format {
    Compression format;
    const char* file;
    const char* entry;
  };
  const Format formats[] = {{Compression::kRle, "unrle.asm", "rle_to_vram"},
                            {Compression::kPletter, "unpletter.asm", "pletter_to_vram"},
                            {Compression::kZx0, "unzx0.asm", "zx0_to_vram"}};
  int run = 0;
  for (const char* mode : {"screen2", "screen5", "screen8", "screen12"}) {
    const Bytes raw = ReadFile(vectors / (std::string(mode) + ".raw"));
    for (const Format& f : formats) {
      SCOPED_TRACE(std::string(mode) + " in " + CompressionName(f.format));
      const Bytes packed = Compress(f.format, raw);
      if (packed.size() > 0x7A00) {  // not in a 32 KB cartridge beside the code
        std::printf("%s in %s: %zu bytes do not fit a 32 KB cartridge; not run\n", mode,
                    CompressionName(f.format), packed.size());
        continue;
      }
      ScratchFolder folder;
      std::ofstream(folder.File("packed.bin"), std::ios::binary)
          .write(reinterpret_cast<const char*>(packed.data()),
                 static_cast<std::streamsize>(packed.size()));
      std::ofstream(folder.File("cart.asm"))
          << CartridgeSource(std::string(QUORLIN_Z80_SOURCES) + "/" + f.file, f.entry);
      const std::string assemble =
          "cd '" + folder.Path() + "' && " + QUORLIN_PASMO + " cart.asm cart.rom > pasmo.log 2>&1";
      ASSERT_EQ(std::system(assemble.c_str()), 0) << "pasmo failed";
      ASSERT_EQ(fs::file_size(folder.File("cart.rom")), 0x8000u);
      std::ofstream(folder.File("run.tcl"))
          << "set throttle off\n"
             "after time 14 {\n"
             "  set f [open vram.bin wb]; fconfigure $f -translation binary\n"
             "  puts -nonewline $f [debug read_block \"physical VRAM\" 0 "
          << raw.size()
          << "]; close $f\n"
             "  set f [open mark.txt w]; puts $f [debug read memory 0xC000]; close $f\n"
             "  exit\n"
             "}\n";
      const std::string command = "cd '" + folder.Path() + "' && HOME='" + folder.Path() +
                                  "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy openmsx "
                                  "-machine C-BIOS_MSX2+ -cart cart.rom -romtype Normal "
                                  "-script run.tcl > openmsx.log 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0);
      std::ifstream mark(folder.File("mark.txt"));
      int value = 0;
      mark >> value;
      EXPECT_EQ(value, 0xA5) << "the decoder did not return";
      EXPECT_EQ(ReadFile(folder.File("vram.bin")), raw);
      ++run;
    }
  }
  EXPECT_GE(run, 8);
}

}  // namespace
}  // namespace quorlin
