#pragma once
#include <cassert>

namespace quorlin {

// For a call whose failure its caller has ruled out at that place: `reason` says why (it is
// for the reader). A build with assertions stops when the call failed all the same; others
// take no notice of the result.
inline void CannotFail([[maybe_unused]] bool succeeded, [[maybe_unused]] const char* reason) {
  assert(succeeded && "a call that cannot fail here failed");
}

}  // namespace quorlin
