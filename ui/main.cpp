/*
 * Hands the process arguments to RunDesktop and returns its exit status.
 */
#include "ui/desktop_app.h"

int main(int argc, char** argv) { return quorlin::ui::RunDesktop(argc, argv); }
