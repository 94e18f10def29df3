// SCREEN2 tiles exported for pasmo, run on an MSX2+ in openMSX: a test cartridge built around
// the assembler file writes the pattern, colour and name tables where their segments say,
// and its screenshot equals that of the cartridge ROM of the same result, which writes the
// screen file's bytes. Skipped where openMSX or the C-BIOS machine is not installed.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/msx_export.h"
#include "app/session.h"
#include "base/output_rules.h"
#include "output/data_export.h"
#include "output/data_format.h"
#include "output/msx_rom.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"
#include "tests/spawn_cli.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// True only when the shell finds openmsx on the PATH and the C-BIOS MSX2+ machine is installed
// under the system's openMSX machines folder, as one XML file or as a folder; the test skips
// otherwise.
bool EmulatorInstalled() {
  return std::system("command -v openmsx >/dev/null 2>&1") == 0 &&
         (fs::exists("/usr/share/openmsx/machines/C-BIOS_MSX2+.xml") ||
          fs::exists("/usr/share/openmsx/machines/C-BIOS_MSX2+"));
}

// Runs the cartridge headless for 6 emulated seconds and takes the 640x480 screenshot.
bool Screenshot(const ScratchFolder& folder, const std::string& rom, const char* romType,
                const std::string& shot) {
  // The script runs unthrottled so the 6 emulated seconds pass quickly, throttles again at 5.8 s
  // so the last frames are drawn at normal pace, then at 6 s saves a raw double-size screenshot to
  // shot and quits.
  std::ofstream(folder.File("run.tcl")) << "set renderer SDL\nset throttle off\n"
                                           "after time 5.8 { set throttle on }\n"
                                           "after time 6 { screenshot -raw -doublesize \""
                                        << shot << "\"; exit }\n";
  // HOME points at the scratch folder so openMSX keeps its files there, the dummy SDL drivers let
  // it run with no display or sound device, and its output goes to openmsx.log.
  const std::string command =
      "cd '" + folder.Path() + "' && HOME='" + folder.Path() +
      "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy openmsx -machine C-BIOS_MSX2+ -cart '" + rom +
      "' -romtype " + romType + " -script run.tcl > openmsx.log 2>&1";
  // A run counts only if openMSX exits with status 0 and the screenshot file is there.
  return std::system(command.c_str()) == 0 && fs::exists(shot);
}

// The screenshot's pixels, 3 bytes each (the PNG file also holds its time of making).
std::vector<std::uint8_t> Pixels(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Any read failure gives an empty vector.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Asking for PNG_FORMAT_RGB has libpng convert the pixels to 3 bytes each, so PNG_IMAGE_SIZE is
  // 640 × 480 × 3 = 921600 here; the row stride 0 below packs the rows one after another.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  return rgb;
}

char Hex(int v) { return "0123456789ABCDEF"[v & 15]; }
// Writes v's low 8 bits as an assembler hex number with a leading 0 so it starts with a digit:
// 0x8E gives "08Eh".
std::string Byte(int v) { return std::string("0") + Hex(v >> 4) + Hex(v) + "h"; }

// A 16 KB cartridge that clears the video memory, sets the mode's registers, copies each
// segment of the tables to its address, loads the palette and turns the display on.
std::string TestCartridge(const DataExport& data, const VdpPicture& vdp) {
  // Each segment becomes a 6-byte entry (source label plus offset, video memory address, size) for
  // the copy loop; the palette table is left out, as it goes to the palette port instead.
  std::string copies;
  for (const DataTable& table : data.tables) {
    if (table.key == "palette") continue;
    for (const DataSegment& s : table.segments)
      copies += "        dw pic_" + table.key + "+" + std::to_string(s.offset) + "," +
                std::to_string(s.address) + "," + std::to_string(s.size) + "\n";
  }
  // Every register but the last is written first, as value then 80h plus the register number;
  // count feeds djnz. The last pair's value is written to R#1 only after the tables are copied.
  std::string registers;
  int count = 0;
  for (std::size_t i = 0; i + 1 < vdp.registers.size(); ++i, ++count)
    registers += "        db " + Byte(vdp.registers[i].second) + "," +
                 Byte(0x80 | vdp.registers[i].first) + "\n";
  // start clears 4000h bytes of video memory from address 0, sets the registers and copies
  // segments until the 0,0,0 entry. Each address goes out as 14 bits (and 3Fh, or 40h to write)
  // with R#14 left at 0, so every segment must lie below 4000h. otir sends B = 20h palette bytes
  // to port 9Ah. Padding to 8000h makes the 4000h bytes the test checks.
  return "        org 4000h\n"
         "        db \"AB\"\n        dw start\n        ds 12\n"
         "start:  di\n"
         "        xor a\n        out (99h),a\n        ld a,8Eh\n        out (99h),a\n"  // R#14 = 0
         "        xor a\n        out (99h),a\n        ld a,40h\n        out (99h),a\n"
         "        ld bc,4000h\n"
         "clear:  xor a\n        out (98h),a\n        dec bc\n        ld a,b\n        or c\n       "
         " jr nz,clear\n"
         "        ld hl,registers\n        ld b," +
         std::to_string(count) +
         "\n"
         "setreg: ld a,(hl)\n        inc hl\n        out (99h),a\n        ld a,(hl)\n        inc "
         "hl\n"
         "        out (99h),a\n        djnz setreg\n"
         "        ld ix,copies\n"
         "copy:   ld l,(ix+0)\n        ld h,(ix+1)\n        ld e,(ix+2)\n        ld d,(ix+3)\n"
         "        ld c,(ix+4)\n        ld b,(ix+5)\n        ld a,b\n        or c\n        jr "
         "z,done\n"
         "        ld a,e\n        out (99h),a\n        ld a,d\n        and 3Fh\n        or 40h\n   "
         "     out (99h),a\n"
         "bytes:  ld a,(hl)\n        out (98h),a\n        inc hl\n        dec bc\n        ld a,b\n "
         "       or c\n"
         "        jr nz,bytes\n"
         "        ld de,6\n        add ix,de\n        jr copy\n"
         "done:   xor a\n        out (99h),a\n        ld a,90h\n        out (99h),a\n"  // R#16 = 0
         "        ld hl,pic_palette\n        ld bc,2000h+9Ah\n        otir\n"
         "        ld a," +
         Byte(vdp.registers.back().second) +
         "\n        out (99h),a\n        ld a,81h\n"
         "        out (99h),a\n"
         "        jr $\n"
         "copies:\n" +
         copies +
         "        dw 0,0,0\n"
         "registers:\n" +
         registers +
         "        include \"pic.asm\"\n"
         "        ds 8000h-$,0FFh\n";
}

// The same SCREEN2 result is shown by the application's own cartridge ROM and by a cartridge that
// writes the exported tile tables; the two screenshots must match pixel for pixel.
TEST(DataExportInOpenMsx, Screen2TilesShowTheScreenFilesPicture) {
  if (!EmulatorInstalled()) GTEST_SKIP() << "openmsx or the C-BIOS_MSX2+ machine is not installed";
  testing::RecordingUserInterface ui;
  Session session(ui);
  ConvertSetting& setting = session.defaultSetting();
  setting.screenMode = ModeIndex(ScreenMode::kScreen2);
  setting.resize = 1;
  setting.outputTarget = 2;
  setting.settingToUse = 0;
  ASSERT_TRUE(
      session.OpenPicture(std::string(QUORLIN_SAMPLES) + "/coffee-256x212.bmp").Converted());
  ASSERT_GE(session.currentSlot(), 0);
  const PreviewSlot& slot = session.slots().slot(session.currentSlot());

  ScratchFolder folder;
  // The reference ROM runs with the ROM type it reports, while the test cartridge below runs as a
  // plain "Normal" ROM.
  const MsxRom rom = MsxRomOf(*slot.vram, slot.setting);
  ASSERT_EQ(rom.refusal, RomRefusal::kNone);
  std::ofstream(folder.File("picture.rom"), std::ios::binary)
      .write(reinterpret_cast<const char*>(rom.bytes.data()),
             static_cast<std::streamsize>(rom.bytes.size()));
  ASSERT_TRUE(
      Screenshot(folder, folder.File("picture.rom"), rom.RomType(), folder.File("rom.png")));

  DataExportRequest request;
  request.format = DataFormat::kAsm;
  request.scope = DataScope::kTiles;
  const DataExportResult built = BuildDataExport(*slot.vram, slot.setting, request);
  ASSERT_TRUE(built.ok()) << built.refusal;
  // The prefix "pic" and the file name must match TestCartridge, which includes "pic.asm" and
  // refers to pic_<key> labels plus offsets.
  std::ofstream(folder.File("pic.asm"))
      << FormatAsm(built.data, "pic", "pic.asm", AsmSyntax::kPasmo);
  // The cartridge's register writes come from this, built from the same video memory and setting
  // as the ROM above.
  const VdpPicture vdp = BuildVdpPicture(*slot.vram, BytesPerLine(setting.screenMode),
                                         FrameLines(slot.setting), slot.setting);
  std::ofstream(folder.File("tiles.asm")) << TestCartridge(built.data, vdp);
  ASSERT_EQ(
      std::system(
          ("cd '" + folder.Path() + "' && pasmo tiles.asm tiles.rom > pasmo.log 2>&1").c_str()),
      0)
      << testing::ReadText(folder.File("pasmo.log"));
  ASSERT_EQ(fs::file_size(folder.File("tiles.rom")), 0x4000u);
  ASSERT_TRUE(Screenshot(folder, folder.File("tiles.rom"), "Normal", folder.File("tiles.png")));

  const auto fromRom = Pixels(folder.File("rom.png"));
  const auto fromTiles = Pixels(folder.File("tiles.png"));
  // Checking the size first means two failed reads, both empty, cannot pass as equal pictures.
  EXPECT_EQ(fromRom.size(), 640u * 480u * 3u);
  EXPECT_TRUE(fromRom == fromTiles) << "the tiles show another picture than the screen file";
  // Setting QUORLIN_KEEP_SHOTS to a folder copies both screenshots and both assembler files there
  // with a "tiles-" prefix.
  if (const char* keep = std::getenv("QUORLIN_KEEP_SHOTS"))
    for (const char* file : {"rom.png", "tiles.png", "tiles.asm", "pic.asm"})
      fs::copy_file(folder.File(file), std::string(keep) + "/tiles-" + file,
                    fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace quorlin
