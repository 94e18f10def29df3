/*
 * Checks the expression evaluator: EvaluateExpression reads from pos, and on success stores the
 * 32-bit result and moves pos past the expression. On failure it stores an error code in the value
 * and leaves pos unchanged. The cases fix number suffixes, operator precedence, wrap-around
 * arithmetic, the error codes, the nesting limit and where reading stops.
 */
#include "script/expression.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlin {
namespace {

struct Ok {
  const char* text;
  std::int32_t value;
};

TEST(Expression, Values) {
  // Worked examples: 10B is binary 2 but 10BH is hex 267; 4294967297 wraps to 1; AND binds tighter
  // than OR (4 OR 1 = 5), NOT tighter than + ((NOT 1)+1 = -1), and OR 2 XOR 3 goes left to right
  // to 0; division truncates toward zero and MOD takes the dividend's sign.
  const Ok cases[] = {
      {"0FFH", 255},
      {"0ffh", 255},
      {"10B", 2},
      {"10BH", 267},
      {"12D", 12},
      {"12DH", 301},
      {"1B", 1},
      {"4294967297", 1},
      {"1 OR 2 XOR 3", 0},
      {"4 OR 1 AND 3", 5},
      {"1+1 AND 3", 2},
      {"10-2-3", 5},
      {"100/10/5", 2},
      {"-2*3", -6},
      {"NOT 1+1", -1},
      {"2*-3", -6},
      {"2--3", 5},
      {"-7/2", -3},
      {"-7 MOD 2", -1},
      {"7 MOD -2", 1},
      {"2147483647+1", INT32_MIN},
      {"1 mod 3", 1},
      {"5 MOD2", 1},
      {"~0", -1},
      {"(1)", 1},
      {"-2147483648/-1", INT32_MIN},
      {"-2147483648 MOD -1", 0},
      {"65536*65536", 0},
      {"1 +\r\n 2", 3},
      {"- - - 4", -4},
      {"6 xor 3", 5},
  };
  for (const Ok& c : cases) {
    std::size_t pos = 0;
    std::int32_t v = 0;
    // On failure v holds the error code, which the message prints.
    EXPECT_TRUE(EvaluateExpression(c.text, pos, v)) << c.text << " code " << v;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

struct Fail {
  std::string text;
  std::int32_t code;
};

TEST(Expression, Errors) {
  // A zero divisor, even a computed one, gives code 4; fifty nested parentheses give 2; every
  // other fault here gives 1.
  const Fail cases[] = {
      {"", 1},
      {"  \r\n", 1},
      {"1+", 1},
      {"(1", 1},
      {"1)", 1},
      {"5/0", 4},
      {"5 MOD 0", 4},
      {"5/(3-3)", 4},
      {"2**3", 1},
      {"(2*)", 1},
      {"(-)", 1},
      {"1 2", 1},
      {"(1)2", 1},
      {"(1)(2)", 1},
      {"1 NOT 2", 1},
      {"7ANDY", 1},
      {"()", 1},
      {"+", 1},
      {std::string(50, '(') + "1" + std::string(50, ')'), 2},
      {std::string(128, '1'), 1},  // a form reads at most 127 digits; the rest is a second number
  };
  for (const Fail& c : cases) {
    std::size_t pos = 0;
    std::int32_t v = 0;
    EXPECT_FALSE(EvaluateExpression(c.text, pos, v)) << c.text;
    EXPECT_EQ(v, c.code) << c.text;
    // A failed read never moves pos, so the caller can report from the start.
    EXPECT_EQ(pos, 0u) << c.text;
  }
}

TEST(Expression, NestingLimitAndLongPrefixRuns) {
  std::size_t pos = 0;
  std::int32_t v = 0;
  const std::string deep49 = std::string(49, '(') + "1" + std::string(49, ')');
  EXPECT_TRUE(EvaluateExpression(deep49, pos, v));
  EXPECT_EQ(v, 1);
  // The 50th "(" fails before anything after it is read.
  pos = 0;
  EXPECT_FALSE(EvaluateExpression(std::string(50, '(') + "\x01", pos, v));
  EXPECT_EQ(v, 2);
  pos = 0;
  // A run of minus signs is not held to the parenthesis limit; 200000 of them cancel to +5, while
  // three in "- - - 4" leave -4.
  EXPECT_TRUE(EvaluateExpression(std::string(200000, '-') + "5", pos, v));
  EXPECT_EQ(v, 5);
}

TEST(Expression, EndPositions) {
  struct Case {
    const char* text;
    std::size_t start;
    std::int32_t value;
    std::size_t end;
  };
  // Spaces and line breaks after the value are consumed, so "1+\r\n2 CONVERT" stops at 6, on the
  // C.
  const Case cases[] = {
      {"SCREEN 5, 6", 6, 5, 8},  // ends on the comma
      {"3 XY", 0, 3, 2},         // on the X
      {"(1)", 0, 1, 3},          // at the end of the text
      {"19B", 0, 19, 2},         // the B is no token
      {"1+\r\n2 CONVERT", 0, 3, 6},
  };
  for (const Case& c : cases) {
    std::size_t pos = c.start;
    std::int32_t v = 0;
    ASSERT_TRUE(EvaluateExpression(c.text, pos, v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
  // The text ends at a NUL byte even inside a longer view.
  std::size_t pos = 0;
  std::int32_t v = 0;
  EXPECT_FALSE(EvaluateExpression(std::string_view("1+\0"
                                                   "2",
                                                   4),
                                  pos, v));
}

}  // namespace
}  // namespace quorlin
