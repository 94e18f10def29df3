#pragma once

namespace quorlin::cli {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The whole command-line tool: quorlin-cli convert|run|summary ...
int RunCommandLine(int argc, char** argv);

}  // namespace quorlin::cli
