/*
 * Evaluates an integer expression that starts at a given position in a text and reports where it
 * stopped. Next turns the text into tokens one at a time. The Parse methods then climb the
 * precedence levels: OR/XOR lowest, then AND, + and -, * / MOD, the unary prefixes, and finally
 * numbers and parentheses. All arithmetic wraps in 32 bits; only division and remainder treat the
 * values as signed. Failures are thrown as EvalError and turned into a code by EvaluateExpression.
 */
#include "script/expression.h"

#include <climits>
#include <string>

namespace quorlin {
namespace {

enum class Tok { End, Open, Close, Plus, Minus, Times, Divide, Mod, And, Or, Xor, Not, Number };

struct Symbol {
  const char* text;
  Tok tok;
};
// Scanned in this order; the first match wins.
constexpr Symbol kSymbols[] = {
    {"(", Tok::Open},  {")", Tok::Close},  {"+", Tok::Plus},  {"-", Tok::Minus},
    {"*", Tok::Times}, {"/", Tok::Divide}, {"%", Tok::Mod},   {"&", Tok::And},
    {"|", Tok::Or},    {"^", Tok::Xor},    {"~", Tok::Not},   {"MOD", Tok::Mod},
    {"AND", Tok::And}, {"OR", Tok::Or},    {"XOR", Tok::Xor}, {"NOT", Tok::Not}};

constexpr int kMaxDigits = 127;
constexpr int kMaxDepth = 50;

struct EvalError {
  std::int32_t code;
};

// Accepts hexadecimal digits in either case and returns -1 for anything else; ReadNumber rejects
// any digit that is not below its base.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Converts ASCII letters only; because of this, the keyword symbols such as MOD and AND match in
// any letter case.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

class Parser {
 public:
  Parser(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

  // An empty text, or one that starts with something that is not a token, yields End at once and
  // is a syntax error. Any text left over after a whole expression ends it with End rather than
  // raising an error.
  std::int32_t Evaluate() {
    Next();
    if (tok_ == Tok::End) throw EvalError{kExprSyntaxError};
    const std::uint32_t v = ParseOr();
    if (tok_ != Tok::End) throw EvalError{kExprSyntaxError};
    return static_cast<std::int32_t>(v);
  }
  std::size_t position() const { return pos_; }

 private:
  char At(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  // Compares the text at pos_ with an upper-case symbol without moving pos_. The '\0' returned by
  // At past the end stops a match that runs off the text.
  bool MatchSymbol(const char* sym) const {
    std::size_t i = pos_;
    for (; *sym; ++sym, ++i) {
      const char c = At(i);
      if (c == '\0' || Upper(c) != *sym) return false;
    }
    return true;
  }

  // A run of at most kMaxDigits digits of `base` starting at pos_, followed at once by
  // `suffix` (either case; '\0' for none). Returns the bytes used, 0 when it does not match.
  std::size_t ReadNumber(int base, char suffix, bool suffixOptional, std::uint32_t& value) const {
    std::size_t n = 0;
    std::uint32_t v = 0;
    if (DigitValue(At(pos_)) < 0 || DigitValue(At(pos_)) > 9) return 0;  // starts with 0-9
    while (n < kMaxDigits) {
      const int d = DigitValue(At(pos_ + n));
      if (d < 0 || d >= base) break;
      v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
      ++n;
    }
    if (n == 0) return 0;
    value = v;
    if (Upper(At(pos_ + n)) == suffix) return n + 1;
    return suffixOptional ? n : 0;
  }

  // Loads the token at pos_ into tok_ (and value_ for a number) and leaves pos_ just after it.
  // Symbols are tried before numbers.
  void Next() {
    for (;;) {
      const char c = At(pos_);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
        ++pos_;
      else
        break;
    }
    const Tok previous = tok_;
    const bool atStart = atStart_;
    atStart_ = false;
    for (const Symbol& s : kSymbols) {
      if (MatchSymbol(s.text)) {
        pos_ += std::char_traits<char>::length(s.text);
        tok_ = s.tok;
        return;
      }
    }
    std::uint32_t v = 0;
    // Tries hex first because its digits cover the other bases. For "101B", hex reads all four
    // characters but finds no 'H' and gives 0; binary then reads 101 followed by 'B', which is 5.
    // For "12", both hex and binary fail, and decimal takes both digits.
    std::size_t used = ReadNumber(16, 'H', false, v);
    if (used == 0) used = ReadNumber(2, 'B', false, v);
    if (used == 0) used = ReadNumber(10, 'D', true, v);
    if (used != 0) {
      // A number right after a number or a close parenthesis can never continue.
      if (previous == Tok::Number || previous == Tok::Close) throw EvalError{kExprSyntaxError};
      pos_ += used;
      tok_ = Tok::Number;
      value_ = v;
      return;
    }
    // After a complete operand, an unknown character ends the expression and pos_ stays on it.
    // This is the position the caller gets back.
    if (previous == Tok::Number || previous == Tok::Close || atStart) {
      tok_ = Tok::End;
      return;
    }
    throw EvalError{kExprSyntaxError};
  }

  std::uint32_t ParseOr() {
    std::uint32_t v = ParseAnd();
    while (tok_ == Tok::Or || tok_ == Tok::Xor) {
      const Tok op = tok_;
      Next();
      const std::uint32_t r = ParseAnd();
      v = op == Tok::Or ? (v | r) : (v ^ r);
    }
    return v;
  }

  std::uint32_t ParseAnd() {
    std::uint32_t v = ParseAdd();
    while (tok_ == Tok::And) {
      Next();
      v &= ParseAdd();
    }
    return v;
  }

  std::uint32_t ParseAdd() {
    std::uint32_t v = ParseMul();
    while (tok_ == Tok::Plus || tok_ == Tok::Minus) {
      const Tok op = tok_;
      Next();
      const std::uint32_t r = ParseMul();
      v = op == Tok::Plus ? v + r : v - r;
    }
    return v;
  }

  std::uint32_t ParseMul() {
    std::uint32_t v = ParseUnary();
    while (tok_ == Tok::Times || tok_ == Tok::Divide || tok_ == Tok::Mod) {
      const Tok op = tok_;
      Next();
      const std::uint32_t r = ParseUnary();
      if (op == Tok::Times) {
        v *= r;
        continue;
      }
      // Division and MOD work on the signed values and truncate toward zero, so -7 / 2 gives -3
      // and -7 MOD 2 gives -1.
      const auto l = static_cast<std::int32_t>(v);
      const auto d = static_cast<std::int32_t>(r);
      if (d == 0) throw EvalError{kExprDivisionByZero};
      if (l == INT32_MIN && d == -1) {
        v = op == Tok::Divide ? v : 0u;  // the quotient wraps to itself, the remainder is 0
        continue;
      }
      v = static_cast<std::uint32_t>(op == Tok::Divide ? l / d : l % d);
    }
    return v;
  }

  // Prefixes nest, each applying to what follows; counted rather than recursed so that
  // a long run of them cannot exhaust the stack. Identity prefixes change nothing.
  std::uint32_t ParseUnary() {
    std::string ops;
    while (tok_ == Tok::Plus || tok_ == Tok::Minus || tok_ == Tok::Not) {
      if (tok_ != Tok::Plus) ops += tok_ == Tok::Minus ? '-' : '~';
      Next();
    }
    std::uint32_t v = ParsePrimary();
    // Applies the collected prefixes from the innermost outward. For "-~5", ~5 is 0xFFFFFFFA, and
    // negating that gives 6.
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) v = *it == '-' ? 0u - v : ~v;
    return v;
  }

  std::uint32_t ParsePrimary() {
    if (tok_ == Tok::Number) {
      const std::uint32_t v = value_;
      Next();
      return v;
    }
    if (tok_ == Tok::Open) {
      if (++depth_ > kMaxDepth) throw EvalError{kExprNestedTooDeeply};
      Next();
      const std::uint32_t v = ParseOr();
      if (tok_ != Tok::Close) throw EvalError{kExprSyntaxError};
      --depth_;
      Next();
      return v;
    }
    // An operator, a close parenthesis or the end where an operand belongs.
    throw EvalError{kExprSyntaxError};
  }

  std::string_view text_;
  std::size_t pos_;
  Tok tok_ = Tok::End;
  bool atStart_ = true;
  std::uint32_t value_ = 0;
  // Starts at 1 and is checked after being increased, so at most 49 parentheses can be open at
  // once; the 50th raises the nesting error.
  int depth_ = 1;
};

}  // namespace

// On success, sets result and moves position past the expression and any whitespace before the
// token that ended it. On failure, result holds the error code and position is left unchanged.
bool EvaluateExpression(std::string_view text, std::size_t& position, std::int32_t& result) {
  Parser parser(text, position);
  try {
    result = parser.Evaluate();
  } catch (const EvalError& e) {
    result = e.code;
    return false;
  }
  position = parser.position();
  return true;
}

}  // namespace quorlin
