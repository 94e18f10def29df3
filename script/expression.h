#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorlin {

// Error codes of a failed evaluation.
constexpr std::int32_t kExprSyntaxError = 1;
constexpr std::int32_t kExprNestedTooDeeply = 2;
constexpr std::int32_t kExprDivisionByZero = 4;

// Evaluates the 32-bit integer expression that starts at `position` in `text` (a NUL
// byte or the end of the view ends the text). On success `result` is the value and
// `position` the first byte after the expression and the white space following it.
// On failure `result` is the error code and `position` is left unchanged.
[[nodiscard]] bool EvaluateExpression(std::string_view text, std::size_t& position,
                                      std::int32_t& result);

}  // namespace quorlin
