#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/convert_setting.h"
#include "base/vram_image.h"
#include "output/compression.h"

namespace quorlin {

// How a cartridge ROM is mapped: a plain 16 or 32 KB ROM at 4000h, or an ASCII16 MegaROM of
// 16 KB banks switched at 6000h-67FFh (4000h-7FFFh) and 7000h-77FFh (8000h-BFFFh); our
// loader switches at 77FFh, which tells an emulator that guesses the mapper it is ASCII16.
enum class RomKind { kPlain, kAscii16 };

constexpr std::size_t kRomBankSize = 0x4000;
constexpr std::size_t kRomMaxSize = 0x40000;  // 256 KB: the largest ASCII16 ROM made

// Why a conversion result cannot become a cartridge ROM.
enum class RomRefusal {
  kNone,
  kUnknownMode,    // the setting names no screen mode
  kNoScreenFiles,  // the line geometry fits no screen file
  kTooLarge,       // the picture and its loader need more than 256 KB
};
// One sentence for a refusal ("" for kNone).
const char* RomRefusalText(RomRefusal refusal);

// A cartridge that shows one picture at power-on.
struct MsxRom {
  RomRefusal refusal = RomRefusal::kNone;
  RomKind kind = RomKind::kPlain;
  std::vector<std::uint8_t> bytes;               // 16 KB, 32 KB or a power of two of 16 KB banks
  Compression compression = Compression::kNone;  // how the picture's bytes are kept
  // openMSX's name for the mapping, for its -romtype option: "Normal" or "ASCII16".
  const char* RomType() const { return kind == RomKind::kAscii16 ? "ASCII16" : "Normal"; }
  std::size_t BankCount() const { return bytes.size() / kRomBankSize; }
};

// One stretch of video memory the cartridge fills: the bytes `data` from address `address`
// (17 bits: page 1 of the 64 KB modes starts at 10000h).
struct VramWrite {
  std::uint32_t address;
  std::vector<std::uint8_t> data;
};

// What a picture puts into the video processor, whatever carries it: the registers of its
// mode, the bytes BLOAD ,S of its screen files writes (the field files of an interlaced pair
// on their display pages: the even lines' file on page 0, the odd lines' on page 1) and the
// palette the preview shows (the setting's in the modes with a palette, also where the files
// carry none; the MSX power-on palette in SCREEN8 and the YJK modes).
struct VdpPicture {
  RomRefusal refusal = RomRefusal::kNone;
  // R#1 last, display on. R#9's bit 1 (50 Hz) is left 0 here: the machine's own is kept. R#18
  // (the owner's screen position) is not among them.
  std::vector<std::pair<int, std::uint8_t>> registers;
  std::vector<VramWrite> writes;
  std::uint8_t palette[32] = {};
};
VdpPicture BuildVdpPicture(const VramImage& vram, int bytesPerLine, int lineCount,
                           const ConvertSetting& setting);

// The cartridge ROM of a conversion result: our Z80 loader, which sets the registers, writes
// the video memory and the palette through the video processor's ports with interrupts off,
// turns the display on and keeps showing the picture. A plain ROM when loader and picture
// fit 32 KB, else ASCII16. Arguments as for SaveScreenFile. With a `compression`, the
// picture is kept compressed and decoded into video memory by the loader, where that makes
// the ROM smaller: a plain 16 or 32 KB ROM instead of a MegaROM, or fewer banks (each
// stream then inside one bank).
MsxRom BuildMsxRom(const VramImage& vram, int bytesPerLine, int lineCount,
                   const ConvertSetting& setting, Compression compression = Compression::kZx0);

}  // namespace quorlin
