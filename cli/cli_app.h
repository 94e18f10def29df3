#pragma once

#include "cli/exit_status.h"

namespace quorlin::cli {

// The whole command-line tool: quorlin-cli convert|run|summary ...
int RunCommandLine(int argc, char** argv);

}  // namespace quorlin::cli
