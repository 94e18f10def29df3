#pragma once

namespace quorlin::cli {

// The exit statuses of quorlin-cli.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

}  // namespace quorlin::cli
