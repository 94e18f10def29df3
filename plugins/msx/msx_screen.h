#pragma once
// Decoding of MSX BSAVE screen files (SCREEN2 to SCREEN12, palette files beside them and the
// two field files of an interlaced frame) into the picture the MSX shows, at the screen's own
// size. Works on bytes in memory only; msx_plugin.cpp finds and reads the files.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorlin_msx {

using Bytes = std::span<const std::uint8_t>;

// How the video memory of a screen file's mode is laid out.
enum class Layout {
  kScreen2,   // SCREEN2/4: name, pattern and colour tables, 256x192
  kScreen3,   // SCREEN3: 64x48 blocks of 4x4 pixels
  kScreen5,   // 4 bits a pixel, 256 wide
  kScreen6,   // 2 bits a pixel, 512 wide
  kScreen7,   // 4 bits a pixel, 512 wide
  kScreen8,   // one byte a pixel, fixed colours
  kScreen10,  // YJK with the attribute bit (SCREEN10/11)
  kScreen12,  // YJK with 5-bit luminance
};

// What a screen file's name tells: ".SC5" (palette inside), ".SR5" (none), ".S51"/".S50" (the
// field of the even / odd lines of an interlaced frame). Letter case does not matter.
struct ScreenName {
  Layout layout;
  char modeLetter;     // upper case: '2'..'8', 'A', 'B', 'C'
  bool paletteLetter;  // ".SC?": the file may hold the palette
  int field;           // -1 for a whole frame, 1 for the even lines, 0 for the odd lines
};

// The name's meaning from its extension (the text after the last '.' of the file name);
// nothing for any other file.
std::optional<ScreenName> ParseScreenName(const std::string& fileName);

// The meaning of a screen file whose name says nothing (renamed "cat.bin"), from its BSAVE
// header as the MIME type of MSX screen files tells it: 0xFE, start address 0, execution
// address 0, and an end address that only a whole screen of one mode has. SCREEN5 and 6
// share their layout, as do SCREEN7 (without its palette table), 8, 10/11 and 12: such a
// file is taken for SCREEN5 or SCREEN8, the commoner. Nothing for any other header.
std::optional<ScreenName> GuessScreenName(const std::uint8_t* head, std::size_t size);

// The name of the other field file of an interlaced pair ("cat.S51" for "cat.S50"), and
// of the palette file of a screen file ("cat.PL5" for "cat.SR5"), keeping the letter case of
// the extension's first letter. Empty when the name is no screen file's.
std::string PartnerFieldName(const std::string& fileName);
std::string PaletteFileName(const std::string& fileName);

// Why a file was refused.
enum class Refusal {
  kNone,
  kNotScreenFile,  // no BSAVE header (first byte not 0xFE), or a name of no screen file
  kBroken,         // the header lies or the file ends before the data it announces
  kPartner,        // the other field of an interlaced pair is missing or does not match
};

// A decoded picture: width x height pixels of red, green, blue, rows from the top down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// The files of one picture as read from the disk.
struct ScreenFiles {
  Bytes file;                    // the file opened
  std::optional<Bytes> partner;  // the other field of a pair (only for a field file)
  std::optional<Bytes> palette;  // the .PL? file beside the screen file, when there is one
};

struct DecodeResult {
  Refusal refusal = Refusal::kNone;
  std::string reason;  // for a refusal: what is wrong, e.g. "ends after 100 of 27143 bytes"
};

// Decodes the screen, the pair's fields interleaved (the .S?1 file holds frame lines 0, 2,
// 4, ...), in the colours the MSX shows: the palette of the file when it holds one, else of
// the .PL? file, else the MSX2's palette at power-on. Bitmap files give as many lines as
// their end address covers (192, 212, 256 ...; 212 for a file that ends with the palette
// table), twice that for a pair; SCREEN2/4 and SCREEN3 always 192. The colours are those of
// the program's preview: the preview is this picture scaled to 512 columns and 424 rows
// (192-line pictures drawn 384 rows high between black bands of 20).
DecodeResult DecodeScreen(const ScreenName& name, const ScreenFiles& files, Picture& picture);

}  // namespace quorlin_msx
