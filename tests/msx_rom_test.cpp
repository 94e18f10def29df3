#include "output/msx_rom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

#include "base/palette_block.h"
#include "base/screen_mode.h"
#include "output/basic_loader.h"
#include "output/screen_file.h"

namespace quorlin {
namespace {

struct Layout {
  int mode;
  bool interlace;
  bool line192;
  int paletteOutput;
  RomKind kind;
  std::size_t banks;  // of 16 KB
};

ConvertSetting SettingOf(const Layout& l) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = l.mode;
  s.interlace = l.interlace;
  s.line192 = l.line192;
  s.paletteOutput = l.paletteOutput;
  return s;
}

// The frame geometry Save uses for a preview of this setting.
std::pair<int, int> Geometry(const ConvertSetting& s) {
  const ScreenModeFacts& m = ScreenModeOf(s.screenMode);
  int lines = (m.tileMode || s.line192) ? 192 : m.height;
  if (s.interlace) lines *= 2;
  return {m.bytesPerLine, lines};
}

TEST(MsxRom, LayoutOfEveryModeAndForm) {
  const Layout layouts[] = {
      {0, false, false, 1, RomKind::kPlain, 1},    // SCREEN2/4: 14 KB
      {1, false, false, 1, RomKind::kPlain, 1},    // SCREEN3: 8 KB
      {2, false, false, 1, RomKind::kPlain, 2},    // SCREEN5 with palette: 30 KB
      {2, false, true, 0, RomKind::kPlain, 2},     // SCREEN5, 192 lines: 24 KB
      {2, true, false, 1, RomKind::kAscii16, 4},   // interlaced SCREEN5: two 30 KB files
      {3, false, false, 1, RomKind::kPlain, 2},    // SCREEN6
      {4, false, false, 1, RomKind::kAscii16, 4},  // SCREEN7: 62 KB
      {4, true, false, 1, RomKind::kAscii16, 8},
      {5, false, false, 1, RomKind::kAscii16, 4},  // SCREEN8: 53 KB
      {5, false, true, 1, RomKind::kAscii16, 4},
      {6, false, false, 1, RomKind::kAscii16, 4},  // SCREEN10/11
      {7, true, false, 1, RomKind::kAscii16, 8},   // SCREEN12 pair: 106 KB
      {8, false, false, 1, RomKind::kAscii16, 4},  // SCREEN5(256lines): 32 KB and the loader
      {8, true, false, 2, RomKind::kAscii16, 8},
      {9, false, false, 2, RomKind::kAscii16, 4},
      {10, false, false, 1, RomKind::kAscii16, 8},  // SCREEN7(256lines): 64 KB
      {11, false, false, 1, RomKind::kAscii16, 8},
      {12, false, false, 1, RomKind::kAscii16, 8},
      {13, false, false, 1, RomKind::kAscii16, 8},
      {13, true, false, 1, RomKind::kAscii16, 16},  // the largest: two 64 KB files
  };
  const VramImage vram{};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(std::string(ScreenModeName(l.mode)) + (l.interlace ? " interlaced" : "") +
                 (l.line192 ? " 192 lines" : ""));
    const ConvertSetting s = SettingOf(l);
    const auto [bytesPerLine, lines] = Geometry(s);
    const MsxRom rom = BuildMsxRom(vram, bytesPerLine, lines, s, Compression::kNone);
    ASSERT_EQ(rom.refusal, RomRefusal::kNone);
    EXPECT_EQ(rom.kind, l.kind);
    EXPECT_EQ(rom.BankCount(), l.banks);
    EXPECT_EQ(rom.bytes.size(), l.banks * kRomBankSize);
    EXPECT_STREQ(rom.RomType(), l.kind == RomKind::kAscii16 ? "ASCII16" : "Normal");
    // "AB", then INIT at 4010h, where the loader starts with DI.
    EXPECT_EQ(rom.bytes[0], 'A');
    EXPECT_EQ(rom.bytes[1], 'B');
    EXPECT_EQ(rom.bytes[2] | rom.bytes[3] << 8, 0x4010);
    EXPECT_EQ(rom.bytes[0x10], 0xF3);
  }
}

TEST(MsxRom, CarriesTheBytesOfItsScreenFilesOnTheirPages) {
  VramImage vram{};
  for (std::size_t i = 0; i < vram.bytes.size(); ++i)
    vram.bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  ConvertSetting s = DefaultSetting();
  s.screenMode = ModeIndex(ScreenMode::kScreen7);
  s.interlace = 1;
  const VdpPicture picture = BuildVdpPicture(vram, 256, 424, s);
  const std::vector<ScreenFileImage> files = BuildScreenFileImages(vram, 256, 424, s);
  ASSERT_EQ(picture.writes.size(), 2u);
  ASSERT_EQ(files.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(picture.writes[i].address, i * 0x10000u);  // even lines on page 0, odd on page 1
    EXPECT_TRUE(std::equal(picture.writes[i].data.begin(), picture.writes[i].data.end(),
                           files[i].bytes.begin() + kBsaveHeaderSize, files[i].bytes.end()));
  }
  // Interlace with even/odd alternation, 212 lines, page 1 shown; R#1 last, display on.
  auto reg = [&](int r) {
    for (const auto& [n, v] : picture.registers)
      if (n == r) return static_cast<int>(v);
    return -1;
  };
  EXPECT_EQ(reg(9), 0x8C);
  EXPECT_EQ(reg(2), 0x3F);
  EXPECT_EQ(picture.registers.back().first, 1);
  EXPECT_EQ(picture.registers.back().second & 0x40, 0x40);

  // The bytes follow the loader and its parameters in that order, up to the padding.
  const MsxRom rom = BuildMsxRom(vram, 256, 424, s, Compression::kNone);
  const std::vector<std::uint8_t>& odd = picture.writes[1].data;
  const std::vector<std::uint8_t>& even = picture.writes[0].data;
  const auto at = std::search(rom.bytes.begin(), rom.bytes.end(), even.begin(), even.end());
  ASSERT_NE(at, rom.bytes.end());
  EXPECT_TRUE(std::equal(odd.begin(), odd.end(), at + static_cast<std::ptrdiff_t>(even.size())));
}

TEST(MsxRom, PaletteIsTheOneThePreviewShows) {
  ConvertSetting s = DefaultSetting();
  s.palette[0] = {2, 7, 5};  // green, red, blue
  const PaletteBlock own = EncodePaletteBlock(s.palette);
  const PaletteBlock powerOn = EncodePaletteBlock(DefaultSetting().palette);
  const VramImage vram{};
  struct Row {
    int mode;
    int paletteOutput;
    bool own;
  } rows[] = {
      {ModeIndex(ScreenMode::kScreen5), 1, true},          // inside the file
      {ModeIndex(ScreenMode::kScreen5), 2, true},          // .PL5 beside it
      {ModeIndex(ScreenMode::kScreen5), 3, true},          // .CSV beside it
      {ModeIndex(ScreenMode::kScreen5), 0, true},          // in no file
      {ModeIndex(ScreenMode::kScreen5Lines256), 1, true},  // a 256-line file holds none
      {ModeIndex(ScreenMode::kScreen7Lines256), 0, true},
      {ModeIndex(ScreenMode::kScreen3), 0, true},
      {ModeIndex(ScreenMode::kScreen2), 1, true},
      {ModeIndex(ScreenMode::kScreen8), 1, false},  // fixed colours: no palette is shown
      {ModeIndex(ScreenMode::kScreen12), 2, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(ScreenModeName(r.mode)) + " paletteOutput " +
                 std::to_string(r.paletteOutput));
    s.screenMode = r.mode;
    s.paletteOutput = r.paletteOutput;
    const auto [bytesPerLine, lines] = Geometry(s);
    const VdpPicture picture = BuildVdpPicture(vram, bytesPerLine, lines, s);
    const PaletteBlock& expected = r.own ? own : powerOn;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), picture.palette));
  }
}

// What belongs to the machine is left to it: R#18 (the owner's screen position) is not
// written and R#9's 50 Hz bit, which the loader takes from the BIOS, is 0 in every form.
TEST(MsxRom, LeavesTheFrameRateAndTheScreenPositionToTheMachine) {
  const VramImage vram{};
  for (int mode = 0; mode < kScreenModeCount; ++mode)
    for (const bool interlace : {false, true}) {
      ConvertSetting s = DefaultSetting();
      s.screenMode = mode;
      s.interlace = interlace;
      const auto [bytesPerLine, lines] = Geometry(s);
      for (const auto& [reg, value] : BuildVdpPicture(vram, bytesPerLine, lines, s).registers) {
        EXPECT_NE(reg, 18) << ScreenModeName(mode);
        if (reg == 9) {
          EXPECT_EQ(value & 0x02, 0) << ScreenModeName(mode);
        }
      }
    }
}

// Emulators and flash cartridge loaders that are not told the mapper count the ROM's
// "ld (nnnn),a" instructions by address. The loader's bank switches must count for ASCII16
// alone: 7000h also counts for Konami SCC and ASCII8, 77FFh only for ASCII16.
TEST(MsxRom, BankSwitchesNameTheAscii16Mapper) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = ModeIndex(ScreenMode::kScreen8);
  const MsxRom rom = BuildMsxRom(VramImage{}, 256, 212, s, Compression::kNone);
  ASSERT_EQ(rom.kind, RomKind::kAscii16);
  int ascii16Only = 0, shared = 0;
  for (std::size_t i = 0; i + 2 < rom.bytes.size(); ++i) {
    if (rom.bytes[i] != 0x32) continue;
    const int address = rom.bytes[i + 1] | rom.bytes[i + 2] << 8;
    if (address == 0x77FF) ++ascii16Only;
    for (const int other :
         {0x4000, 0x5000, 0x6000, 0x6800, 0x7000, 0x7800, 0x8000, 0x9000, 0xA000, 0xB000})
      if (address == other) ++shared;
  }
  EXPECT_GE(ascii16Only, 18);  // the two that run and sixteen that outvote stray picture bytes
  EXPECT_EQ(shared, 0);
}

// Kept compressed where that makes a smaller ROM kind fit: the stream after the parameters
// decodes to the picture's bytes; uncompressed where it would not help or cannot be decoded.
TEST(MsxRom, CompressesThePictureWhereThatMakesTheRomSmaller) {
  VramImage vram{};
  std::uint32_t seed = 1;
  for (auto& b : vram.bytes) {  // four values: about a quarter of the size in ZX0
    seed = seed * 1103515245 + 12345;
    b = static_cast<std::uint8_t>(0x24 * ((seed >> 16) & 3));
  }
  ConvertSetting s = DefaultSetting();
  s.screenMode = ModeIndex(ScreenMode::kScreen8);
  const VdpPicture picture = BuildVdpPicture(vram, 256, 212, s);
  ASSERT_EQ(picture.writes.size(), 1u);
  for (Compression c : {Compression::kZx0, Compression::kPletter, Compression::kRle}) {
    SCOPED_TRACE(CompressionName(c));
    const MsxRom rom = BuildMsxRom(vram, 256, 212, s, c);
    if (c == Compression::kRle) {  // no smaller in RLE: as it is, a MegaROM
      EXPECT_EQ(rom.compression, Compression::kNone);
      EXPECT_EQ(rom.kind, RomKind::kAscii16);
      continue;
    }
    EXPECT_EQ(rom.compression, c);
    EXPECT_EQ(rom.kind, RomKind::kPlain);
    EXPECT_EQ(rom.bytes.size(), 2 * kRomBankSize);
    const std::vector<std::uint8_t> packed = Compress(c, picture.writes[0].data);
    const auto at = std::search(rom.bytes.begin(), rom.bytes.end(), packed.begin(), packed.end());
    ASSERT_NE(at, rom.bytes.end());
    const std::span<const std::uint8_t> stream(&*at, rom.bytes.end() - at);
    EXPECT_EQ(Decompress(c, stream), picture.writes[0].data);
  }
  // A picture that fits 16 KB as it is stays as it is.
  s.screenMode = ModeIndex(ScreenMode::kScreen2);
  const auto [bytesPerLine, lines] = Geometry(s);
  EXPECT_EQ(BuildMsxRom(vram, bytesPerLine, lines, s).compression, Compression::kNone);
}

// A picture too large for a plain ROM even compressed takes fewer banks: each 16 KB of video
// memory one stream, and no stream past the loader's two banks crosses a bank's end.
TEST(MsxRom, CompressedMegaRomKeepsEachStreamInsideABank) {
  VramImage vram{};
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < vram.bytes.size();) {  // runs of 2 to 9: under half the size
    seed = seed * 1103515245 + 12345;
    const std::size_t run = 2 + ((seed >> 20) & 7);
    for (std::size_t k = 0; k < run && i < vram.bytes.size(); ++k)
      vram.bytes[i++] = static_cast<std::uint8_t>(seed >> 24);
  }
  ConvertSetting s = DefaultSetting();
  s.screenMode = ModeIndex(ScreenMode::kScreen8);
  s.interlace = 1;
  const VdpPicture picture = BuildVdpPicture(vram, 256, 424, s);
  ASSERT_EQ(picture.writes.size(), 2u);
  EXPECT_EQ(picture.writes[1].address, 0x10000u);  // the odd lines beyond the first 64 KB
  const MsxRom plain = BuildMsxRom(vram, 256, 424, s, Compression::kNone);
  const MsxRom rom = BuildMsxRom(vram, 256, 424, s, Compression::kPletter);
  EXPECT_EQ(plain.BankCount(), 8u);
  EXPECT_EQ(rom.compression, Compression::kPletter);
  EXPECT_EQ(rom.kind, RomKind::kAscii16);
  EXPECT_EQ(rom.BankCount(), 4u);
  for (const VramWrite& write : picture.writes)
    for (std::size_t done = 0; done < write.data.size(); done += 0x4000) {
      const std::span<const std::uint8_t> piece(
          write.data.data() + done, std::min<std::size_t>(0x4000, write.data.size() - done));
      const std::vector<std::uint8_t> packed = Compress(Compression::kPletter, piece);
      const auto at = std::search(rom.bytes.begin(), rom.bytes.end(), packed.begin(), packed.end());
      ASSERT_NE(at, rom.bytes.end()) << "the piece at " << write.address + done;
      const std::size_t offset = static_cast<std::size_t>(at - rom.bytes.begin());
      if (offset + packed.size() > 2 * kRomBankSize) {
        EXPECT_EQ(offset / kRomBankSize, (offset + packed.size() - 1) / kRomBankSize);
      }
    }
}

TEST(MsxRom, RefusesWhatMakesNoScreenFile) {
  const VramImage vram{};
  ConvertSetting s = DefaultSetting();
  s.screenMode = 14;
  EXPECT_EQ(BuildMsxRom(vram, 128, 212, s).refusal, RomRefusal::kUnknownMode);
  s.screenMode = ModeIndex(ScreenMode::kScreen5);
  const MsxRom rom = BuildMsxRom(vram, 128, 1000, s);
  EXPECT_EQ(rom.refusal, RomRefusal::kNoScreenFiles);
  EXPECT_TRUE(rom.bytes.empty());
  EXPECT_STRNE(RomRefusalText(rom.refusal), "");
}

TEST(BasicLoader, SetsTheModeLoadsTheFilesAndRestoresThePalette) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = ModeIndex(ScreenMode::kScreen5);
  s.paletteOutput = 1;
  EXPECT_EQ(BasicLoaderText(s, {{"cat.SC5"}, ""}),
            "10 COLOR 15,0,0\r\n20 SCREEN 5\r\n30 BLOAD \"CAT.SC5\",S\r\n40 COLOR=RESTORE\r\n"
            "50 A$=INPUT$(1)\r\n\x1a");

  s.screenMode = ModeIndex(ScreenMode::kScreen7);
  s.interlace = 1;
  s.line192 = 1;
  s.paletteOutput = 2;
  EXPECT_EQ(BasicLoaderText(s, {{"cat.S71", "cat.S70"}, "cat.PL7"}),
            "10 COLOR 15,0,0\r\n20 SCREEN 7,,,,,3\r\n30 VDP(10)=VDP(10) AND &H7F\r\n"
            "40 OPEN \"CAT.PL7\" AS #1 LEN=32:FIELD #1,32 AS P$:GET #1,1\r\n"
            "50 FOR I=0 TO 15:C=ASC(MID$(P$,I*2+1,1)):COLOR=(I,C\\16 AND 7,ASC(MID$(P$,I*2+2,1)) "
            "AND 7,C AND 7):NEXT:CLOSE #1\r\n"
            "60 SET PAGE 1,0:BLOAD \"CAT.S71\",S\r\n70 SET PAGE 1,1:BLOAD \"CAT.S70\",S\r\n"
            "80 A$=INPUT$(1)\r\n\x1a");

  s = DefaultSetting();
  s.screenMode = ModeIndex(ScreenMode::kScreen6);
  s.paletteOutput = 3;
  const std::string csv = BasicLoaderText(s, {{"cat.SR6"}, "cat.CSV"});
  EXPECT_NE(csv.find("OPEN \"CAT.CSV\" FOR INPUT AS #1:LINE INPUT #1,A$\r\n"), std::string::npos);
  EXPECT_NE(csv.find("FOR I=0 TO 3:INPUT #1,A$,B$"), std::string::npos);

  s = DefaultSetting();
  s.screenMode = ModeIndex(ScreenMode::kScreen12);
  EXPECT_EQ(BasicLoaderText(s, {{"cat.SRC"}, ""}),
            "10 COLOR 15,0,0\r\n20 SCREEN 12\r\n30 COLOR=NEW\r\n40 BLOAD \"CAT.SRC\",S\r\n"
            "50 A$=INPUT$(1)\r\n\x1a");
}

TEST(BasicLoader, MsxFileNames) {
  for (const char* good :
       {"CAT.SC5", "cat.sc5", "COFFEE-2.BAS", "A", "12345678.123", "$%'-_@~`.!()"})
    EXPECT_TRUE(IsMsxFileName(good)) << good;
  for (const char* bad : {"", "coffee-256x212.SC5", "CAT.SCRN", "CAT.", ".SC5", "C T.SC5", "a.b.c",
                          "caf\xc3\xa9.SC5"})
    EXPECT_FALSE(IsMsxFileName(bad)) << bad;
}

}  // namespace
}  // namespace quorlin
