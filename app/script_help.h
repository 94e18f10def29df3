#pragma once

namespace quorlin {

// The script language in brief: every command with its Japanese alias, its arguments, what
// it does and an example, and every word the commands take. `quorlin-cli help script` prints
// it, and the manual page quorlin-cli(1) lists the same.
const char* ScriptLanguageHelp();

}  // namespace quorlin
