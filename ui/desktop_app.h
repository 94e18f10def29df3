#pragma once

namespace quorlin::ui {

// Runs the desktop program: Qt takes its own options, the remaining arguments name the one
// picture converted at start-up. Returns the exit status, 0.
int RunDesktop(int argc, char** argv);

}  // namespace quorlin::ui
