#include "output/data_format.h"

namespace quorlin {

namespace {

// The reader's first line; the DATA lines follow from kFirstDataLine.
constexpr int kReaderLine = 60000;
constexpr int kFirstDataLine = 60100;
// MSX-BASIC takes lines of up to 255 characters; DATA lines stay a little below.
constexpr std::size_t kLineLimit = 240;

}  // namespace

std::string FormatBasic(const DataExport& data, const std::string& fileName) {
  bool palette = false;
  bool pages = false;
  for (const DataTable& table : data.tables) {
    palette = palette || table.key == "palette";
    for (const DataSegment& segment : table.segments) pages = pages || segment.page != 0;
  }
  std::vector<std::string> lines;
  // Reader lines step by 10: the two REMs at 60000 and 60010, RESTORE at 60020 (the GOSUB target,
  // kReaderLine+20) and READ at 60030 (the GOTO target, kReaderLine+30). The optional SET PAGE
  // line comes before the loop line.
  int number = kReaderLine;
  const auto add = [&](const std::string& text) {
    lines.push_back(std::to_string(number) + " " + text);
    number += 10;
  };
  add("REM " + fileName + ": " + data.modeName + ", " + data.scopeText + ". By QUORLIN");
  add("REM GOSUB " + std::to_string(kReaderLine + 20) + " after SCREEN " +
      std::to_string(data.screenNumber) + " puts the tables into video memory");
  // Each stretch starts with DATA address,page,bytes,bytes per row,distance between rows.
  add("RESTORE " + std::to_string(kFirstDataLine) + (pages ? ":Q=0" : ""));
  // Q keeps the page last set, so SET PAGE runs only when a segment's P differs from it.
  add(std::string("READ A,P,N,W,S:IF N=0 THEN ") + (palette ? "COLOR=RESTORE:" : "") + "RETURN");
  if (pages) add("IF P<>Q THEN SET PAGE ,P:Q=P");
  // Writes N/W rows of W bytes, each row S bytes after the one before; a plain run has W=S=N, so
  // it is one row.
  add("FOR R=0 TO N/W-1:FOR C=0 TO W-1:READ B:VPOKE A+R*S+C,B:NEXT C,R:GOTO " +
      std::to_string(kReaderLine + 30));
  number = kFirstDataLine;
  std::string line;
  const auto flush = [&] {
    if (line.empty()) return;
    lines.push_back(std::to_string(number++) + " DATA " + line);
    line.clear();
  };
  for (const DataTable& table : data.tables)
    for (const DataSegment& segment : table.segments) {
      // Each segment header gets its own DATA line, so the previous segment's bytes are flushed
      // first.
      flush();
      const int rowBytes = segment.rowBytes > 0 ? segment.rowBytes : static_cast<int>(segment.size);
      const int stride = segment.rowBytes > 0 ? segment.rowStride : static_cast<int>(segment.size);
      line = std::to_string(segment.address) + "," + std::to_string(segment.page) + "," +
             std::to_string(segment.size) + "," + std::to_string(rowBytes) + "," +
             std::to_string(stride);
      flush();
      for (std::size_t i = 0; i < segment.size; ++i) {
        const std::string value = std::to_string(table.bytes[segment.offset + i]);
        if (!line.empty() &&
            std::to_string(number).size() + 6 + line.size() + 1 + value.size() > kLineLimit)
          flush();
        line += (line.empty() ? "" : ",") + value;
      }
    }
  flush();
  lines.push_back(std::to_string(number) + " DATA 0,0,0,0,0");
  std::string out;
  // CRLF line ends and a closing 0x1A byte, the form of an ASCII MSX-BASIC listing.
  for (const std::string& text : lines) out += text + "\r\n";
  out += '\x1A';
  return out;
}

}  // namespace quorlin
