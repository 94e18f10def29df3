// The cartridge ROMs in openMSX: each ROM's screenshot is compared with the screenshot of the
// same picture written straight into the video processor through openMSX's debugger (the
// screen files' bytes, registers and palette), and, outside the YJK modes, with the preview.
// Skipped where openMSX or the C-BIOS machine is not installed.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/msx_export.h"
#include "app/session.h"
#include "base/output_rules.h"
#include "base/screen_mode.h"
#include "output/msx_rom.h"
#include "output/render.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows from the top, 3 bytes a pixel
  const std::uint8_t* Pixel(int x, int y) const {
    return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

bool ReadPng(const std::string& path, Shot& shot) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  shot.width = static_cast<int>(image.width);
  shot.height = static_cast<int>(image.height);
  shot.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr) != 0;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string folders = path;
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = folders.find(':', start);
    const std::string folder =
        folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

bool EmulatorInstalled() {
  return OnPath("openmsx") && (fs::exists("/usr/share/openmsx/machines/C-BIOS_MSX2+.xml") ||
                               fs::exists("/usr/share/openmsx/machines/C-BIOS_MSX2+"));
}

void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// How openMSX is started: the machine, the mapper it is told (none: it guesses from the
// ROM's contents, as for a double-clicked ROM), Tcl run at once (`start`, e.g. breakpoints)
// and at 5 seconds, when C-BIOS has started the cartridge (`before`).
struct Launch {
  const char* romType = "Normal";
  std::string before;
  std::string start;
  const char* machine = "C-BIOS_MSX2+";
  // When the screenshot is taken: later for a compressed picture, which the loader decodes
  // for several seconds (a SCREEN8 picture in ZX0: about 6 s).
  double seconds = 6;
};

// Runs openMSX headless with a cartridge until 6 (or run.seconds) emulated seconds have passed,
// unthrottled but for the last fifth of a second, and takes the 640x480 screenshot.
bool RunOpenMsx(const ScratchFolder& folder, const std::string& rom, const Launch& run,
                const std::string& shot) {
  const std::string script = folder.File("run.tcl");
  std::ofstream tcl(script);
  tcl << "set renderer SDL\nset throttle off\nset deinterlace on\n"
      << run.start << "after time 5 {\n"
      << run.before
      << "}\n"
      // Frames are drawn only at the emulator's own pace: the last moments run throttled.
      << "after time " << run.seconds - 0.2 << " { set throttle on }\n"
      << "after time " << run.seconds << " { screenshot -raw -doublesize \"" << shot
      << "\"; exit }\n";
  tcl.close();
  const std::string command =
      "cd '" + folder.Path() + "' && HOME='" + folder.Path() +
      "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy openmsx -machine " + run.machine + " -cart '" +
      rom + "'" + (run.romType != nullptr ? std::string(" -romtype ") + run.romType : "") +
      " -script '" + script + "' > '" + folder.File("openmsx.log") + "' 2>&1";
  return std::system(command.c_str()) == 0 && fs::exists(shot);
}

bool RunOpenMsx(const ScratchFolder& folder, const std::string& rom, const char* romType,
                const std::string& before, const std::string& shot) {
  Launch run;
  run.romType = romType;
  run.before = before;
  return RunOpenMsx(folder, rom, run, shot);
}

int DifferingPixels(const Shot& a, const Shot& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int differing = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3)
    differing += !std::equal(&a.rgb[i], &a.rgb[i] + 3, &b.rgb[i]);
  return differing;
}

// A cartridge that only turns interrupts off and loops, so that nothing but the debugger
// touches the video processor.
std::vector<std::uint8_t> IdleRom() {
  std::vector<std::uint8_t> rom(0x4000, 0xFF);
  const std::uint8_t start[] = {'A', 'B', 0x10, 0x40, 0, 0, 0,    0,    0,   0,
                                0,   0,   0,    0,    0, 0, 0xF3, 0x18, 0xFE};  // DI; JR $
  std::copy(std::begin(start), std::end(start), rom.begin());
  return rom;
}

// The same for an MSX1's TMS9918: 16 KB of video memory, R#0-7 only (R#1 with its 16 KB bit),
// no palette.
std::string DirectLoadTclMsx1(const ScratchFolder& folder, const VdpPicture& picture) {
  std::vector<std::uint8_t> vram(0x4000, 0);
  for (const VramWrite& write : picture.writes)
    for (std::size_t i = 0; i < write.data.size() && write.address + i < vram.size(); ++i)
      vram[write.address + i] = write.data[i];
  WriteFile(folder.File("vram.bin"), vram.data(), vram.size());
  std::string tcl;
  for (const auto& [reg, value] : picture.registers)
    if (reg < 8 && reg != 1)
      tcl += "debug write \"VDP regs\" " + std::to_string(reg) + " " + std::to_string(value) + "\n";
  tcl +=
      "set f [open vram.bin rb]; fconfigure $f -translation binary\n"
      "debug write_block \"physical VRAM\" 0 [read $f]; close $f\n";
  tcl +=
      "debug write \"VDP regs\" 1 " + std::to_string(picture.registers.back().second | 0x80) + "\n";
  return tcl;
}

bool Msx1Installed() {
  return OnPath("openmsx") && fs::exists("/usr/share/openmsx/machines/C-BIOS_MSX1.xml");
}

// Tcl that writes the picture the way a debugger sees video memory: the 64 KB-page modes keep
// even addresses in the first bank and odd ones in the second.
std::string DirectLoadTcl(const ScratchFolder& folder, const VdpPicture& picture,
                          bool interleaved) {
  std::vector<std::uint8_t> vram(0x20000, 0);
  for (const VramWrite& write : picture.writes)
    for (std::size_t i = 0; i < write.data.size(); ++i) {
      const std::uint32_t a = write.address + static_cast<std::uint32_t>(i);
      vram[interleaved ? ((a & 1) << 16) | (a >> 1) : a] = write.data[i];
    }
  WriteFile(folder.File("vram.bin"), vram.data(), vram.size());
  WriteFile(folder.File("palette.bin"), picture.palette, sizeof picture.palette);
  std::string tcl;
  // R#9's 50/60 Hz bit stays the machine's, as the loader keeps it.
  for (const auto& [reg, value] : picture.registers)
    if (reg == 9)
      tcl += "debug write \"VDP regs\" 9 [expr {" + std::to_string(value) +
             " | ([debug read \"VDP regs\" 9] & 2)}]\n";
    else if (reg != 1)
      tcl += "debug write \"VDP regs\" " + std::to_string(reg) + " " + std::to_string(value) + "\n";
  tcl +=
      "foreach {name file} {\"physical VRAM\" vram.bin \"VDP palette\" palette.bin} {\n"
      "  set f [open $file rb]; fconfigure $f -translation binary\n"
      "  debug write_block $name 0 [read $f]; close $f\n}\n";
  tcl += "debug write \"VDP regs\" 1 " + std::to_string(picture.registers.back().second) + "\n";
  return tcl;
}

// The preview's level for each of openMSX's eight levels at gamma 1.0.
std::uint8_t PreviewLevel(std::uint8_t shown) {
  static constexpr std::array<int, 8> kShown = {0, 32, 74, 106, 148, 180, 222, 255};
  static constexpr std::array<int, 8> kPreview = {0, 36, 73, 109, 146, 182, 219, 255};
  int best = 0;
  for (int i = 1; i < 8; ++i)
    if (std::abs(kShown[i] - shown) < std::abs(kShown[best] - shown)) best = i;
  return static_cast<std::uint8_t>(kPreview[best]);
}

// The 32 levels of a YJK colour component: as openMSX shows them at gamma 1.0, as the
// preview draws them.
constexpr std::array<int, 32> kShown5 = {0,   11,  21,  30,  39,  48,  57,  65,  74,  82,  91,
                                         99,  107, 115, 123, 131, 139, 147, 155, 163, 171, 178,
                                         186, 194, 202, 209, 217, 224, 232, 239, 247, 255};
constexpr std::array<int, 32> kPreview5 = {0,   8,   16,  24,  32,  41,  49,  57,  65,  74,  82,
                                           90,  98,  106, 115, 123, 131, 139, 148, 156, 164, 172,
                                           180, 189, 197, 205, 213, 222, 230, 238, 246, 255};

int NearestLevel(const std::array<int, 32>& levels, int value) {
  int best = 0;
  for (int i = 1; i < 32; ++i)
    if (std::abs(levels[i] - value) < std::abs(levels[best] - value)) best = i;
  return best;
}

// SCREEN10 to 12: red and green as the preview has them; blue, which the hardware rounds
// where the preview truncates, at most one level off. openMSX shows these modes four pixels
// (one YJK group) further right than the other 256-pixel modes: from column 72 of the shot,
// the picture's last group falling outside the display area.
void ExpectYjkLikeThePreview(const Shot& shot, const RgbPicture& preview) {
  int red = 0, green = 0, blueFar = 0, blueRounded = 0;
  for (int y = 0; y < RgbPicture::kHeight; ++y)
    for (int x = 0; x < RgbPicture::kWidth - 8; ++x) {
      const std::uint8_t* shown = shot.Pixel(72 + x, 28 + y);
      const std::uint8_t* expected = preview.Pixel(x, y);
      red += NearestLevel(kShown5, shown[0]) != NearestLevel(kPreview5, expected[0]);
      green += NearestLevel(kShown5, shown[1]) != NearestLevel(kPreview5, expected[1]);
      const int blue = NearestLevel(kShown5, shown[2]) - NearestLevel(kPreview5, expected[2]);
      blueFar += std::abs(blue) > 1;
      blueRounded += blue != 0;
    }
  EXPECT_EQ(red, 0);
  EXPECT_EQ(green, 0);
  EXPECT_EQ(blueFar, 0);
  std::printf("blue one level off the preview in %d of %d pixels\n", blueRounded,
              RgbPicture::kHeight * (RgbPicture::kWidth - 8));
}

struct Case {
  const char* name;
  int mode;
  bool interlace;
  const char* picture;
  int paletteOutput = 1;
  bool line192 = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class MsxRomInOpenMsx : public ::testing::TestWithParam<Case> {};
// Every other mode and form, a few seconds each: run with QUORLIN_ROM_EVERY_MODE=1.
class MsxRomInOpenMsxEveryMode : public MsxRomInOpenMsx {};

void ShowsWhatItsScreenFilesShow(const Case& c);

TEST_P(MsxRomInOpenMsx, ShowsWhatItsScreenFilesShow) { ShowsWhatItsScreenFilesShow(GetParam()); }

TEST_P(MsxRomInOpenMsxEveryMode, ShowsWhatItsScreenFilesShow) {
  if (std::getenv("QUORLIN_ROM_EVERY_MODE") == nullptr)
    GTEST_SKIP() << "QUORLIN_ROM_EVERY_MODE is not set";
  ShowsWhatItsScreenFilesShow(GetParam());
}

void ShowsWhatItsScreenFilesShow(const Case& c) {
  if (!EmulatorInstalled()) GTEST_SKIP() << "openmsx or the C-BIOS_MSX2+ machine is not installed";
  testing::RecordingUserInterface ui;
  Session session(ui);
  ConvertSetting& setting = session.defaultSetting();
  setting.screenMode = c.mode;
  setting.interlace = c.interlace;
  setting.resize = 1;
  setting.outputTarget = 2;
  setting.settingToUse = 0;
  setting.paletteOutput = c.paletteOutput;
  setting.line192 = c.line192;
  ASSERT_TRUE(session.OpenPicture(std::string(QUORLIN_SAMPLES) + "/" + c.picture).Converted());
  ASSERT_GE(session.currentSlot(), 0);
  const PreviewSlot& slot = session.slots().slot(session.currentSlot());

  ScratchFolder folder;
  const MsxRom rom = MsxRomOf(*slot.vram, slot.setting);
  std::printf("%s: %zu KB, %s, %s\n", c.name, rom.bytes.size() / 1024, rom.RomType(),
              CompressionName(rom.compression));
  ASSERT_EQ(rom.refusal, RomRefusal::kNone);
  WriteFile(folder.File("picture.rom"), rom.bytes.data(), rom.bytes.size());
  Launch fromRomRun;
  fromRomRun.romType = rom.RomType();
  // Decoding takes seconds: about 6 for a SCREEN8 picture in ZX0, twice that for a pair.
  if (rom.compression != Compression::kNone)
    fromRomRun.seconds = rom.kind == RomKind::kAscii16 ? 30 : 15;
  ASSERT_TRUE(RunOpenMsx(folder, folder.File("picture.rom"), fromRomRun, folder.File("rom.png")));

  const VdpPicture picture =
      BuildVdpPicture(*slot.vram, BytesPerLine(c.mode), FrameLines(slot.setting), slot.setting);
  const std::vector<std::uint8_t> idle = IdleRom();
  WriteFile(folder.File("idle.rom"), idle.data(), idle.size());
  const bool interleaved = ScreenModeOf(c.mode).bytesPerLine == 256;
  ASSERT_TRUE(RunOpenMsx(folder, folder.File("idle.rom"), "Normal",
                         DirectLoadTcl(folder, picture, interleaved), folder.File("direct.png")));

  Shot fromRom, direct;
  ASSERT_TRUE(ReadPng(folder.File("rom.png"), fromRom));
  ASSERT_TRUE(ReadPng(folder.File("direct.png"), direct));
  ASSERT_EQ(fromRom.width, 640);
  ASSERT_EQ(fromRom.height, 480);
  EXPECT_TRUE(fromRom.rgb == direct.rgb) << "the ROM shows another picture than its files";

  // A MegaROM started without being told its mapper (a double-clicked ROM, a flash
  // cartridge's loader): openMSX guesses the mapper from the ROM's bank switching.
  if (rom.kind == RomKind::kAscii16) {
    Launch guessed;
    guessed.romType = nullptr;
    guessed.seconds = fromRomRun.seconds;
    ASSERT_TRUE(
        RunOpenMsx(folder, folder.File("picture.rom"), guessed, folder.File("guessed.png")));
    Shot fromGuessed;
    ASSERT_TRUE(ReadPng(folder.File("guessed.png"), fromGuessed));
    const int differing = DifferingPixels(fromGuessed, direct);
    std::printf("%s without -romtype: %d pixels differ\n", c.name, differing);
    EXPECT_EQ(differing, 0) << "openMSX took the MegaROM for another mapper";
  }
  if (const char* keep = std::getenv("QUORLIN_KEEP_SHOTS")) {
    for (const char* file : {"rom.png", "direct.png", "picture.rom", "openmsx.log"})
      fs::copy_file(folder.File(file), std::string(keep) + "/" + c.name + "-" + file,
                    fs::copy_options::overwrite_existing);
  }

  const RgbPicture& preview = *slot.resultBitmap;
  if (const char* keep = std::getenv("QUORLIN_KEEP_SHOTS")) {
    std::ofstream ppm(std::string(keep) + "/" + c.name + "-preview.ppm", std::ios::binary);
    ppm << "P6 512 424 255\n";
    ppm.write(reinterpret_cast<const char*>(preview.rgb.data()),
              static_cast<std::streamsize>(preview.rgb.size()));
  }

  if (IsYjkMode(c.mode)) {
    ExpectYjkLikeThePreview(fromRom, preview);
    return;
  }
  // The ROM loads the palette the preview shows, also where the files carry none (none asked
  // for, or a 256-line SCREEN5, 6 or 7 file).
  // The display area: 424 rows, or 384 from row 20 for 192 lines; the border around it
  // shows colour 0 on the MSX and black in the preview.
  const bool lines192 = ScreenModeOf(c.mode).tileMode || slot.setting.line192 != 0;
  int differing = 0;
  for (int y = lines192 ? 20 : 0; y < (lines192 ? 404 : RgbPicture::kHeight); ++y)
    for (int x = 0; x < RgbPicture::kWidth; ++x) {
      const std::uint8_t* shown = fromRom.Pixel(64 + x, 28 + y);
      const std::uint8_t* expected = preview.Pixel(x, y);
      for (int k = 0; k < 3; ++k) differing += PreviewLevel(shown[k]) != expected[k];
    }
  EXPECT_EQ(differing, 0) << "colour components that differ from the preview";
}

// The loader leaves what belongs to the machine and its owner: the 50 or 60 Hz of R#9 (bit 1)
// and the screen position of R#18. C-BIOS clears R#18 itself when it sets up the screen, so
// the owner's adjustment is put in just before the cartridge starts, at its INIT address.
TEST(MsxRomInOpenMsxMachine, KeepsTheFrameRateAndTheScreenAdjust) {
  if (!EmulatorInstalled()) GTEST_SKIP() << "openmsx or the C-BIOS_MSX2+ machine is not installed";
  constexpr int kAdjust = 0x23;
  const struct {
    const char* machine;
    int frameRateBit;  // 2: 50 Hz
  } machines[] = {{"C-BIOS_MSX2+", 2}, {"C-BIOS_MSX2+_JP", 0}};
  const struct {
    ScreenMode mode;
    bool interlace;
  } forms[] = {{ScreenMode::kScreen5, false}, {ScreenMode::kScreen7, true}};
  for (const auto& m : machines) {
    if (!fs::exists(std::string("/usr/share/openmsx/machines/") + m.machine + ".xml")) continue;
    for (const auto& f : forms) {
      ConvertSetting setting = DefaultSetting();
      setting.screenMode = ModeIndex(f.mode);
      setting.interlace = f.interlace;
      SCOPED_TRACE(std::string(m.machine) + " " + ScreenModeName(setting.screenMode) +
                   (f.interlace ? " interlaced" : ""));
      const VramImage vram{};
      const MsxRom rom = MsxRomOf(vram, setting);
      ASSERT_EQ(rom.refusal, RomRefusal::kNone);
      int r9 = -1;
      for (const auto& [reg, value] :
           BuildVdpPicture(vram, BytesPerLine(setting.screenMode), FrameLines(setting), setting)
               .registers)
        if (reg == 9) r9 = value;
      ASSERT_GE(r9, 0);

      ScratchFolder folder;
      WriteFile(folder.File("picture.rom"), rom.bytes.data(), rom.bytes.size());
      Launch run;
      run.machine = m.machine;
      run.romType = rom.RomType();
      run.start =
          "debug set_bp 0x4010 {[debug read memory 0x4000] == 65 && [debug read memory "
          "0x4001] == 66} {debug write \"VDP regs\" 18 " +
          std::to_string(kAdjust) + "}\n";
      run.before =
          "set f [open regs.txt w]\nputs $f \"[debug read {VDP regs} 9] [debug read {VDP "
          "regs} 18]\"\nclose $f\n";
      ASSERT_TRUE(RunOpenMsx(folder, folder.File("picture.rom"), run, folder.File("shot.png")));
      std::ifstream regs(folder.File("regs.txt"));
      int shownR9 = -1, shownR18 = -1;
      regs >> shownR9 >> shownR18;
      EXPECT_EQ(shownR9, r9 | m.frameRateBit);
      EXPECT_EQ(shownR18, kAdjust);
    }
  }
}

// A SCREEN2 picture made for an MSX1 on C-BIOS_MSX1: the ROM shows what its screen file shows
// loaded straight into video memory, and that is the preview, colour for colour (the preview
// draws the TMS9918 colours as openMSX shows them). On an MSX2+ the same ROM shows the
// picture in the MSX2's power-on palette.
TEST(MsxRomInOpenMsxMsx1, Screen2RomShowsThePreview) {
  if (!Msx1Installed() || !EmulatorInstalled())
    GTEST_SKIP() << "openmsx or the C-BIOS_MSX1 machine is not installed";
  testing::RecordingUserInterface ui;
  Session session(ui);
  ConvertSetting& setting = session.defaultSetting();
  setting.screenMode = ModeIndex(ScreenMode::kScreen2);
  setting.machine = 1;
  setting.resize = 1;
  setting.outputTarget = 2;
  setting.settingToUse = 0;
  ASSERT_TRUE(
      session.OpenPicture(std::string(QUORLIN_SAMPLES) + "/coffee-256x212.bmp").Converted());
  ASSERT_GE(session.currentSlot(), 0);
  const PreviewSlot& slot = session.slots().slot(session.currentSlot());

  ScratchFolder folder;
  const MsxRom rom = MsxRomOf(*slot.vram, slot.setting);
  ASSERT_EQ(rom.refusal, RomRefusal::kNone);
  WriteFile(folder.File("picture.rom"), rom.bytes.data(), rom.bytes.size());
  Launch msx1;
  msx1.machine = "C-BIOS_MSX1";
  msx1.romType = rom.RomType();
  ASSERT_TRUE(RunOpenMsx(folder, folder.File("picture.rom"), msx1, folder.File("rom.png")));

  const VdpPicture picture =
      BuildVdpPicture(*slot.vram, BytesPerLine(setting.screenMode), 192, slot.setting);
  const std::vector<std::uint8_t> idle = IdleRom();
  WriteFile(folder.File("idle.rom"), idle.data(), idle.size());
  Launch direct = msx1;
  direct.romType = "Normal";
  direct.before = DirectLoadTclMsx1(folder, picture);
  ASSERT_TRUE(RunOpenMsx(folder, folder.File("idle.rom"), direct, folder.File("direct.png")));

  Launch msx2 = msx1;
  msx2.machine = "C-BIOS_MSX2+";
  ASSERT_TRUE(RunOpenMsx(folder, folder.File("picture.rom"), msx2, folder.File("msx2.png")));
  if (const char* keep = std::getenv("QUORLIN_KEEP_SHOTS")) {
    for (const char* file : {"rom.png", "direct.png", "msx2.png"})
      fs::copy_file(folder.File(file), std::string(keep) + "/msx1_screen2-" + file,
                    fs::copy_options::overwrite_existing);
  }

  Shot fromRom, loaded, onMsx2;
  ASSERT_TRUE(ReadPng(folder.File("rom.png"), fromRom));
  ASSERT_TRUE(ReadPng(folder.File("direct.png"), loaded));
  ASSERT_TRUE(ReadPng(folder.File("msx2.png"), onMsx2));
  ASSERT_EQ(fromRom.width, 640);
  ASSERT_EQ(fromRom.height, 480);
  EXPECT_EQ(DifferingPixels(fromRom, loaded), 0) << "the ROM shows another picture than its file";

  const RgbPicture& preview = *slot.resultBitmap;
  ConvertSetting powerOn = slot.setting;
  powerOn.machine = 0;
  const ConvertSetting defaults = DefaultSetting();
  std::copy(std::begin(defaults.palette), std::end(defaults.palette), powerOn.palette);
  RgbPicture msx2Preview;
  RenderScreen(*slot.vram, msx2Preview, powerOn);
  int differing = 0, differingOnMsx2 = 0;
  for (int y = 20; y < 404; ++y)
    for (int x = 0; x < RgbPicture::kWidth; ++x) {
      differing +=
          !std::equal(preview.Pixel(x, y), preview.Pixel(x, y) + 3, fromRom.Pixel(64 + x, 28 + y));
      const std::uint8_t* shown = onMsx2.Pixel(64 + x, 28 + y);
      for (int k = 0; k < 3; ++k)
        differingOnMsx2 += PreviewLevel(shown[k]) != msx2Preview.Pixel(x, y)[k];
    }
  EXPECT_EQ(differing, 0) << "pixels that differ from the preview on the MSX1";
  EXPECT_EQ(differingOnMsx2, 0)
      << "colour components that differ from the power-on palette on the MSX2+";
}

// A ROM of a mode only an MSX2 has, started on an MSX1, leaves the screen blank in the dark
// blue of colour 4 instead of writing registers the TMS9918 does not have.
TEST(MsxRomInOpenMsxMsx1, Msx2ModeRomShowsAPlainScreen) {
  if (!Msx1Installed()) GTEST_SKIP() << "openmsx or the C-BIOS_MSX1 machine is not installed";
  for (const ScreenMode mode : {ScreenMode::kScreen5, ScreenMode::kScreen8}) {
    ConvertSetting setting = DefaultSetting();
    setting.screenMode = ModeIndex(mode);
    SCOPED_TRACE(ScreenModeName(setting.screenMode));
    VramImage vram{};
    for (std::size_t i = 0; i < vram.bytes.size(); ++i)
      vram.bytes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8));
    const MsxRom rom = MsxRomOf(vram, setting);
    ASSERT_EQ(rom.refusal, RomRefusal::kNone);
    ScratchFolder folder;
    WriteFile(folder.File("picture.rom"), rom.bytes.data(), rom.bytes.size());
    Launch msx1;
    msx1.machine = "C-BIOS_MSX1";
    msx1.romType = rom.RomType();
    ASSERT_TRUE(RunOpenMsx(folder, folder.File("picture.rom"), msx1, folder.File("shot.png")));
    Shot shot;
    ASSERT_TRUE(ReadPng(folder.File("shot.png"), shot));
    if (const char* keep = std::getenv("QUORLIN_KEEP_SHOTS"))
      fs::copy_file(folder.File("shot.png"),
                    std::string(keep) + "/msx1_" + ScreenModeName(setting.screenMode) + "-rom.png",
                    fs::copy_options::overwrite_existing);
    int other = 0;
    for (std::size_t i = 0; i < shot.rgb.size(); i += 3)
      other += !(shot.rgb[i] == 91 && shot.rgb[i + 1] == 96 && shot.rgb[i + 2] == 223);
    EXPECT_EQ(other, 0) << "pixels that are not the plain dark blue";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MsxRomInOpenMsx,
    ::testing::Values(
        Case{"screen2", ModeIndex(ScreenMode::kScreen2), false, "coffee-256x212.bmp"},
        Case{"screen5", ModeIndex(ScreenMode::kScreen5), false, "coffee-256x212.bmp"},
        Case{"screen5_no_palette", ModeIndex(ScreenMode::kScreen5), false, "coffee-256x212.bmp", 0},
        Case{"screen7_256", ModeIndex(ScreenMode::kScreen7Lines256), false, "coffee-512x424.bmp"},
        Case{"screen7_interlaced", ModeIndex(ScreenMode::kScreen7), true, "coffee-512x424.bmp"},
        Case{"screen8", ModeIndex(ScreenMode::kScreen8), false, "coffee-256x212.bmp"},
        Case{"screen8_chelsea", ModeIndex(ScreenMode::kScreen8), false, "chelsea.bmp"},
        // Compressed into a plain 32 KB ROM as well, in a 512-pixel mode.
        Case{"screen7_compressed", ModeIndex(ScreenMode::kScreen7), false, "coffee-256x212.bmp"},
        // A pair of 54 KB fields: a compressed MegaROM of half the banks, page 1 above 64 KB.
        Case{"screen8_interlaced_compressed", ModeIndex(ScreenMode::kScreen8), true,
             "coffee-512x424.bmp"},
        Case{"screen12", ModeIndex(ScreenMode::kScreen12), false, "coffee-256x212.bmp"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

constexpr const char* k256 = "coffee-256x212.bmp";
constexpr const char* k512 = "coffee-512x424.bmp";
INSTANTIATE_TEST_SUITE_P(
    Modes, MsxRomInOpenMsxEveryMode,
    ::testing::Values(
        Case{"screen2_palette_file", 0, false, k256, 2}, Case{"screen3", 1, false, k256},
        Case{"screen3_no_palette", 1, false, k256, 0}, Case{"screen5_192", 2, false, k256, 1, true},
        Case{"screen5_interlaced", 2, true, k512}, Case{"screen5_csv", 2, false, k256, 3},
        Case{"screen6", 3, false, k512}, Case{"screen6_interlaced", 3, true, k512},
        Case{"screen7", 4, false, k512}, Case{"screen7_192", 4, false, k512, 1, true},
        Case{"screen8_interlaced", 5, true, k512}, Case{"screen8_192", 5, false, k256, 1, true},
        Case{"screen10", 6, false, k256}, Case{"screen10_interlaced", 6, true, k512},
        Case{"screen12_interlaced", 7, true, k512}, Case{"screen5_256", 8, false, k256, 2},
        Case{"screen5_256_inside", 8, false, k256, 1}, Case{"screen6_256", 9, false, k512, 2},
        Case{"screen7_256_palette_file", 10, false, k512, 2}, Case{"screen8_256", 11, false, k256},
        Case{"screen10_256", 12, false, k256}, Case{"screen12_256", 13, false, k256},
        Case{"screen12_256_interlaced", 13, true, k512}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlin
