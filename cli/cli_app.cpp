/*
 * Forwards argc and argv unchanged to RunCommand and returns its exit status.
 */
#include "cli/cli_app.h"

#include "cli/commands.h"

namespace quorlin::cli {

int RunCommandLine(int argc, char** argv) { return RunCommand(argc, argv); }

}  // namespace quorlin::cli
