#include <malloc.h>

#include <csignal>

#include "cli/cli_app.h"

int main(int argc, char** argv) {
  // Each picture allocates and frees a few picture-sized buffers. Taken from the heap and
  // kept there, rather than mapped afresh (glibc maps blocks of 128 KB and more), they are
  // reused by the next buffer and the next picture instead of being faulted in again.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
  // A reader that goes away (convert ... | head -1) must not end the batch: the lines it no
  // longer takes are dropped, and the pictures are converted all the same.
  std::signal(SIGPIPE, SIG_IGN);
  return quorlin::cli::RunCommandLine(argc, argv);
}
