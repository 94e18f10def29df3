#include "output/msx_rom.h"

#include <algorithm>
#include <span>

#include "base/palette_block.h"
#include "base/screen_mode.h"
#include "base/setting_values.h"
#include "output/rom/loader_image.h"
#include "output/rom/loader_pletter_image.h"
#include "output/rom/loader_rle_image.h"
#include "output/rom/loader_zx0_image.h"
#include "output/screen_file.h"

namespace quorlin {

namespace {

constexpr std::uint32_t kVramPieceLimit = 0x4000;  // a piece stays inside one 16 KB of VRAM
constexpr std::size_t kLoaderOrigin = 0x4000;
constexpr std::size_t kPlainLimit = 2 * kRomBankSize;  // a plain ROM fills 4000h-BFFFh at most

// Loader flags (the parameter block's first byte).
constexpr std::uint8_t kFlagPage2 = 0x01;
constexpr std::uint8_t kFlagAscii16 = 0x02;
constexpr std::uint8_t kFlagNeedsMsx2 = 0x04;  // an MSX1 shows a blank screen instead

constexpr int kDisplayOnBit = 0x40;

void PutLe16(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

const char* RomRefusalText(RomRefusal refusal) {
  switch (refusal) {
    case RomRefusal::kNone:
      return "";
    case RomRefusal::kUnknownMode:
      return "The setting names no screen mode.";
    case RomRefusal::kNoScreenFiles:
      return "The picture's lines do not fit the screen mode's video memory.";
    case RomRefusal::kTooLarge:
      return "The picture and its loader need more than 256 KB.";
  }
  return "";
}

VdpPicture BuildVdpPicture(const VramImage& vram, int bytesPerLine, int lineCount,
                           const ConvertSetting& setting) {
  VdpPicture picture;
  const ScreenModeFacts* m = FindScreenMode(setting.screenMode);
  if (m == nullptr) {
    picture.refusal = RomRefusal::kUnknownMode;
    return picture;
  }
  std::vector<ScreenFileImage> files =
      BuildScreenFileImages(vram, bytesPerLine, lineCount, setting);
  if (files.empty()) {
    picture.refusal = RomRefusal::kNoScreenFiles;
    return picture;
  }

  VdpModeRegisters r = m->registers;  // R#1 comes last, with the display on
  const bool pair = files.size() == 2;
  if (!m->tileMode) {
    if (setting.line192 != 0) r.r9 &= 0x7F;
    if (pair) {
      r.r9 |= 0x0C;  // interlace, even and odd field from alternate pages
      r.r2 |= 0x20;  // page 1 shown
    }
  }
  picture.registers = {
      {0, r.r0},   {2, r.r2},   {3, r.r3},  {4, r.r4},   {5, r.r5},
      {6, r.r6},   {7, 0},      {8, r.r8},  {9, r.r9},   {10, 0},
      {11, r.r11}, {13, 0},     {15, 0},    {23, 0},     {25, r.r25},
      {26, 0},     {27, 0},     {45, 0},    {1, static_cast<std::uint8_t>(r.r1 | kDisplayOnBit)}};

  // The palette the preview shows: the setting's in the palette modes, also where the files
  // carry none (paletteOutput 0, a 256-line file). A picture made for an MSX1 gets the
  // power-on palette, the MSX2's own likeness of the MSX1's colours; an MSX1 skips it.
  const ConvertSetting powerOn = DefaultSetting();
  const PaletteBlock block = EncodePaletteBlock(
      m->paletteTableAddress != 0 && !ForMsx1(setting) ? setting.palette : powerOn.palette);
  std::copy(block.begin(), block.end(), picture.palette);

  // BLOAD ,S loads each file at its addresses on the active page: one page of 32 KB in the
  // 128-byte-line modes, of 64 KB in the 256-byte-line ones. With page 1 shown in interlace
  // and even/odd alternation, page 0 gives the even lines of the frame and page 1 the odd.
  const std::uint32_t pageSize = m->bytesPerLine == 256 ? 0x10000 : 0x8000;
  for (ScreenFileImage& file : files) {
    const std::uint32_t page = file.field == ScreenField::OddLines ? 1 : 0;
    file.bytes.erase(file.bytes.begin(), file.bytes.begin() + kBsaveHeaderSize);
    picture.writes.push_back({page * pageSize, std::move(file.bytes)});
  }
  return picture;
}

namespace {

// One stretch of the ROM's data stream: where it goes in video memory and its bytes (as they
// are, or one compressed stream).
struct RomPiece {
  std::uint32_t address;
  std::vector<std::uint8_t> data;
};

std::span<const unsigned char> LoaderFor(Compression compression) {
  switch (compression) {
    case Compression::kNone: break;
    case Compression::kRle: return kRomLoaderRle;
    case Compression::kPletter: return kRomLoaderPletter;
    case Compression::kZx0: return kRomLoaderZx0;
  }
  return kRomLoader;
}

// needsMsx2: the loader's flag for a picture an MSX1 cannot show (kFlagNeedsMsx2) or 0.
MsxRom LayOutRom(const VdpPicture& picture, std::span<const unsigned char> loader,
                 const std::vector<RomPiece>& stream, bool megaRomAllowed, std::uint8_t needsMsx2) {
  MsxRom rom;
  std::vector<std::uint8_t> pieces;
  std::size_t dataSize = 0;
  for (const RomPiece& piece : stream) {
    pieces.push_back(static_cast<std::uint8_t>((piece.address >> 14) & 0x07));
    pieces.push_back(static_cast<std::uint8_t>(piece.address & 0xFF));
    pieces.push_back(static_cast<std::uint8_t>(((piece.address >> 8) & 0x3F) | 0x40));
    PutLe16(pieces, piece.data.size() & 0xFFFF);
    dataSize += piece.data.size();
  }

  std::vector<std::uint8_t> params;
  params.push_back(needsMsx2);  // flags, more set below
  params.push_back(picture.registers.back().second);
  params.push_back(0);  // the data stream's address, set below
  params.push_back(0);
  params.push_back(static_cast<std::uint8_t>(picture.registers.size() - 1));
  for (std::size_t i = 0; i + 1 < picture.registers.size(); ++i) {
    params.push_back(static_cast<std::uint8_t>(picture.registers[i].first));
    params.push_back(picture.registers[i].second);
  }
  params.insert(params.end(), std::begin(picture.palette), std::end(picture.palette));
  PutLe16(params, stream.size());
  params.insert(params.end(), pieces.begin(), pieces.end());
  const std::size_t streamAddress = kLoaderOrigin + loader.size() + params.size();
  params[2] = static_cast<std::uint8_t>(streamAddress & 0xFF);
  params[3] = static_cast<std::uint8_t>(streamAddress >> 8);

  const std::size_t total = loader.size() + params.size() + dataSize;
  std::size_t size;
  if (total <= kRomBankSize) {
    size = kRomBankSize;
  } else if (total <= kPlainLimit) {
    size = kPlainLimit;
    params[0] |= kFlagPage2;
  } else {
    // Banks of 16 KB, as many as a power of two: what flash cartridges and emulators expect.
    size = 4 * kRomBankSize;
    while (size < total) size *= 2;
    if (size > kRomMaxSize || !megaRomAllowed) {
      rom.refusal = RomRefusal::kTooLarge;
      return rom;
    }
    rom.kind = RomKind::kAscii16;
    params[0] |= kFlagPage2 | kFlagAscii16;
  }

  rom.bytes.reserve(size);
  rom.bytes.assign(loader.begin(), loader.end());
  rom.bytes.insert(rom.bytes.end(), params.begin(), params.end());
  for (const RomPiece& piece : stream)
    rom.bytes.insert(rom.bytes.end(), piece.data.begin(), piece.data.end());
  // Unused ROM reads FFh, as erased flash does.
  rom.bytes.resize(size, 0xFF);
  return rom;
}

}  // namespace

MsxRom BuildMsxRom(const VramImage& vram, int bytesPerLine, int lineCount,
                   const ConvertSetting& setting, Compression compression) {
  const VdpPicture picture = BuildVdpPicture(vram, bytesPerLine, lineCount, setting);
  if (picture.refusal != RomRefusal::kNone) {
    MsxRom rom;
    rom.refusal = picture.refusal;
    return rom;
  }

  const ScreenModeFacts* facts = FindScreenMode(setting.screenMode);
  const std::uint8_t needsMsx2 = facts != nullptr && facts->tileMode ? 0 : kFlagNeedsMsx2;
  // The pieces as they are: stretches that stay inside one 16 KB of video memory.
  std::vector<RomPiece> plain;
  for (const VramWrite& write : picture.writes) {
    std::size_t done = 0;
    while (done < write.data.size()) {
      const std::uint32_t address = write.address + static_cast<std::uint32_t>(done);
      const std::size_t count = std::min<std::size_t>(write.data.size() - done,
                                                      kVramPieceLimit - address % kVramPieceLimit);
      plain.push_back({address, std::vector<std::uint8_t>(write.data.begin() + done,
                                                          write.data.begin() + done + count)});
      done += count;
    }
  }
  MsxRom rom = LayOutRom(picture, kRomLoader, plain, true, needsMsx2);

  // Compressed, each write one stream: the decoders address the first 64 KB of video memory.
  const bool addressable = std::all_of(picture.writes.begin(), picture.writes.end(),
                                       [](const VramWrite& w) {
                                         return w.address + w.data.size() <= 0x10000;
                                       });
  if (compression == Compression::kNone || !addressable || rom.bytes.size() <= kRomBankSize)
    return rom;
  std::vector<RomPiece> packed;
  for (const VramWrite& write : picture.writes)
    packed.push_back({write.address, Compress(compression, write.data)});
  MsxRom smaller = LayOutRom(picture, LoaderFor(compression), packed, false, needsMsx2);
  if (smaller.refusal != RomRefusal::kNone || smaller.bytes.size() >= rom.bytes.size()) return rom;
  smaller.compression = compression;
  return smaller;
}

}  // namespace quorlin
