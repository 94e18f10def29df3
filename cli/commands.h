#pragma once

namespace quorlin::cli {

// The commands of quorlin-cli, chosen by argv[1]: convert, run, summary, thumbnail, fields,
// help and version; the exit status.
int RunCommand(int argc, char** argv);

}  // namespace quorlin::cli
