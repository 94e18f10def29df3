#pragma once
#include <string>

namespace quorlin {

// The folder that holds the running program (the real path of /proc/self/exe up to and
// including its last '/'); "" when the program's path cannot be found.
std::string ProgramFolder();

}  // namespace quorlin
