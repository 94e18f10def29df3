/*
 * Turns errorMultiply into the 1/1024 fixed-point factor that the error helpers take.
 */
#include "engine/error_spread.h"

#include <cmath>
#include <limits>

namespace quorlin {

int ErrorFactor(const ConvertSetting& setting) {
  if (!setting.errorDiffusion) return 0;
  const float scaled = setting.errorMultiply * 1024.0f;  // exact: a power of two
  if (std::isnan(scaled)) return 0;
  // The float 2^31 is exact, so this test catches every value the int cast would overflow.
  if (scaled >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (scaled <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(scaled);
}

}  // namespace quorlin
