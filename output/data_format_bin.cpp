/*
 * Writes each table as its own binary file. The first table takes ".bin" and each later one
 * ".KEY.bin", and a table may be put behind a BSAVE header.
 */
#include "base/little_endian.h"
#include "base/screen_mode.h"
#include "output/data_format.h"

namespace quorlin {

std::vector<DataFile> FormatBin(const DataExport& data, bool bsave) {
  std::vector<DataFile> files;
  for (const DataTable& table : data.tables) {
    DataFile file;
    file.suffix = files.empty() ? ".bin" : "." + table.key + ".bin";
    // A header is written only for a nonempty table with one video-memory address. The end address
    // is that of the last byte, so 0x1800 with 768 bytes gives 0x1AFF; both addresses are cut to
    // 16 bits.
    if (bsave && table.vramAddress && !table.bytes.empty()) {
      // BLOAD "NAME",S loads it into video memory at its address.
      file.bytes.assign(kBsaveHeaderSize, 0);
      file.bytes[0] = kBsaveMagic;
      WriteLe16(file.bytes.data() + 1, static_cast<std::uint16_t>(*table.vramAddress));
      WriteLe16(file.bytes.data() + 3,
                static_cast<std::uint16_t>(*table.vramAddress + table.bytes.size() - 1));
    }
    file.bytes.insert(file.bytes.end(), table.bytes.begin(), table.bytes.end());
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace quorlin
