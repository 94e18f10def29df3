/*
 * Builds the text of an MSX BASIC program that shows converted screen files, and checks names
 * against the 8.3 form. BasicLoaderText gathers statements (screen mode, optional palette loading,
 * BLOAD of one or two files), then numbers them 10, 20, 30… with CR LF endings and appends a 0x1A
 * byte.
 */
#include "output/basic_loader.h"

#include <cctype>

#include "base/output_rules.h"
#include "base/screen_mode.h"
#include "base/setting_values.h"

namespace quorlin {

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool IsMsxNameCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (std::isalnum(u)) return true;
  return std::string_view("$%'-_@~`!(){}^#&").find(c) != std::string_view::npos;
}

}  // namespace

bool IsMsxFileName(std::string_view name) {
  // The first dot splits the name, so "A.B.C" has the extension "B.C", which fails because '.' is
  // not a name character.
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
  for (const char c : base)
    if (!IsMsxNameCharacter(c)) return false;
  for (const char c : extension)
    if (!IsMsxNameCharacter(c)) return false;
  return true;
}

std::string BasicLoaderText(const ConvertSetting& setting, const BasicLoaderFiles& files) {
  const ScreenModeFacts* m = FindScreenMode(setting.screenMode);
  // An unknown screen mode or no screen files gives an empty text, not a partial program.
  if (m == nullptr || files.screenFiles.empty()) return "";
  // Any count other than two loads only the first file, as a single page.
  const bool pair = files.screenFiles.size() == 2;
  std::vector<std::string> lines;
  lines.push_back("COLOR 15,0,0");
  lines.push_back("SCREEN " + std::to_string(m->screenNumber) + (pair ? ",,,,,3" : ""));
  if (!m->tileMode && setting.line192 != 0) lines.push_back("VDP(10)=VDP(10) AND &H7F");

  const std::string palette = Upper(files.paletteFile);
  if (!palette.empty()) {
    // A .PL? file has no BSAVE header: its first 32 bytes are read as one record.
    const bool csv = palette.size() >= 4 && palette.compare(palette.size() - 4, 4, ".CSV") == 0;
    const int entries = PaletteEntryCount(setting.screenMode);
    if (csv) {
      lines.push_back("OPEN \"" + palette + "\" FOR INPUT AS #1:LINE INPUT #1,A$");
      // The loop runs over the mode's entry count, after LINE INPUT has skipped the CSV's first
      // line.
      lines.push_back("FOR I=0 TO " + std::to_string(entries - 1) +
                      ":INPUT #1,A$,B$:C=VAL(\"&H\"+A$):COLOR=(I,C\\16 AND 7,VAL(\"&H\"+B$) AND "
                      "7,C AND 7):NEXT:CLOSE #1");
    } else {
      lines.push_back("OPEN \"" + palette + "\" AS #1 LEN=32:FIELD #1,32 AS P$:GET #1,1");
      lines.push_back(
          "FOR I=0 TO 15:C=ASC(MID$(P$,I*2+1,1)):COLOR=(I,C\\16 AND 7,ASC(MID$(P$,I*2+2,1)) "
          "AND 7,C AND 7):NEXT:CLOSE #1");
    }
  } else if (!FilesCarryPalette(setting) && !ForMsx1(setting)) {
    // An MSX1's BASIC has no COLOR=: its colours are fixed.
    lines.push_back("COLOR=NEW");
  }

  if (pair) {
    lines.push_back("SET PAGE 1,0:BLOAD \"" + Upper(files.screenFiles[0]) + "\",S");
    lines.push_back("SET PAGE 1,1:BLOAD \"" + Upper(files.screenFiles[1]) + "\",S");
  } else {
    lines.push_back("BLOAD \"" + Upper(files.screenFiles[0]) + "\",S");
  }
  // This runs only without a separate palette file, so at most one palette source is applied.
  if (palette.empty() && FilesCarryPalette(setting)) lines.push_back("COLOR=RESTORE");
  lines.push_back("A$=INPUT$(1)");

  std::string text;
  // With four statements the numbers are 10, 20, 30 and 40.
  int number = 10;
  for (const std::string& line : lines) {
    text += std::to_string(number) + " " + line + "\r\n";
    number += 10;
  }
  text += '\x1a';
  return text;
}

}  // namespace quorlin
