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
    case RomRefusal::kNone: return "";
    case RomRefusal::kUnknownMode: return "The setting names no screen mode.";
    case RomRefusal::kNoScreenFiles:
      return "The picture's lines do not fit the screen mode's video memory.";
    case RomRefusal::kTooLarge: return "The picture and its loader need more than 256 KB.";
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
  picture.registers = {{0, r.r0},
                       {2, r.r2},
                       {3, r.r3},
                       {4, r.r4},
                       {5, r.r5},
                       {6, r.r6},
                       {7, 0},
                       {8, r.r8},
                       {9, r.r9},
                       {10, 0},
                       {11, r.r11},
                       {13, 0},
                       {15, 0},
                       {23, 0},
                       {25, r.r25},
                       {26, 0},
                       {27, 0},
                       {45, 0},
                       {1, static_cast<std::uint8_t>(r.r1 | kDisplayOnBit)}};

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

// Where each compressed stream lies in the ROM, as offsets from the ROM's start, and the size
// of the ROM that holds them: one after the other in a plain ROM; in a MegaROM a stream past
// 8000h (where the loader's two banks end) lies inside one 16 KB bank, the bank shown at
// 8000h-BFFFh while it is decoded. Empty when a stream is larger than a bank.
struct StreamPlaces {
  std::vector<std::size_t> offsets;
  std::size_t end = 0;
};
StreamPlaces PlaceStreams(const std::vector<RomPiece>& stream, std::size_t start, bool megaRom) {
  StreamPlaces places;
  std::size_t offset = start;
  for (const RomPiece& piece : stream) {
    const std::size_t size = piece.data.size();
    if (megaRom && offset + size > kPlainLimit &&
        offset / kRomBankSize != (offset + size - 1) / kRomBankSize) {
      if (size > kRomBankSize) return {};
      offset = (offset / kRomBankSize + 1) * kRomBankSize;
    }
    places.offsets.push_back(offset);
    offset += size;
  }
  places.end = offset;
  return places;
}

// needsMsx2: the loader's flag for a picture an MSX1 cannot show (kFlagNeedsMsx2) or 0.
// compressed: each piece is one compressed stream (the table names where it lies).
MsxRom LayOutRom(const VdpPicture& picture, std::span<const unsigned char> loader,
                 const std::vector<RomPiece>& stream, bool compressed, std::uint8_t needsMsx2) {
  MsxRom rom;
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
  const std::size_t streamStart = loader.size() + params.size() + 5 * stream.size();
  params[2] = static_cast<std::uint8_t>((kLoaderOrigin + streamStart) & 0xFF);
  params[3] = static_cast<std::uint8_t>((kLoaderOrigin + streamStart) >> 8);

  // A plain ROM when everything fits 4000h-BFFFh one after the other.
  StreamPlaces places = PlaceStreams(stream, streamStart, false);
  std::size_t size;
  bool megaRom = false;
  if (places.end <= kRomBankSize) {
    size = kRomBankSize;
  } else if (places.end <= kPlainLimit) {
    size = kPlainLimit;
    params[0] |= kFlagPage2;
  } else {
    if (compressed) places = PlaceStreams(stream, streamStart, true);
    // Banks of 16 KB, as many as a power of two: what flash cartridges and emulators expect.
    size = 4 * kRomBankSize;
    while (size < places.end) size *= 2;
    if (places.offsets.size() != stream.size() || size > kRomMaxSize) {
      rom.refusal = RomRefusal::kTooLarge;
      return rom;
    }
    megaRom = true;
    rom.kind = RomKind::kAscii16;
    params[0] |= kFlagPage2 | kFlagAscii16;
  }

  for (std::size_t i = 0; i < stream.size(); ++i) {
    const RomPiece& piece = stream[i];
    std::uint8_t first = static_cast<std::uint8_t>((piece.address >> 14) & 0x07);
    std::size_t word = piece.data.size() & 0xFFFF;
    if (compressed) {
      // Read at its place: through the loader's two banks (4000h-BFFFh, bank 1 at 8000h) or,
      // further on, in its own bank at 8000h-BFFFh.
      const std::size_t offset = places.offsets[i];
      const std::size_t bank = offset < kPlainLimit ? 1 : offset / kRomBankSize;
      word = offset < kPlainLimit ? kLoaderOrigin + offset : 0x8000 + offset % kRomBankSize;
      if (megaRom) first |= static_cast<std::uint8_t>(bank << 3);
    }
    params.push_back(first);
    params.push_back(static_cast<std::uint8_t>(piece.address & 0xFF));
    params.push_back(static_cast<std::uint8_t>(((piece.address >> 8) & 0x3F) | 0x40));
    PutLe16(params, word);
  }

  rom.bytes.reserve(size);
  rom.bytes.assign(loader.begin(), loader.end());
  rom.bytes.insert(rom.bytes.end(), params.begin(), params.end());
  // Unused ROM reads FFh, as erased flash does.
  for (std::size_t i = 0; i < stream.size(); ++i) {
    rom.bytes.resize(places.offsets[i], 0xFF);
    rom.bytes.insert(rom.bytes.end(), stream[i].data.begin(), stream[i].data.end());
  }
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
  MsxRom rom = LayOutRom(picture, kRomLoader, plain, false, needsMsx2);
  if (compression == Compression::kNone || rom.bytes.size() <= kRomBankSize) return rom;

  // Compressed, each write one stream (the decoders address one 64 KB of video memory at a
  // time); where that needs a MegaROM, each 16 KB piece of video memory one stream, so that
  // every stream fits a bank.
  const bool addressable = std::all_of(
      picture.writes.begin(), picture.writes.end(),
      [](const VramWrite& w) { return w.address % 0x10000 + w.data.size() <= 0x10000; });
  if (!addressable) return rom;
  std::vector<RomPiece> packed;
  for (const VramWrite& write : picture.writes)
    packed.push_back({write.address, Compress(compression, write.data)});
  MsxRom smaller = LayOutRom(picture, LoaderFor(compression), packed, true, needsMsx2);
  if (smaller.refusal != RomRefusal::kNone || smaller.kind == RomKind::kAscii16) {
    std::vector<RomPiece> pieces;
    for (const RomPiece& piece : plain)
      pieces.push_back({piece.address, Compress(compression, piece.data)});
    MsxRom banked = LayOutRom(picture, LoaderFor(compression), pieces, true, needsMsx2);
    if (banked.refusal == RomRefusal::kNone &&
        (smaller.refusal != RomRefusal::kNone || banked.bytes.size() < smaller.bytes.size()))
      smaller = std::move(banked);
  }
  if (smaller.refusal != RomRefusal::kNone || smaller.bytes.size() >= rom.bytes.size()) return rom;
  smaller.compression = compression;
  return smaller;
}

}  // namespace quorlin
