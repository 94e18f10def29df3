// One libFuzzer target: QUORLIN_FUZZ_ENTRY names the entry function it runs.
#include <cstddef>
#include <cstdint>

#include "fuzz/core_entries.h"
#ifdef QUORLIN_FUZZ_PLUGIN_ENTRIES
#include "fuzz/plugin_entries.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A broken invariant has been printed; stop here so that libFuzzer keeps the input.
  if (!quorlin::fuzz::QUORLIN_FUZZ_ENTRY(quorlin::fuzz::Bytes(data, size))) __builtin_trap();
  return 0;
}
