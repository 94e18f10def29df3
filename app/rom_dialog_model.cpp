/*
 * Builds the ROM dialog's outcome line by asking MsxRomOf for the ROM of a compression and keeping
 * a summary of it per compression in built_. Evaluate reads the chosen compression's summary and,
 * for a compressed ROM, also the uncompressed one for comparison.
 */
#include "app/rom_dialog_model.h"

#include "app/msx_export.h"
#include "output/msx_rom.h"

namespace quorlin {

namespace {

std::string RomKindText(std::size_t bytes, bool megaRom, std::size_t banks) {
  // Whole kilobytes by integer division: 32768 bytes gives "32 KB ".
  std::string text = std::to_string(bytes / 1024) + " KB ";
  if (!megaRom) return text + "plain ROM";
  return text + "ASCII16 MegaROM (" + std::to_string(banks) + " banks)";
}

}  // namespace

RomDialogModel::RomDialogModel(const VramImage& vram, const ConvertSetting& setting)
    : vram_(vram), setting_(setting) {}

const RomDialogModel::Built& RomDialogModel::RomOf(Compression c) const {
  const auto kept = built_.find(c);
  // The mutable cache lets the const Evaluate build each compression's ROM only once.
  if (kept != built_.end()) return kept->second;
  const MsxRom rom = MsxRomOf(vram_, setting_, c);
  Built built;
  built.ok = rom.refusal == RomRefusal::kNone;
  built.refusal = RomRefusalText(rom.refusal);
  built.bytes = rom.bytes.size();
  built.megaRom = rom.kind == RomKind::kAscii16;
  built.banks = rom.BankCount();
  built.compression = rom.compression;
  // References into a std::map stay valid on later inserts, so Evaluate may keep its reference to
  // chosen while RomOf(kNone) adds an entry.
  return built_.emplace(c, built).first->second;
}

RomDialogModel::Outcome RomDialogModel::Evaluate() const {
  const Built& chosen = RomOf(compression);
  if (!chosen.ok) return {false, chosen.refusal};
  const std::string kind = RomKindText(chosen.bytes, chosen.megaRom, chosen.banks);
  if (compression == Compression::kNone) return {true, kind + ", the picture as it is"};
  const char* name = CompressionName(compression);
  // MsxRomOf keeps the picture uncompressed when the requested compression makes the ROM no
  // smaller, which shows here as kNone.
  if (chosen.compression == Compression::kNone)
    return {true, kind + ": " + name + " makes it no smaller, the picture is kept as it is"};
  const Built& plain = RomOf(Compression::kNone);
  return {true, kind + ", the picture compressed with " + name +
                    " (as it is: " + RomKindText(plain.bytes, plain.megaRom, plain.banks) + ")"};
}

}  // namespace quorlin
