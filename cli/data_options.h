#pragma once
#include <optional>
#include <string>

#include "app/data_export_files.h"
#include "cli/options.h"

namespace quorlin::cli {

// The export the data options ask for: nothing without --data; `problem` says what is wrong
// when they do not go together (then nothing as well).
std::optional<DataExportRequest> DataRequestOf(const DataOptions& options, std::string& problem);

// The help text of the data options, for convert and run.
extern const char* const kDataOptionsHelp;

}  // namespace quorlin::cli
