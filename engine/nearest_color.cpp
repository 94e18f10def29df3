#include "engine/nearest_color.h"

#if QUORLIN_QUANTIZE_SSE2
// glibc's record of the processor's features, read when the program starts anyway; asking
// the processor itself (__builtin_cpu_supports) would add a round of CPUID at every start.
// (The header is C that g++ accepts and clang++ does not.)
#if defined(__has_include) && defined(__GNUC__) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define QUORLIN_QUANTIZE_GLIBC_FEATURES 1
#endif
#endif
#endif

namespace quorlin {

void ColorCandidates::Seal() {
#if QUORLIN_QUANTIZE_SSE2
  // Whole blocks of sixteen, padded with copies of the last candidate, which can never
  // be the first of equal distances.
  const std::size_t n = color_.size();
  const std::size_t groups = (n + kBlock - 1) / kBlock * (kBlock / 4);
  redGreen_.assign(groups, Lanes{});
  blueLanes_.assign(groups, Lanes{});
  for (std::size_t k = 0; k < groups * 4; ++k) {
    const std::size_t from = std::min(k, n - 1);
    redGreen_[k / 4].v[(k % 4) * 2] = static_cast<std::int16_t>(red_[from]);
    redGreen_[k / 4].v[(k % 4) * 2 + 1] = static_cast<std::int16_t>(green_[from]);
    blueLanes_[k / 4].v[(k % 4) * 2] = static_cast<std::int16_t>(blue_[from]);
  }
#endif
}

bool HasSse41() {
#if QUORLIN_QUANTIZE_SSE2 && !defined(QUORLIN_QUANTIZE_NO_SSE41) && \
    defined(QUORLIN_QUANTIZE_GLIBC_FEATURES)
  return CPU_FEATURE_ACTIVE(SSE4_1);
#elif QUORLIN_QUANTIZE_SSE2 && !defined(QUORLIN_QUANTIZE_NO_SSE41) && \
    (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("sse4.1");
#else
  return false;
#endif
}

}  // namespace quorlin
