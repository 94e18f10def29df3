#pragma once
#include <optional>
#include <string>

#include "app/data_export_files.h"

namespace quorlin::cli {

// What the data options said, as given (checked together by DataRequestOf).
struct DataOptions {
  std::optional<std::string> format;  // --data FORMAT
  std::optional<std::string> name, region, blocks, asmSyntax, compress;
  std::optional<std::string> tiles;  // --tiles: "" or "shared"
  bool bsave = false;
  bool noPalette = false;
  bool withDecoder = false;  // --with-decoder
};

// The export the data options ask for: nothing without --data; `problem` says what is wrong
// when they do not go together (then nothing as well).
std::optional<DataExportRequest> DataRequestOf(const DataOptions& options, std::string& problem);

// The help text of the data options, for convert and run.
extern const char* const kDataOptionsHelp;

}  // namespace quorlin::cli
